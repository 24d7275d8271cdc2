#!/usr/bin/env bash
# The month-end run on a print queue of the tests' private scheduler: each statement a job of
# its own, byte for byte the statement, each followed until it printed and kept in the
# journal; a stopped queue's jobs said as waiting, and the same command again waits for them
# and sends none twice.
set -euo pipefail
: "${SOURCE_DIR:?SOURCE_DIR must name the source tree}"
# shellcheck source=lib/common.sh
source "$SOURCE_DIR/tests/e2e/lib/common.sh"
# shellcheck source=lib/cups.sh
source "$SOURCE_DIR/tests/e2e/lib/cups.sh"
trap 'cups_stop; rm -rf "$work"; tt_cleanup' EXIT

batch="$BIN_DIR/acctstmt-batch"
chmod 755 "$work"
cups_start "$work/cups"
cups_queue statements
jobs="$CUPS_DIR/capture/statements"
job_count() { cups_captured statements; }
wait_jobs() { cups_wait_captured statements "$1"; }
# The captured jobs in the order of their ids, one after the other.
jobs_in_order() { find "$jobs" -name 'job-*.prn' | sort -t- -k2 -n | xargs cat; }

case="every statement a job, printed, and the run finished"
example_files "$work/data"
"$batch" --dir "$work/data" --output "$work/reference.prn" --new-run 2>/dev/null
status=0
"$batch" --dir "$work/data" --new-run --queue statements 2>"$work/err" || status=$?
[[ $status == 0 ]] || fail "status $status: $(cat "$work/err")"
(($(job_count) == 25)) || fail "$(job_count) jobs, want 25"
cmp -s <(jobs_in_order) "$work/reference.prn" || fail "the jobs are not the statements"
grep -q "25 statements printed, .*25 jobs printed, 0 failed, 0 waiting" "$work/err" || fail "$(cat "$work/err")"
"$batch" --dir "$work/data" --report --format csv >"$work/report.csv" 2>/dev/null
(($(grep -c ',queue,delivered,' "$work/report.csv") == 25)) || fail "$(cat "$work/report.csv")"
grep -qE $'\tend(\t|$)' "$work/data/acctstmt-batch.journal" || fail "the run is not finished"

case="a stopped queue: the jobs said as waiting; the same command waits for them, sends none twice"
rm -f "$jobs"/job-*
example_files "$work/stopped"
cupsdisable statements
status=0
"$batch" --dir "$work/stopped" --queue statements --wait 1 2>"$work/stopped.err" || status=$?
[[ $status == 1 ]] || fail "status $status, want 1: $(cat "$work/stopped.err")"
[[ $(head -n 1 "$work/stopped.err") == "acctstmt-batch: queue statements is stopped: jobs will wait" ]] ||
    fail "$(head -n 1 "$work/stopped.err")"
(($(grep -c "is still waiting in the queue; the same command again waits for it" "$work/stopped.err") == 25)) ||
    fail "$(cat "$work/stopped.err")"
(($(job_count) == 0)) || fail "a stopped queue printed"
# Stopped while it waits for the jobs at the end: a stop, the jobs still open named.
example_files "$work/stopped-wait"
"$batch" --dir "$work/stopped-wait" --queue statements --wait 60 2>"$work/stopped-wait.err" &
wait_pid=$!
for ((i = 0; i < 200; i++)); do
    (($(grep -c $'\tqueued\t' "$work/stopped-wait/acctstmt-batch.journal" 2>/dev/null || true) == 25)) && break
    sleep 0.05
done
sleep 0.3
kill -INT "$wait_pid"
status=0
wait "$wait_pid" || status=$?
[[ $status == 130 ]] || fail "stopped in the final wait: status $status, want 130: $(cat "$work/stopped-wait.err")"
(($(grep -c "is still waiting in the queue" "$work/stopped-wait.err") == 25)) ||
    fail "$(cat "$work/stopped-wait.err")"
# Its jobs taken back, so that they print for nobody when the queue starts again.
while read -r job; do
    cancel "statements-$job" 2>/dev/null || true
done < <(awk -F'\t' '$2 == "queued" { print $6 }' "$work/stopped-wait/acctstmt-batch.journal")
cupsenable statements
status=0
"$batch" --dir "$work/stopped" --queue statements 2>"$work/again.err" || status=$?
[[ $status == 0 ]] || fail "status $status: $(cat "$work/again.err")"
grep -q "continuing the run of" "$work/again.err" || fail "$(cat "$work/again.err")"
wait_jobs 25 || fail "$(job_count) jobs"
(($(job_count) == 25)) || fail "$(job_count) jobs, want 25: some went twice"
(($(cups_pending statements) == 0)) || fail "jobs left: $(lpstat -o statements)"
grep -qE $'\tend(\t|$)' "$work/stopped/acctstmt-batch.journal" || fail "the run is not finished"

case="a scheduler that crashed with the jobs queued: none counted printed, all printed once after"
rm -f "$jobs"/job-*
example_files "$work/crash"
cupsdisable statements
status=0
"$batch" --dir "$work/crash" --queue statements --wait 0 2>"$work/crash1.err" || status=$?
[[ $status == 1 ]] || fail "status $status, want 1: $(cat "$work/crash1.err")"
cups_crash
cups_restart
lpstat -p statements >/dev/null 2>&1 || cups_queue statements
cupsenable statements
# New jobs take the lost ones' ids.
for i in 1 2 3; do echo "other $i" | lp -d statements -o raw >/dev/null; done
wait_jobs 3 || fail "the other jobs did not print"
status=0
"$batch" --dir "$work/crash" --queue statements 2>"$work/crash2.err" || status=$?
[[ $status == 1 ]] || fail "status $status, want 1: $(cat "$work/crash2.err")"
(($(grep -c "ended lost by the print server .*; the same command again prints it again" "$work/crash2.err") == 25)) ||
    fail "$(cat "$work/crash2.err")"
grep -q " 0 jobs printed, 25 failed, 0 waiting" "$work/crash2.err" || fail "$(tail -1 "$work/crash2.err")"
status=0
"$batch" --dir "$work/crash" --queue statements 2>"$work/crash3.err" || status=$?
[[ $status == 0 ]] || fail "status $status: $(cat "$work/crash3.err")"
wait_jobs 28 || fail "$(job_count) jobs"
(($(job_count) == 28)) || fail "$(job_count) jobs, want the 3 others and 25 statements"
grep -qE $'\tend(\t|$)' "$work/crash/acctstmt-batch.journal" || fail "the run is not finished"

case="a queue that takes twenty active jobs at most: the run waits for room, and all print"
# A full CUPS forgets ended jobs to make room, between two questions too: their ends are
# still known from the server's events, so every statement prints once and is counted.
rm -f "$jobs"/job-*
cups_setting "MaxJobs 20"
lpstat -p statements >/dev/null 2>&1 || cups_queue statements
example_files "$work/full"
cupsdisable statements
(sleep 2 && cupsenable statements) &
enabler=$!
status=0
"$batch" --dir "$work/full" --queue statements 2>"$work/full.err" || status=$?
wait "$enabler" || true
grep -q "^acctstmt-batch: queue statements: .*; waiting for jobs to end$" "$work/full.err" ||
    fail "no word of the wait: $(cat "$work/full.err")"
[[ $status == 0 ]] || fail "status $status: $(cat "$work/full.err")"
wait_jobs 25 || fail "$(job_count) jobs"
(($(job_count) == 25)) || fail "$(job_count) jobs, want 25"
grep -qE $'\tend(\t|$)' "$work/full/acctstmt-batch.journal" || fail "the run is not finished"

case="a SIGINT while the print server has taken the connection but not answered: a stop"
example_files "$work/silent"
# A print server that takes connections and never answers, noting each as it takes it; it
# listens before its socket has its name, and ends by itself after a minute without one.
/usr/bin/python3 - "$work/silent.sock" "$work/silent.took" <<'PY' &
import os, socket, sys
server = socket.socket(socket.AF_UNIX)
server.bind(sys.argv[1] + ".tmp")
server.listen(4)
os.rename(sys.argv[1] + ".tmp", sys.argv[1])
server.settimeout(60)
taken = []
try:
    while True:
        taken.append(server.accept()[0])
        with open(sys.argv[2], "a") as f:
            f.write("taken\n")
except OSError:
    pass
PY
silent=$!
for ((i = 0; i < 200; i++)); do
    [[ -S $work/silent.sock ]] && break
    sleep 0.1
done
CUPS_SERVER=$work/silent.sock "$batch" --dir "$work/silent" --queue statements 2>"$work/silent.err" &
run_pid=$!
for ((i = 0; i < 200; i++)); do
    [[ -s $work/silent.took ]] && break
    sleep 0.1
done
[[ -s $work/silent.took ]] || fail "the run did not connect: $(cat "$work/silent.err")"
signalled=$(date +%s%N)
kill -INT "$run_pid"
status=0
wait "$run_pid" || status=$?
waited=$((($(date +%s%N) - signalled) / 1000000))
stop_processes "$silent"
[[ $status == 130 ]] || fail "status $status, want 130: $(cat "$work/silent.err")"
# Cut short within a second or so, not when the 5 s the server is given an answer are over.
((waited < 4000)) || fail "the stop waited $waited ms for the server"
grep -qx "acctstmt-batch: stopped; nothing was sent" "$work/silent.err" || fail "$(cat "$work/silent.err")"

case="usage"
status=0
"$batch" --queue statements --output x.prn 2>"$work/usage.err" || status=$?
[[ $status == 2 ]] || fail "status $status"
grep -q "give one" "$work/usage.err" || fail "$(cat "$work/usage.err")"

finish
