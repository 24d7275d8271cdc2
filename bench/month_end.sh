#!/usr/bin/env bash
# The month-end journal at a large shop's scale: what the same command costs once the run has
# finished, what --report holds, how large the live journal stays over four month-ends, and
# what a continue of a PDF run's last tenth costs against the same statements by --start-at.
#
#   bench/month_end.sh BIN_DIR
#
# gen_data's 1,000,000 customers of names of their own (one record each) to an output file;
# the continue on 20,000 of them with --pdf-dir, the printer on /dev/null. Medians of 5 (3 for
# the million's runs). Needs /usr/bin/time and faketime (the four month-ends, 21 days apart).
set -euo pipefail
bin=$(realpath "$1")
top=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d "${TMPDIR:-/var/tmp}/month-end-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
[ -x /usr/bin/time ] || { echo "needs /usr/bin/time (Debian package time)" >&2; exit 1; }
command -v faketime >/dev/null || { echo "needs faketime" >&2; exit 1; }

# shellcheck source=bench/lib.sh
source "$top/bench/lib.sh"
ratio() { awk -v n="$1" -v o="$2" 'BEGIN { printf "%.2f", n / o }'; }
# Appends the peak resident megabytes of one run of COMMAND to FILE.
peak() {  # FILE COMMAND...
    /usr/bin/time -o "$work/m" -f '%M' "${@:2}" >/dev/null 2>&1 || true
    awk '{ printf "%.1f\n", $1 / 1024 }' "$work/m" >>"$1"
}
export FAKETIME_DONT_FAKE_MONOTONIC=1
# The clock of the Nth day from today at 10:00, for faketime -f.
day_clock() { echo "@$(date -d "+$1 days" +%Y-%m-%d) 10:00:00"; }  # N
on_day() { faketime -f "$(day_clock "$1")" "${@:2}"; }               # N COMMAND...

shop=$work/million
mkdir -p "$shop"
"$bin/gen_data" --customers 1000000 --distinct "$shop" >/dev/null
(cd "$shop" && on_day 0 "$bin/acctstmt-batch" --output out.prn) 2>/dev/null
one=$(stat -c %s "$shop/acctstmt-batch.journal")
for _ in 1 2 3; do
    (cd "$shop" && timed "$work/finished.s" faketime -f "$(day_clock 1)" "$bin/acctstmt-batch" --output out.prn)
    (cd "$shop" && peak "$work/finished.mb" faketime -f "$(day_clock 1)" "$bin/acctstmt-batch" --output out.prn)
    (cd "$shop" && peak "$work/report.mb" "$bin/acctstmt-batch" --report)
    (cd "$shop" && timed "$work/report.s" "$bin/acctstmt-batch" --report)
done
echo "1,000,000 customers: the same command after the finished run $(median <"$work/finished.s") s," \
    "$(median <"$work/finished.mb") MB; --report $(median <"$work/report.s") s," \
    "$(median <"$work/report.mb") MB"
for k in 1 2 3; do
    (cd "$shop" && on_day $((21 * k)) "$bin/acctstmt-batch" --output out.prn) 2>/dev/null
done
four=$(stat -c %s "$shop/acctstmt-batch.journal")
echo "the live journal after four month-ends: $four bytes, one run's $one ($(ratio "$four" "$one") times)"
rm -rf "$shop"

# A PDF run stopped with a tenth of its customers left, as a stop leaves it: their lines and
# the end not in the journal. Its continue against the same statements by --start-at.
pdfs=$work/pdfs
mkdir -p "$pdfs"
"$bin/gen_data" --customers 20000 --distinct --transactions 200000 --chosen 20 "$pdfs" >/dev/null
from=18001
for _ in 1 2 3 4 5; do
    rm -rf "$pdfs/dir" "$pdfs"/acctstmt-batch.journal*
    (cd "$pdfs" && ACCTSTMT_LPT1=/dev/null "$bin/acctstmt-batch" --pdf-dir dir) 2>/dev/null
    awk -F'\t' -v from="$from" '!($2 == "end" || $2 == "printed" || (($2 == "handed" || $2 == "pdf") && $3 >= from))' \
        "$pdfs/acctstmt-batch.journal" >"$pdfs/j" && cat "$pdfs/j" >"$pdfs/acctstmt-batch.journal"
    (cd "$pdfs" && ACCTSTMT_LPT1=/dev/null timed "$work/continue.s" "$bin/acctstmt-batch" --pdf-dir dir)
    (cd "$pdfs" && ACCTSTMT_LPT1=/dev/null timed "$work/start-at.s" "$bin/acctstmt-batch" --pdf-dir dir \
        --new-run --start-at "$from")
done
c=$(median <"$work/continue.s")
s=$(median <"$work/start-at.s")
echo "continue of the last 2,000 of 20,000 with --pdf-dir $c s, the same by --start-at $s s ($(ratio "$c" "$s") times)"
