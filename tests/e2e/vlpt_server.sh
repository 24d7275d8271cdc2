#!/usr/bin/env bash
# vlpt's jobs when the print server does what real ones do: takes twenty active jobs at most
# and forgets ended ones to make room; stops answering for a while in the middle of a
# month-end; crashes with the jobs queued and comes back without them, giving their ids to
# new jobs. Every statement ends printed once or named with its bytes kept; none is counted
# printed that was not; the month-end run itself never sees its printer fail.
set -euo pipefail
: "${SOURCE_DIR:?SOURCE_DIR must name the source tree}"
# shellcheck source=lib/common.sh
source "$SOURCE_DIR/tests/e2e/lib/common.sh"
# shellcheck source=lib/cups.sh
source "$SOURCE_DIR/tests/e2e/lib/cups.sh"
trap 'cups_stop; rm -rf "$work"; tt_cleanup' EXIT
trap 'echo "FAIL: line $LINENO: $BASH_COMMAND" >&2' ERR

vlpt="$BIN_DIR/vlpt"
batch="$BIN_DIR/acctstmt-batch"
chmod 755 "$work"
cups_start "$work/cups"
cups_queue statements
jobs="$CUPS_DIR/capture/statements"
job_count() { cups_captured statements; }
wait_jobs() { cups_wait_captured statements "$1"; }
# The statements the month-end run printed, from its last line.
statements_of() { sed -n 's/^acctstmt-batch: \([0-9]*\) statements printed.*/\1/p' "$1"; }
# The jobs that reached the printer, in the order sent, are the capture: each statement once.
jobs_are_capture() {  # CAPTURE
    find "$jobs" -name 'job-*.prn' | sort -V | xargs cat | cmp -s - "$1"
}

mkdir "$work/month"
"$BIN_DIR/gen_data" --customers 130 --transactions 1300 "$work/month" >/dev/null

case="a scheduler that crashed with the jobs queued: every statement reported, none counted printed"
rm -f "$jobs"/job-*
example_files "$work/crash"
cupsdisable statements
(cd "$work/crash" && exec "$vlpt" -o "$work/crash.prn" --wait 60 --queue statements -- "$batch" --new-run 2>"$work/crash.err") &
printer=$!
# Once the 25 jobs wait: the crash, the restart, and three jobs of others take their ids.
for ((i = 0; i < 300; i++)); do
    (($(cups_pending statements) >= 25)) && break
    sleep 0.1
done
cups_crash
cups_restart
# A queue made just before is not yet on the disk when the scheduler dies.
lpstat -p statements >/dev/null 2>&1 || cups_queue statements
cupsenable statements
for n in 1 2 3; do echo "other $n" | lp -d statements -t "other $n" >/dev/null; done
status=0
wait "$printer" || status=$?
[[ $status == 1 ]] || fail "status $status, want 1: $(tail -3 "$work/crash.err")"
total=$(statements_of "$work/crash.err")
lost=$(grep -c "^vlpt: statement [0-9]* was not printed: job [0-9]* ended lost by the print server" "$work/crash.err" || true)
[[ $lost == "$total" ]] || fail "$lost of $total named lost: $(grep '^vlpt' "$work/crash.err" | head -5)"
grep -q "^vlpt: queue statements: 0 of $total statements printed, $total not confirmed" "$work/crash.err" ||
    fail "$(tail -1 "$work/crash.err")"
for ((n = 1; n <= total; n++)); do
    compgen -G "$work/crash.prn.*.statement-$n" >/dev/null || fail "statement $n was not kept"
done
mapfile -t kept < <(compgen -G "$work/crash.prn.*.statement-*" | sort -V)
cat "${kept[@]}" | cmp -s - "$work/crash.prn" || fail "the kept statements are not the capture"

case="--cancel-unconfirmed: a job still queued is taken back, its bytes the only copy"
rm -f "$jobs"/job-*
printf '#!/bin/sh\nexit 0\n' >"$work/crash/INVOICE.exe"
chmod +x "$work/crash/INVOICE.exe"
cupsdisable statements
status=0
(cd "$work/crash" && printf 'SMITH\rJOHN\r\rN' |
    "$vlpt" -o "$work/cancel.prn" --wait 1 --cancel-unconfirmed --queue statements -- "$BIN_DIR/acctstmt" >/dev/null 2>"$work/cancel.err") ||
    status=$?
[[ $status == 1 ]] || fail "status $status, want 1"
grep -q "^vlpt: statement 1 was not printed: job statements-[0-9]* had not ended within 1 s and is cancelled; its bytes are in $work/cancel.prn.[0-9-]*.statement-1\$" "$work/cancel.err" ||
    fail "$(cat "$work/cancel.err")"
[[ $(cups_pending statements) == 0 ]] || fail "still queued: $(lpstat -o statements)"
cupsenable statements
sleep 1
[[ $(job_count) == 0 ]] || fail "the cancelled job printed"

case="a server that takes twenty active jobs at most: every statement prints once, exit 0"
rm -f "$jobs"/job-*
# A full CUPS forgets ended jobs to make room for new ones, between two questions too.
cups_setting "MaxJobs 20"
cupsdisable statements
(sleep 2 && cupsenable statements) &
enabler=$!
status=0
(cd "$work/month" && "$vlpt" -o "$work/full.prn" --queue statements -- "$batch" --new-run 2>"$work/full.err") ||
    status=$?
wait "$enabler" || true
[[ $status == 0 ]] || fail "status $status: $(grep -v '^acctstmt-batch' "$work/full.err" | head -5)"
total=$(statements_of "$work/full.err")
((total > 120)) || fail "$total statements"
grep -q "^vlpt: queue statements: $total of $total statements printed\$" "$work/full.err" || fail "$(tail -3 "$work/full.err")"
grep -q "^vlpt: queue statements: .*Too many active jobs.*; the statements wait for room\$" "$work/full.err" ||
    fail "no word of the full queue: $(grep '^vlpt' "$work/full.err")"
wait_jobs "$total" || fail "$(job_count) of $total jobs"
jobs_are_capture "$work/full.prn" || fail "the jobs are not each statement once"

case="a server that stops answering for 15 s in the middle of a month-end: the run does not fail"
rm -f "$jobs"/job-*
# The month-end's first step stops the scheduler; it goes on 15 s later.
(sleep 15 && kill -CONT "$CUPS_PID") &
waker=$!
status=0
start=$SECONDS
(cd "$work/month" && "$vlpt" -o "$work/stall.prn" --queue statements -- \
    bash -c 'kill -STOP "$1" && exec "$2" --new-run' - "$CUPS_PID" "$batch" 2>"$work/stall.err") ||
    status=$?
wait "$waker" || true
((SECONDS - start >= 14)) || fail "the scheduler was not stopped long enough: $((SECONDS - start)) s"
[[ $status == 0 ]] || fail "status $status: $(grep -v '^acctstmt-batch: [0-9]' "$work/stall.err" | head -5)"
grep -q "Device timeout" "$work/stall.err" && fail "the month-end's printer failed"
total=$(statements_of "$work/stall.err")
grep -q "^vlpt: queue statements: $total of $total statements printed\$" "$work/stall.err" || fail "$(tail -3 "$work/stall.err")"
wait_jobs "$total" || fail "$(job_count) of $total jobs"
jobs_are_capture "$work/stall.prn" || fail "the jobs are not each statement once"

cups_stop
finish
