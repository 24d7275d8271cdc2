#!/usr/bin/env bash
# Prints which folder of src/ includes which, and fails when the folders form a cycle or a
# folder includes one above it in the layer order that CMakeLists.txt declares. With --quiet
# only the verdict is printed.
set -euo pipefail
quiet=0
[ "${1:-}" = --quiet ] && quiet=1
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top/src"

read -r -a layers < <(sed -n 's/^set(ACCTSTMT_LAYERS \(.*\))$/\1/p' "$top/CMakeLists.txt")
if [ "${#layers[@]}" -eq 0 ]; then
  echo "layers.sh: no ACCTSTMT_LAYERS in CMakeLists.txt" >&2
  exit 2
fi
declare -A rank
for i in "${!layers[@]}"; do rank[${layers[$i]}]=$i; done

status=0
for dir in */; do
  dir=${dir%/}
  if [ -z "${rank[$dir]+x}" ]; then
    echo "layers.sh: src/$dir is not in the layer order" >&2
    status=1
  fi
done

# One "from to" line per include of another folder. A program's main.cpp (and the main_*
# files beside it) is no part of its layer: it puts the layers together with the system's side
# of the ports.
edges=$(for dir in */; do
    dir=${dir%/}
    grep -rhoE --include='*.[ch]pp' --exclude='main.cpp' --exclude='main_*' '^#include "[a-z_]+/' "$dir" |
      sed -E "s/^#include \"([a-z_]+)\\//$dir \\1/" | awk '$1 != $2'
  done | sort | uniq -c | sort -k2,2 -k3,3)

if [ "$quiet" = 0 ]; then
  echo "folder graph of src/ (includes):"
  printf '%s\n' "$edges" | awk 'NF == 3 { printf "  %-10s -> %-10s %4d\n", $2, $3, $1 }'
fi

while read -r count from to; do
  [ -n "${count:-}" ] || continue
  if [ -z "${rank[$to]+x}" ]; then
    echo "layers.sh: src/$from includes $to/, which is no folder of src/" >&2
    status=1
  elif [ "${rank[$to]}" -gt "${rank[$from]}" ]; then
    echo "layers.sh: src/$from includes $to/, a layer above it ($count includes)" >&2
    status=1
  fi
done <<<"$edges"

if ! printf '%s\n' "$edges" | awk 'NF == 3 { print $2, $3 }' | tsort >/dev/null 2>&1; then
  echo "layers.sh: the folders include each other in a cycle" >&2
  status=1
fi

[ "$status" -eq 0 ] && echo "layers: ${layers[*]} (each uses only those before it)"
exit "$status"
