#!/usr/bin/env bash
# `make install`: cmake --install of the build tree under DESTDIR and PREFIX, the programs
# stripped, and a record of what it put there (the files, and the directories it made) in
# PREFIX/share/acctstmt/installed-files, outside the build tree, for `make uninstall`.
#
#   tools/install.sh BUILD_DIR PREFIX [DESTDIR]
set -euo pipefail
build=$1
prefix=$2
destdir=${3:-}
root=$destdir$prefix
record_dir=$root/share/acctstmt
record=$record_dir/installed-files

stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
# What an install puts in place, seen first where nothing is yet.
DESTDIR=$stage cmake --install "$build" --prefix "$prefix" --strip >/dev/null
mapfile -t files < <(cd "$stage$prefix" && find . -type f -printf '%P\n' | LC_ALL=C sort)

# The directories that are not there yet: the install makes them, the uninstall takes them.
declare -A made=()
for f in "${files[@]}" share/acctstmt/installed-files; do
    d=$(dirname "$f")
    while [[ $d != . ]]; do
        [[ -d $root/$d ]] || made[$d]=1
        d=$(dirname "$d")
    done
done
[[ -d $root ]] || made[.]=1

DESTDIR=$destdir cmake --install "$build" --prefix "$prefix" --strip
mkdir -p "$record_dir"
{
    for f in "${files[@]}"; do printf 'file %s\n' "$f"; done
    printf 'file share/acctstmt/installed-files\n'
    # Deepest first, so that each is empty when its turn comes.
    for d in "${!made[@]}"; do printf 'dir %s\n' "$d"; done | awk '{ print gsub("/", "/"), $0 }' |
        sort -rn | cut -d' ' -f2-
} >"$record"
echo "Installed under $root; make uninstall PREFIX=$prefix${destdir:+ DESTDIR=$destdir} takes it away."
