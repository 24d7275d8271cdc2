#!/usr/bin/env bash
# `make uninstall`: takes away what `make install` put under DESTDIR and PREFIX, as its record
# there says (no build tree needed), and the directories it made once they are empty.
#
#   tools/uninstall.sh PREFIX [DESTDIR]
set -euo pipefail
prefix=$1
destdir=${2:-}
root=$destdir$prefix
record=$root/share/acctstmt/installed-files
if [[ ! -f $record ]]; then
    echo "Nothing was installed under $root (no $record)." >&2
    exit 1
fi
mapfile -t lines <"$record"
for line in "${lines[@]}"; do
    [[ $line == "file "* ]] && rm -fv -- "$root/${line#file }"
done
for line in "${lines[@]}"; do
    if [[ $line == "dir "* ]]; then
        d=${line#dir }
        [[ $d == . ]] && d= || d=/$d
        rmdir --ignore-fail-on-non-empty -- "$root$d" 2>/dev/null || true
    fi
done
