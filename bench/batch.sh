#!/usr/bin/env bash
# The month-end run and the data tool against one statement of the console program on the same
# files: every customer's statement written to a file, the same through vlpt's pseudo-terminal
# printer, the same with every statement's PDF (--pdf-dir), --list, `acctstmt-data check`,
# `acctstmt-data list transactions --format csv`, the export of master.DAT and the import of
# that export (shown, not written), each over the time
# of one acctstmt statement run; the month-end run's peak memory, the import's, and the peak
# of one import that writes (a copy of the files, one row of the export edited).
#
#   bench/batch.sh BIN_DIR DATA_DIR...      (each DATA_DIR made by gen_data)
#
# BATCH_PDFS=no leaves out the run with PDFs (a million customers' PDFs take long);
# BATCH_CORES="0 0-7" also times that run confined to each of those CPU lists (taskset).
#
# Medians of 5 rounds, the programs alternated within each round, the files in the page cache.
# The acctstmt run types the chosen customer of gen_data, headless, the printer on /dev/null.
set -euo pipefail
bin=$(realpath "$1"); shift
pdfs=${BATCH_PDFS:-yes}
read -r -a core_lists <<<"${BATCH_CORES:-}"
[ -x /usr/bin/time ] || { echo "needs /usr/bin/time (Debian package time)" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

median() { sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
timed() {  # FILE COMMAND...: appends "seconds peak-KB" of one run
    local file=$1
    shift
    /usr/bin/time -o "$work/t" -f '%e %M' "$@" >/dev/null 2>&1 || true
    cat "$work/t" >>"$file"
}

for dir in "$@"; do
    dir=$(realpath "$dir")
    records=$(($(stat -c %s "$dir/master.DAT") / 132))
    printf '#!/bin/sh\nexit 0\n' >"$dir/INVOICE.exe"
    chmod +x "$dir/INVOICE.exe"
    cat "$dir/names.dat" "$dir/master.DAT" >/dev/null
    rm -f "$work"/*.times
    for _ in 1 2 3 4 5; do
        (cd "$dir" && printf 'QUARTERMAINE\rELEANOR\r\rN' >"$work/keys" &&
            ACCTSTMT_LPT1=/dev/null timed "$work/console.times" setsid -w "$bin/acctstmt" <"$work/keys")
        (cd "$dir" && timed "$work/batch.times" "$bin/acctstmt-batch" --new-run --output "$work/out.prn")
        rm -f "$work/out.prn"
        (cd "$dir" && timed "$work/vlpt.times" "$bin/vlpt" -o "$work/out.prn" -- "$bin/acctstmt-batch" --new-run)
        rm -f "$work/out.prn"
        if [ "$pdfs" = yes ]; then
            (cd "$dir" && timed "$work/pdfs.times" "$bin/acctstmt-batch" --new-run --output "$work/out.prn" --pdf-dir "$work/pdfs")
            rm -rf "$work/out.prn" "$work/pdfs"
            for cores in "${core_lists[@]}"; do
                (cd "$dir" && timed "$work/pdfs-on-$cores.times" taskset -c "$cores" "$bin/acctstmt-batch" --new-run --output "$work/out.prn" --pdf-dir "$work/pdfs")
                rm -rf "$work/out.prn" "$work/pdfs"
            done
        fi
        (cd "$dir" && timed "$work/list.times" "$bin/acctstmt-batch" --list)
        (cd "$dir" && timed "$work/check.times" "$bin/acctstmt-data" check)
        (cd "$dir" && timed "$work/csv.times" "$bin/acctstmt-data" list transactions --format csv)
        (cd "$dir" && timed "$work/export.times" "$bin/acctstmt-data" export transactions)
        (cd "$dir" && "$bin/acctstmt-data" export transactions >"$work/export.csv" &&
            timed "$work/import.times" "$bin/acctstmt-data" import transactions "$work/export.csv")
        rm -f "$work/export.csv"
    done
    mkdir "$work/copy"
    cp "$dir/names.dat" "$dir/master.DAT" "$work/copy/"
    (cd "$work/copy" && "$bin/acctstmt-data" export transactions |
        awk -F, -v OFS=, 'NR == 2 { $11 = "EDITED" } { print }' >"$work/edited.csv" &&
        timed "$work/written.times" "$bin/acctstmt-data" import transactions "$work/edited.csv" --write --no-backup)
    rm -rf "$work/copy" "$work/edited.csv"
    summary=$(cd "$dir" && "$bin/acctstmt-batch" --list 2>&1 >/dev/null | tail -n 1)
    rm -f "$dir/INVOICE.exe"
    c=$(awk '{ print $1 }' "$work/console.times" | median)
    line="$records records ($summary): acctstmt statement $c s"
    whats=(batch vlpt)
    [ "$pdfs" = yes ] && whats+=(pdfs) && for cores in "${core_lists[@]}"; do whats+=("pdfs-on-$cores"); done
    whats+=(list check csv export import)
    for what in "${whats[@]}"; do
        t=$(awk '{ print $1 }' "$work/$what.times" | median)
        line+="; $what $t s ($(awk -v t="$t" -v c="$c" 'BEGIN { printf "%.2f", (c > 0 ? t / c : 0) }') times)"
    done
    peak=$(for t in batch list vlpt pdfs; do [ ! -f "$work/$t.times" ] || cat "$work/$t.times"; done |
        awk '{ print $2 }' | sort -n | tail -n 1)
    per=$(awk -v t="$(awk '{ print $1 }' "$work/batch.times" | median)" -v r="$records" 'BEGIN { printf "%.0f", t / r * 1e9 }')
    imported=$(awk '{ print $2 }' "$work/import.times" | sort -n | tail -n 1)
    written=$(awk '{ print $2 }' "$work/written.times")
    echo "$line; batch $per ns a record; batch peak memory $peak KB; import peak memory $imported KB, written $written KB"
done
