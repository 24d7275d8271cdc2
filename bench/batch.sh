#!/usr/bin/env bash
# The month-end run and the data tool against one statement of the console program on the same
# files: the time of every customer's statement (written to a file), of `acctstmt-data check`
# and of `acctstmt-data list transactions --format csv`, each over the time of one acctstmt
# statement run, and the month-end run's peak memory.
#
#   bench/batch.sh BIN_DIR DATA_DIR...      (each DATA_DIR made by gen_data)
#
# Medians of 5 runs, the files in the page cache. The acctstmt run types the chosen customer
# of gen_data, headless, the printer on /dev/null.
set -euo pipefail
bin=$(realpath "$1"); shift
[ -x /usr/bin/time ] || { echo "needs /usr/bin/time (Debian package time)" >&2; exit 1; }
out=$(mktemp)
trap 'rm -f "$out"' EXIT

median() { sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

for dir in "$@"; do
    dir=$(realpath "$dir")
    records=$(($(stat -c %s "$dir/master.DAT") / 132))
    printf '#!/bin/sh\nexit 0\n' >"$dir/INVOICE.exe"
    chmod +x "$dir/INVOICE.exe"
    cat "$dir/names.dat" "$dir/master.DAT" >/dev/null

    console=$(for _ in 1 2 3 4 5; do
        (cd "$dir" && printf 'QUARTERMAINE\rELEANOR\r\rN' |
            ACCTSTMT_LPT1=/dev/null /usr/bin/time -f '%e' setsid -w "$bin/acctstmt" 2>&1 >/dev/null | tail -n 1)
    done | median)
    runs=$(for _ in 1 2 3 4 5; do
        (cd "$dir" && /usr/bin/time -f '%e %M' "$bin/acctstmt-batch" --output "$out" 2>&1 >/dev/null | tail -n 1)
    done)
    batch=$(awk '{ print $1 }' <<<"$runs" | median)
    peak=$(awk '{ print $2 }' <<<"$runs" | sort -n | tail -n 1)
    summary=$(cd "$dir" && "$bin/acctstmt-batch" --output "$out" 2>&1 | tail -n 1)
    check=$(for _ in 1 2 3 4 5; do
        (cd "$dir" && /usr/bin/time -f '%e' "$bin/acctstmt-data" check 2>&1 >/dev/null | tail -n 1)
    done | median)
    list=$(for _ in 1 2 3 4 5; do
        (cd "$dir" && /usr/bin/time -f '%e' "$bin/acctstmt-data" list transactions --format csv 2>&1 >/dev/null | tail -n 1)
    done | median)
    rm -f "$dir/INVOICE.exe"
    awk -v r="$records" -v c="$console" -v b="$batch" -v p="$peak" -v s="$summary" -v k="$check" -v l="$list" 'BEGIN {
        printf "%d records: acctstmt statement %.2f s; month-end run %.2f s (%.2f times, %.0f ns a record); peak memory %d KB\n  %s\n",
            r, c, b, (c > 0 ? b / c : 0), b / r * 1e9, p, s
        printf "  acctstmt-data check %.2f s (%.2f times); list transactions as CSV %.2f s (%.2f times)\n",
            k, (c > 0 ? k / c : 0), l, (c > 0 ? l / c : 0) }'
done
