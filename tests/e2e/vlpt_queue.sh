#!/usr/bin/env bash
# vlpt as a real printer: each statement one raw job on a CUPS queue of a private scheduler,
# sent as soon as its form feed has come, byte for byte what the capture holds (a statement
# with a page break stays one job); a missing queue or an unreachable server refused before
# the command starts; a refusing queue keeps the statement in a file and says so; a stopped
# queue holds the jobs until it is started again.
set -euo pipefail
: "${SOURCE_DIR:?SOURCE_DIR must name the source tree}"
# shellcheck source=lib/common.sh
source "$SOURCE_DIR/tests/e2e/lib/common.sh"
# shellcheck source=lib/cups.sh
source "$SOURCE_DIR/tests/e2e/lib/cups.sh"
trap 'cups_stop; rm -rf "$work"; tt_cleanup' EXIT
# A step that stops the script says which.
trap 'echo "FAIL: line $LINENO: $BASH_COMMAND" >&2' ERR

vlpt="$BIN_DIR/vlpt"
chmod 755 "$work"
cups_start "$work/cups"
cups_queue statements
jobs="$CUPS_DIR/capture/statements"

data="$work/data"
example_files "$data"
printf '#!/bin/sh\nexit 0\n' >"$data/INVOICE.exe"
chmod +x "$data/INVOICE.exe"

wait_jobs() { cups_wait_captured statements "$1"; }

case="two statements, two jobs"
# KOWALCZYK's statement has a page break inside; SMITH's follows it.
printf 'KOWALCZYK\rHENRY\r\rYSMITH\rJOHN\rA TAG\rN' >"$work/keys"
status=0
(cd "$data" && "$vlpt" -o "$work/out.prn" --queue statements -- "$BIN_DIR/acctstmt" <"$work/keys" >/dev/null 2>"$work/err") ||
    status=$?
[[ $status == 0 ]] || fail "status $status: $(cat "$work/err")"
wait_jobs 2 || fail "the jobs did not arrive: $(ls "$jobs")"
mapfile -t files < <(find "$jobs" -name 'job-*.prn' | sort -V)
[[ ${#files[@]} == 2 ]] || fail "${#files[@]} jobs, want 2"
cat "${files[@]}" | cmp -s - "$work/out.prn" || fail "the jobs together are not the capture"
[[ $(grep -c $'\f' "${files[0]}") == 2 ]] || fail "the first job is not the whole statement with its page break"
grep -q 'A TAG' "${files[1]}" || fail "the second job is not SMITH's statement"
[[ $(tail -c 3 "${files[0]}" | od -An -c | tr -d ' ') == '\f\r\n' ]] || fail "the first job does not end with its form feed"
[[ $(cat "${files[0]%.prn}.title") == "acctstmt statement 1 ("*")" && $(cat "${files[1]%.prn}.title") == "acctstmt statement 2 ("*")" ]] ||
    fail "titles: $(cat "${files[0]%.prn}.title" "${files[1]%.prn}.title")"

case="the job is sent while the program waits"
# Only the first statement's keys: the program then waits at the question.
rm -f "$jobs"/job-*
(cd "$data" && printf 'SMITH\rJOHN\r\r' | { cat; sleep 4; printf 'N'; } |
    "$vlpt" -o "$work/wait.prn" --queue statements -- "$BIN_DIR/acctstmt" >/dev/null 2>&1) &
waiter=$!
sleep 3
[[ $(find "$jobs" -name 'job-*.prn' | wc -l) == 1 ]] || fail "the statement was not printed while the program waited"
wait "$waiter" || fail "status $?"

case="a queue that is not there, a server that cannot be reached"
for server in "$CUPS_SERVER" "$work/no-such.sock"; do
    status=0
    CUPS_SERVER=$server "$vlpt" -o "$work/x.prn" --queue nosuch -- touch "$work/started" 2>"$work/err" || status=$?
    [[ $status == 2 ]] || fail "$server: status $status"
    [[ $(wc -l <"$work/err") == 1 ]] || fail "$server: $(cat "$work/err")"
    [[ ! -e $work/started ]] || fail "$server: the command was started"
done
grep -qx "vlpt: cannot reach the print server $work/no-such.sock: No such file or directory" "$work/err" ||
    fail "$(cat "$work/err")"
# The system's own reason, not the library's "Host is down" for every failure.
CUPS_SERVER=127.0.0.1:1 "$vlpt" -o "$work/x.prn" --queue nosuch -- true 2>"$work/err" || true
grep -qx "vlpt: cannot reach the print server 127.0.0.1:1: Connection refused" "$work/err" || fail "$(cat "$work/err")"

case="a raw queue on a network printer is said at the start"
lpadmin -p rawnet -E -v ipp://127.0.0.1:9/ipp/print -m raw 2>/dev/null
"$vlpt" -o "$work/x.prn" --queue rawnet -- true 2>"$work/err" || fail "status $?"
grep -q "^vlpt: queue rawnet is raw but its printer is on the network (ipp): " "$work/err" || fail "$(cat "$work/err")"
lpadmin -x rawnet

case="a refusing queue"
cupsreject statements
printf 'SMITH\rJOHN\r\rN' >"$work/keys1"
status=0
(cd "$data" && "$vlpt" -o "$work/refused.prn" --queue statements -- "$BIN_DIR/acctstmt" <"$work/keys1" >/dev/null 2>"$work/err") ||
    status=$?
[[ $status == 1 ]] || fail "status $status, want 1"
grep -q "^vlpt: statement 1 was not printed: .*; its bytes are in $work/refused.prn.[0-9]\{8\}-[0-9]\{6\}-[0-9]*.statement-1\$" "$work/err" ||
    fail "message: $(cat "$work/err")"
cmp -s "$work/refused.prn" "$work/refused.prn".*.statement-1 || fail "the refused statement was not kept"
cupsaccept statements

case="a stopped queue"
# Said at the start; the job waits in the queue, and vlpt, having waited for it as long as it
# was told, says that it is not confirmed and keeps its bytes.
rm -f "$jobs"/job-*
cupsdisable statements
status=0
(cd "$data" && "$vlpt" -o "$work/held.prn" --wait 1 --queue statements -- "$BIN_DIR/acctstmt" <"$work/keys1" >/dev/null 2>"$work/err") ||
    status=$?
[[ $status == 1 ]] || fail "status $status, want 1"
[[ $(head -n 1 "$work/err") == "vlpt: queue statements is stopped: jobs will wait" ]] || fail "$(cat "$work/err")"
grep -q "^vlpt: statement 1 is still queued as job statements-[0-9]* (pending) within 1 s, so it is not confirmed: it prints when the queue goes on; 'cancel statements-[0-9]*' takes it back before its kept bytes are printed; its bytes are in $work/held.prn.[0-9]\{8\}-[0-9]\{6\}-[0-9]*.statement-1\$" "$work/err" ||
    fail "$(cat "$work/err")"
[[ $(cups_pending statements) == 1 ]] || fail "the job is not held: $(lpstat -o statements)"
[[ -z $(find "$jobs" -name 'job-*.prn') ]] || fail "a stopped queue printed"
cupsenable statements
wait_jobs 1 || fail "the held job was not printed once the queue started"
cmp -s "$(find "$jobs" -name 'job-*.prn' | head -n 1)" "$work/held.prn" || fail "the held job differs"

case="a stop signal while vlpt waits for the jobs ends the wait at once"
rm -f "$jobs"/job-*
cupsdisable statements
status=0
start=$SECONDS
(cd "$data" && exec "$vlpt" -o "$work/stop.prn" --wait 60 --queue statements -- "$BIN_DIR/acctstmt" <"$work/keys1" >/dev/null 2>"$work/stop.err") &
waiter=$!
for ((i = 0; i < 100; i++)); do
    [[ $(cups_pending statements) == 1 ]] && break
    sleep 0.1
done
# The command has ended: vlpt itself waits.
for ((i = 0; i < 100; i++)); do
    [[ -z $(pgrep -P "$waiter") ]] && break
    sleep 0.1
done
kill -INT "$waiter"
wait "$waiter" || status=$?
[[ $status == 130 ]] || fail "status $status, want 130: $(cat "$work/stop.err")"
((SECONDS - start < 30)) || fail "the wait went on after the signal"
grep -q "^vlpt: statement 1 is still queued as job statements-[0-9]* (pending) before the wait was stopped, so it is not confirmed: .*; its bytes are in $work/stop.prn.[0-9]\{8\}-[0-9]\{6\}-[0-9]*.statement-1\$" "$work/stop.err" ||
    fail "$(cat "$work/stop.err")"
cancel -a statements 2>/dev/null || true
cupsenable statements

case="on the console, a refusing queue: nothing over the program's screen, a summary after it"
cupsreject statements
cp "$data"/* "$TT_DIR/"
# Run from a shell that stays, so that the screen is read as vlpt left it.
tt_start sh -c "$(printf %q "$vlpt") -o console.prn --queue statements -- $(printf %q "$BIN_DIR/acctstmt"); echo \$? >status; sleep 30"
tt_statement SMITH JOHN "A TAG"
# The job is refused while the program asks its question: the terminal's status line says
# so (tmux shows it as the pane's title), the program's screen is left alone.
title() { tt_tmux display-message -p -t "$TT_SESSION" '#{pane_title}'; }
for ((i = 0; i < 50; i++)); do
    [[ $(title) == "vlpt: 1 statement not printed" ]] && break
    sleep 0.1
done
[[ $(title) == "vlpt: 1 statement not printed" ]] || fail "title: $(title)"
tt_screen | grep -q "vlpt" && fail "written over the program's screen: $(tt_screen)"
tt_send N
tt_wait_until test -s "$TT_DIR/status"
[[ $(cat "$TT_DIR/status") == 1 ]] || fail "status $(cat "$TT_DIR/status"), want 1"
joined=$(tt_tmux capture-pane -p -J -t "$TT_SESSION")
grep -q "^vlpt: statement 1 was not printed: .*; its bytes are in console.prn.[0-9-]*.statement-1\$" <<<"$joined" ||
    fail "no word of the statement: $joined"
grep -q "^vlpt: queue statements: 0 of 1 statement printed, 1 not confirmed" <<<"$joined" ||
    fail "no summary: $joined"
cupsaccept statements

case="usage"
status=0
out=$("$vlpt" --bogus 2>&1) || status=$?
[[ $status == 2 && $(printf '%s\n' "$out" | wc -l) == 2 && $out == *"Try 'vlpt --help'."* ]] || fail "usage error: $out"
[[ $("$vlpt" --version) == "vlpt $PROJECT_VERSION" ]] || fail "--version"

cups_stop
pgrep -f "cupsd -f -c $CUPS_DIR" >/dev/null && fail "the scheduler is still running"
finish
