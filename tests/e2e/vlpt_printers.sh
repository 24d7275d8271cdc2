#!/usr/bin/env bash
# vlpt on driverless queues, as CUPS sets them up for today's printers, each with a small IPP
# printer of the test's own on a loopback port: every statement a PDF job of its own (CUPS
# converting it for a printer that takes only raster), every job followed to its end, and
# what did not print said and kept. Also a print server that takes the connection but never
# answers.
set -euo pipefail
: "${SOURCE_DIR:?SOURCE_DIR must name the source tree}"
# shellcheck source=lib/common.sh
source "$SOURCE_DIR/tests/e2e/lib/common.sh"
# shellcheck source=lib/cups.sh
source "$SOURCE_DIR/tests/e2e/lib/cups.sh"
mute_pid=""
trap 'cups_stop; [[ -z $mute_pid ]] || kill "$mute_pid" 2>/dev/null; rm -rf "$work"; tt_cleanup' EXIT

vlpt="$BIN_DIR/vlpt"
# Each case is a run of its own.
batch=$(new_runs)
# The scheduler's programs run as lp and must reach into the test's directory.
chmod 755 "$work"
cups_start "$work/cups"
for mode in pdf raster refuse hold; do cups_printer "$mode" "$mode"; done
data="$work/data"
example_files "$data"
printer_dir() { echo "$CUPS_DIR/printer/$1"; }

case="a printer that takes PDF gets each statement's pages"
# Records 10 to 12: three statements, the one of KOWALCZYK HENRY two pages long.
(cd "$data" && "$vlpt" -o "$work/pdf.prn" --pdf "$work/all.pdf" --queue pdf -- "$batch" --start-at 10 2>"$work/pdf.err") ||
    fail "status $? ($(cat "$work/pdf.err"))"
statements=$(grep -o '^acctstmt-batch: [0-9]* statements printed' "$work/pdf.err" | grep -o '[0-9]*' | head -n 1)
mapfile -t pdfs < <(find "$(printer_dir pdf)" -name 'job-*.pdf' | sort -V)
[[ ${#pdfs[@]} == "${statements:-x}" ]] || fail "${#pdfs[@]} jobs for ${statements:-?} statements"
grep -qx 'application/pdf' "$(printer_dir pdf)/job-1.format" || fail "job format $(cat "$(printer_dir pdf)/job-1.format")"
# The jobs' pages, one after the other, are the whole printout's pages.
pages=0
for f in "${pdfs[@]}"; do
    n=$(pdfinfo "$f" | awk '/^Pages:/ { print $2 }')
    pages=$((pages + n))
    pdftotext -layout "$f" - >>"$work/jobs.txt"
done
[[ $pages == $(pdfinfo "$work/all.pdf" | awk '/^Pages:/ { print $2 }') ]] || fail "$pages pages in the jobs"
pdftotext -layout "$work/all.pdf" "$work/all.txt"
cmp -s "$work/jobs.txt" "$work/all.txt" || fail "the jobs' text differs: $(diff "$work/jobs.txt" "$work/all.txt" | head -5)"
grep -q 'KOWALCZYK' "$work/jobs.txt" || fail "no statement text in the jobs"

case="a printer that takes only PWG raster"
(cd "$data" && "$vlpt" -o "$work/raster.prn" --queue raster -- "$batch" --start-at 24 2>"$work/raster.err") ||
    fail "status $? ($(cat "$work/raster.err"))"
n=$(find "$(printer_dir raster)" -name 'job-*.pwg' | wc -l)
((n == 2)) || fail "$n raster jobs, want 2"
[[ $(head -c 4 "$(printer_dir raster)/job-1.pwg") == RaS2 ]] || fail "not PWG raster"

case="a printer that refuses every document"
status=0
(cd "$data" && "$vlpt" -o "$work/refused.prn" --queue refuse -- "$batch" --start-at 25 2>"$work/refused.err") ||
    status=$?
[[ $status == 1 ]] || fail "status $status, want 1"
grep -q "^vlpt: statement 1 was not printed: job [0-9]* ended completed, .*\"Unable to add document to print job.\"; its bytes are in $work/refused.prn.[0-9]\{8\}-[0-9]\{6\}-[0-9]*.statement-1, its PDF in $work/refused.prn.[0-9]\{8\}-[0-9]\{6\}-[0-9]*.statement-1.pdf\$" \
    "$work/refused.err" || fail "message: $(cat "$work/refused.err")"
cmp -s "$work/refused.prn" "$work/refused.prn".*.statement-1 || fail "the statement's bytes were not kept"
[[ $(head -c 4 "$work/refused.prn".*.statement-1.pdf) == "%PDF" ]] || fail "its PDF was not kept"

case="a job canceled while vlpt waits for it"
(cd "$data" && exec "$vlpt" -o "$work/held.prn" --wait 60 --queue hold -- "$batch" --start-at 25 2>"$work/held.err") &
waiter=$!
# A loaded machine may take a while to get the job there: cancelled before, it would wait.
for _ in $(seq 600); do
    [[ -n $(find "$(printer_dir hold)" -name 'job-*.pdf') ]] && break
    sleep 0.1
done
cancel -a hold
status=0
wait "$waiter" || status=$?
[[ $status == 1 ]] || fail "status $status, want 1"
grep -q "^vlpt: statement 1 was not printed: job [0-9]* ended canceled, .*; its bytes are in $work/held.prn.[0-9]\{8\}-[0-9]\{6\}-[0-9]*.statement-1, " "$work/held.err" ||
    fail "message: $(cat "$work/held.err")"

case="--job-format raw: the bytes as they are, which this printer refuses"
status=0
(cd "$data" && "$vlpt" -o "$work/asked.prn" --job-format raw --queue pdf -- "$batch" --start-at 25 2>"$work/asked.err") ||
    status=$?
[[ $status == 1 ]] || fail "status $status, want 1 ($(cat "$work/asked.err"))"
grep -q "^vlpt: statement 1 was not printed: .*; its bytes are in $work/asked.prn.[0-9]\{8\}-[0-9]\{6\}-[0-9]*.statement-1\$" "$work/asked.err" ||
    fail "message: $(cat "$work/asked.err")"
status=0
"$vlpt" -o "$work/x.prn" --job-format text -- true 2>"$work/usage.err" || status=$?
[[ $status == 2 ]] || fail "--job-format text: status $status"

case="a print server that never answers"
/usr/bin/python3 -c '
import socket, sys, time
s = socket.socket()
s.bind(("127.0.0.1", 0))
s.listen(8)
open(sys.argv[1], "w").write(str(s.getsockname()[1]))
held = []
end = time.time() + 60
s.settimeout(0.5)
while time.time() < end:
    try:
        held.append(s.accept())
    except OSError:
        pass
' "$work/mute.port" &
mute_pid=$!
for _ in $(seq 300); do [[ -s $work/mute.port ]] && break; sleep 0.1; done
start=$SECONDS
status=0
CUPS_SERVER="127.0.0.1:$(cat "$work/mute.port")" "$vlpt" -o "$work/x.prn" --queue any -- touch "$work/started" 2>"$work/mute.err" ||
    status=$?
((SECONDS - start < 20)) || fail "gave up only after $((SECONDS - start)) s"
[[ $status == 2 ]] || fail "status $status, want 2"
[[ $(cat "$work/mute.err") == "vlpt: the print server 127.0.0.1:$(cat "$work/mute.port") did not answer within 5 s" ]] ||
    fail "message: $(cat "$work/mute.err")"
[[ ! -e $work/started ]] || fail "the command was started"
kill "$mute_pid" 2>/dev/null || true
wait "$mute_pid" 2>/dev/null || true
mute_pid=""

cups_stop
pgrep -f "cupsd -f -c $CUPS_DIR" >/dev/null && fail "the scheduler is still running"
pgrep -f "ipp_printer.py .* $CUPS_DIR/" >/dev/null && fail "a test printer is still running"
finish
