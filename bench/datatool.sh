#!/usr/bin/env bash
# acctstmt-data's time and peak memory where they grew with the data: check of 1,000,000
# customers of names of their own (gen_data --distinct, 1,000,000 transactions) on every core
# and on one, a set of one amount there with --write (every statement it reaches made before
# and after), an import that changes every record of 2,000,000 with --write (the check after it
# included), and an import whose quote never closes at line 2 of 1,000,000 and 2,000,000 rows.
#
#   bench/datatool.sh BIN_DIR [BIN_DIR_BEFORE]
#
# With a second build (one made before a change), each figure is given for both, the builds
# taking turns. Medians of 5 (3 for the writes, each into a fresh copy), the files in the page
# cache. Needs /usr/bin/time (Debian package time) and python3; makes about 1.5 GB of files in
# TMPDIR.
set -euo pipefail
builds=("$(realpath "$1")")
[[ $# -lt 2 ]] || builds+=("$(realpath "$2")")
[ -x /usr/bin/time ] || { echo "needs /usr/bin/time (Debian package time)" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# shellcheck source=lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

# Appends "seconds peak-KB" of one run of COMMAND to FILE.
measured() {  # FILE COMMAND...
    /usr/bin/time -o "$work/t" -f '%e %M' "${@:2}" >/dev/null 2>&1 || true
    tail -n 1 "$work/t" >>"$1"  # after "Command exited with non-zero status" for a refusal
}
# "median s, peak MB" of FILE's runs.
summary() {  # FILE
    local t peak
    t=$(awk '{ print $1 }' "$1" | median)
    peak=$(awk '{ print $2 }' "$1" | sort -n | tail -n 1)
    printf '%s s, %s MB' "$t" "$(awk -v k="$peak" 'BEGIN { printf "%.0f", k / 1024 }')"
}

gen="${builds[0]}/gen_data"
mkdir "$work/distinct" "$work/large"
"$gen" --customers 1000000 --distinct "$work/distinct" >/dev/null
"$gen" --transactions 2000000 "$work/large" >/dev/null
"${builds[0]}/acctstmt-data" --dir "$work/large" export transactions >"$work/large.csv"
python3 - "$work" <<'PY'
import csv, sys
work = sys.argv[1]
rows = csv.reader(open(f"{work}/large.csv", newline=""))
changed = csv.writer(open(f"{work}/changed.csv", "w", newline=""), lineterminator="\n")
header = next(rows)
changed.writerow(header)
reference = header.index("reference")
lines = [",".join(header)]
for row in rows:
    lines.append(",".join(row).replace('"', ""))
    row[reference] = "X" + row[0]
    changed.writerow(row)
for count in (1000000, 2000000):
    with open(f"{work}/open-{count}.csv", "w") as out:
        out.write(lines[0] + "\n" + '1,"JOHN,SMITH,1\n')
        out.write("\n".join(lines[2:count + 1]) + "\n")
PY
cat "$work/distinct"/* "$work/large"/* >/dev/null

for round in 1 2 3 4 5; do
    for k in "${!builds[@]}"; do
        tool="${builds[$k]}/acctstmt-data"
        measured "$work/check.$k" "$tool" --dir "$work/distinct" check
        measured "$work/check1.$k" taskset -c 0 "$tool" --dir "$work/distinct" check
        for count in 1000000 2000000; do
            measured "$work/open-$count.$k" "$tool" --dir "$work/large" import transactions \
                "$work/open-$count.csv"
        done
        ((round > 3)) && continue
        rm -rf "$work/copy" && mkdir "$work/copy" && cp "$work/large"/* "$work/copy/"
        measured "$work/changed.$k" "$tool" --dir "$work/copy" import transactions \
            "$work/changed.csv" --write --no-backup
        rm -rf "$work/copy" && mkdir "$work/copy" && cp "$work/distinct"/* "$work/copy/"
        measured "$work/set.$k" "$tool" --dir "$work/copy" set master.DAT 500000 gross 12.5 \
            --write --no-backup
    done
done
rm -rf "$work/copy"

for what in check check1 set changed open-1000000 open-2000000; do
    case $what in
    check) label="check, 1,000,000 distinct customers, every core" ;;
    check1) label="check, 1,000,000 distinct customers, one core" ;;
    set) label="set of one amount there, --write" ;;
    changed) label="import changing every record of 2,000,000, --write" ;;
    open-*) label="import, a quote open from line 2 of ${what#open-} rows" ;;
    esac
    line="$label:"
    for k in "${!builds[@]}"; do line+=" $(summary "$work/$what.$k");"; done
    echo "${line%;}"
done
