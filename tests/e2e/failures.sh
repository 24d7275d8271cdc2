#!/usr/bin/env bash
# The failure and break reports of the real program: the trap that catches the first failure
# and sends the operator to the question, the report that ends the program after that, the
# key wait only on the console, the break, and the terminal given back after every one.
set -euo pipefail

: "${SOURCE_DIR:?SOURCE_DIR must name the source tree}"
# shellcheck source=lib/common.sh
source "$SOURCE_DIR/tests/e2e/lib/common.sh"

report_form='^[A-Za-z/ -]+ in line No line number in module ACCTSTMT at address [0-9A-F]{4}:[0-9A-F]{4}$'

menu_program() {  # PATH
    printf '#!/bin/sh\necho started >menu.mark\n' >"$1"
    chmod +x "$1"
}

expect_status() {  # WANT GOT
    [[ $2 == "$1" ]] || fail "exit status $2, expected $1"
}

# The file holds exactly one report line for MESSAGE, between two line ends.
expect_report_file() {  # FILE MESSAGE
    local lines
    mapfile -t lines <"$1"
    if [[ ${#lines[@]} != 2 || -n ${lines[0]} ]]; then
        fail "not one report line between line ends: $(od -c "$1" | head -5)"
        return
    fi
    [[ ${lines[1]} =~ $report_form ]] || fail "not a report line: '${lines[1]}'"
    [[ ${lines[1]} == "$2 in line"* ]] || fail "expected '$2', got '${lines[1]}'"
}

# --- Headless: keys on standard input, output to a file -------------------------------------

setup() {  # CASE
    case=$1
    dir="$work/$1"
    mkdir -p "$dir"
    one_customer_files "$dir"
    menu_program "$dir/INVOICE.exe"
}

run_headless() {  # KEYS [VAR=VALUE...]
    local keys=$1
    shift
    (cd "$dir" && printf '%b' "$keys" |
        env "$@" setsid -w "$BIN_DIR/acctstmt" >stdout.txt 2>stderr.txt)
}

# Before the trap is armed: the customer file cannot be opened.
setup customer_file_refused
rm "$dir/names.dat"
mkdir "$dir/names.dat"
status=0
run_headless 'SMITH\rJOHN\r\rN' || status=$?
expect_status 0 $status
expect_report_file "$dir/stdout.txt" "Path/File access error"
[[ ! -e $dir/menu.mark ]] || fail "the menu program was started"

# A printer that is no character device: the first statement's print fails and is caught,
# the question comes, and leaving starts the menu program without a report.
mkfifo "$work/lp.fifo"
setup printer_fails_once
status=0
run_headless 'SMITH\rJOHN\r\rN' ACCTSTMT_LPT1="$work/lp.fifo" || status=$?
expect_status 0 $status
[[ -e $dir/menu.mark ]] || fail "the question did not come, or leaving did not start the menu"
[[ ! -s $dir/stdout.txt ]] || fail "unexpected output: $(cat "$dir/stdout.txt")"
# No screen shows with keys from a pipe: the caught failure is said where someone sees it.
grep -q "^acctstmt: Device unavailable in line No line number in module ACCTSTMT at address " "$dir/stderr.txt" ||
    fail "not said: $(cat "$dir/stderr.txt")"

# The same failure in the next run is not caught.
setup printer_fails_twice
status=0
run_headless 'SMITH\rJOHN\r\rYSMITH\rJOHN\r\rN' ACCTSTMT_LPT1="$work/lp.fifo" || status=$?
expect_status 0 $status
expect_report_file "$dir/stdout.txt" "Device unavailable"
[[ ! -e $dir/menu.mark ]] || fail "the menu program was started"

# The same step fails with the same address every time; another step with another.
setup address_stable
run_headless 'SMITH\rJOHN\r\rYSMITH\rJOHN\r\rN' ACCTSTMT_LPT1="$work/lp.fifo" || true
first=$(tail -n 1 "$dir/stdout.txt")
run_headless 'SMITH\rJOHN\r\rYSMITH\rJOHN\r\rN' ACCTSTMT_LPT1="$work/lp.fifo" || true
[[ $(tail -n 1 "$dir/stdout.txt") == "$first" ]] || fail "address changed: $first"
rm "$dir/INVOICE.exe"
run_headless 'X\rNN' || true
other=$(tail -n 1 "$dir/stdout.txt")
[[ ${other##* } != "${first##* }" ]] || fail "two steps, one address: ${first##* }"
[[ ${other: -9:4} == "${first: -9:4}" ]] || fail "the program's group differs: $first / $other"

# --- In a terminal ---------------------------------------------------------------------------

# The wrapper takes the terminal settings before and after the program, and its status.
tmux_case() {  # CASE [VAR=VALUE...], with what stdout goes to in $stdout_to
    case=$1
    shift
    tt_stop
    find "$TT_DIR" -mindepth 1 -not -name .tmux.conf -delete
    one_customer_files "$TT_DIR"
    menu_program "$TT_DIR/INVOICE.exe"
    tt_start env "$@" sh -c \
        'stty -g >stty.before; if [ -n "$1" ]; then "$0" >"$1"; else "$0"; fi; echo $? >status; stty -g >stty.after' \
        "$BIN_DIR/acctstmt" "${stdout_to:-}"
}

expect_terminal_as_found() {
    [[ -s $TT_DIR/stty.before && -s $TT_DIR/stty.after ]] || { fail "terminal settings not taken"; return; }
    cmp -s "$TT_DIR/stty.before" "$TT_DIR/stty.after" ||
        fail "terminal settings changed: $(cat "$TT_DIR/stty.before") -> $(cat "$TT_DIR/stty.after")"
}

# The wrapper writes the status and then the settings after; tmux itself does not always
# learn the status of a pane's command, so the files are what is waited for.
wrapper_done() { [[ -s $TT_DIR/stty.after ]]; }

expect_program_status() {  # WANT
    tt_wait_until wrapper_done || { fail "the program did not end"; return; }
    expect_status "$1" "$(cat "$TT_DIR/status" 2>/dev/null || echo none)"
}

# The key is awaited: the program is still there a moment later.
expect_key_awaited() {
    sleep 1
    tt_running || fail "the program did not wait for a key"
}

to_question_by_x() {
    tt_wait_for "ENTER LASTNAME :" || fail "no prompt"
    tt_send X Enter
    tt_wait_for "PRINT ANOTHER Y/N ----" || fail "no question"
}

# The question stands on a screen cleared of the prompts (as after a caught hand-off).
question_alone() {
    local screen
    screen=$(tt_screen)
    grep -q "PRINT ANOTHER Y/N ----" <<<"$screen" && ! grep -q "ENTER LASTNAME" <<<"$screen"
}

# Ctrl-C at the last-name prompt after SMI.
stdout_to="" tmux_case break_at_last_name
tt_wait_for "ENTER LASTNAME :" || fail "no prompt"
tt_type SMI
tt_wait_for "ENTER LASTNAME :SMI" || fail "the typed text is not shown"
tt_send C-c
tt_wait_for "*Break*" || fail "no break report"
tt_expect_at 5 2 "ENTER LASTNAME :SMI*Break*" || fail "break report not after the text"
tt_wait_for "Hit any key to return to system" || fail "no key prompt"
tt_expect_at 6 1 "Hit any key to return to system" || fail "the key prompt is not below the report"
expect_key_awaited
tt_send Space
expect_program_status 0
[[ ! -e $TT_DIR/menu.mark ]] || fail "the menu program was started"
expect_terminal_as_found

# The prompt shows once the keys typed before it are gone: the first key after it, however
# soon, is the answer.
stdout_to="" tmux_case first_key_after_the_prompt
tt_wait_for "ENTER LASTNAME :" || fail "no prompt"
tt_send C-c
tt_wait_for "Hit any key to return to system" || fail "no key prompt"
tt_send Space
expect_program_status 0

# The menu program missing: the first leave is caught, the second is reported on the screen.
stdout_to="" tmux_case missing_menu_on_screen
rm "$TT_DIR/INVOICE.exe"
to_question_by_x
tt_send N
tt_wait_until question_alone || fail "the question did not come back on a cleared screen"
tt_running || fail "the first leave ended the program"
tt_send N
tt_wait_for "Hit any key to return to system" || fail "no key prompt"
screen=$(tt_screen)
grep -qE "^File not found in line No line number in module ACCTSTMT at address [0-9A-F]{4}:[0-9A-F]{4}\$" <<<"$screen" ||
    fail "no report at column 1 on the screen"
expect_key_awaited
tt_send Enter
expect_program_status 0
expect_terminal_as_found

# Standard output redirected to a file: the report goes there, and no key is awaited.
stdout_to="report.txt" tmux_case report_redirected
rm "$TT_DIR/INVOICE.exe"
to_question_by_x
tt_send N
tt_wait_until question_alone || fail "the question did not come back on a cleared screen"
tt_running || fail "the first leave ended the program"
tt_send N
expect_program_status 0
expect_report_file "$TT_DIR/report.txt" "File not found"
expect_terminal_as_found

# Asked to end (SIGTERM) during the key wait after a break: that counts as the key.
stdout_to="" tmux_case terminate_during_key_wait
tt_wait_for "ENTER LASTNAME :" || fail "no prompt"
tt_send C-c
tt_wait_for "Hit any key to return to system" || fail "no key prompt"
# The pane runs the wrapper; the program is its one child.
pane_pid=$(tt_tmux display-message -p -t "$TT_SESSION" '#{pane_pid}')
pid=$(pgrep -P "$pane_pid" || true)
if [[ -n $pid ]]; then
    kill -TERM "$pid"
    expect_program_status 0
    expect_terminal_as_found
else
    fail "the program's pid was not found"
fi

finish
