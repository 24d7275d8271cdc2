#!/usr/bin/env bash
# Leaving at the question starts INVOICE.exe in place of the program: same process, the same
# argument tail, the environment, and the menu program's exit status. A menu program that is
# missing, refused or not loadable, and the terminal given back on the way.
set -euo pipefail

: "${SOURCE_DIR:?SOURCE_DIR must name the source tree}"
# shellcheck source=lib/common.sh
source "$SOURCE_DIR/tests/e2e/lib/common.sh"

report_form='^$|^[A-Za-z/ -]+ in line No line number in module ACCTSTMT at address [0-9A-F]{4}:[0-9A-F]{4}$'

# A menu program that writes down who it is, what it got, and ends with status 42.
menu_program() {  # PATH
    cat >"$1" <<'EOF'
#!/bin/sh
echo $$ >menu.pid
{ echo "$#"; for a in "$@"; do printf '[%s]\n' "$a"; done; } >menu.args
printf '%s\n' "$HANDOFF_PROBE" >menu.env
stty -g >menu.stty 2>/dev/null || true
exit 42
EOF
    chmod +x "$1"
}

setup() {  # CASE
    case=$1
    dir="$work/$1"
    mkdir -p "$dir"
    one_customer_files "$dir"
}

# Keys on standard input, no controlling terminal: the console runs headless. The launcher
# writes its own pid and then becomes the program, so the program runs under that pid.
run_headless() {  # KEYS [ARGS...]
    local keys=$1
    shift
    (cd "$dir" && printf '%b' "$keys" |
        HANDOFF_PROBE="probe value" setsid -w sh -c 'echo $$ >launcher.pid; exec "$0" "$@"' \
            "$BIN_DIR/acctstmt" "$@" >stdout.txt 2>stderr.txt)
}

# The failure reports in stdout.txt, one per line.
reports() { grep -E ' in line No line number in module ' "$dir/stdout.txt" || true; }

expect_status() {  # WANT GOT
    [[ $2 == "$1" ]] || fail "exit status $2, expected $1"
}

expect_only_report() {  # MESSAGE
    local text
    text=$(cat "$dir/stdout.txt")
    [[ $(reports | wc -l) == 1 ]] || fail "expected one report, got: $text"
    [[ $(reports) == "$1 in line"* ]] || fail "expected '$1', got: $text"
    # The report is the line between two line ends, and nothing else was written.
    [[ $(head -c 1 "$dir/stdout.txt" | od -An -c | tr -d ' ') == '\n' ]] || fail "no line end before the report"
    [[ $(wc -l <"$dir/stdout.txt") == 2 ]] || fail "stdout is not exactly the report line: $text"
    while IFS= read -r line; do
        [[ $line =~ $report_form ]] || fail "not a report line: '$line'"
    done <"$dir/stdout.txt"
}

expect_menu_not_started() {
    [[ ! -e $dir/menu.pid ]] || fail "the menu program was started"
}

# --- Started in place of the program ---------------------------------------------------------

setup same_process
menu_program "$dir/INVOICE.exe"
status=0
run_headless 'X\rN' "first" "two words" "" "--flag" || status=$?
expect_status 42 $status
[[ -f $dir/menu.pid ]] || fail "the menu program was not started"
if [[ -f $dir/menu.pid ]]; then
    [[ $(cat "$dir/menu.pid") == $(cat "$dir/launcher.pid") ]] ||
        fail "menu pid $(cat "$dir/menu.pid"), program pid $(cat "$dir/launcher.pid")"
    printf '4\n[first]\n[two words]\n[]\n[--flag]\n' | cmp -s - "$dir/menu.args" ||
        fail "argument tail changed: $(cat "$dir/menu.args")"
    [[ $(cat "$dir/menu.env") == "probe value" ]] || fail "environment not passed on"
fi
[[ ! -s $dir/stdout.txt ]] || fail "unexpected output: $(cat "$dir/stdout.txt")"

setup any_case
menu_program "$dir/invoice.EXE"
status=0
run_headless 'X\rN' || status=$?
expect_status 42 $status
[[ $(cat "$dir/menu.args" 2>/dev/null) == 0 ]] || fail "the menu program did not start without arguments"

# A statement printed first: the printer is closed before the menu program starts, and the
# statement is whole.
setup after_statement
menu_program "$dir/INVOICE.exe"
status=0
(cd "$dir" && printf 'SMITH\rJOHN\r\rN' |
    HANDOFF_PROBE=x setsid -w "$BIN_DIR/vlpt" -o printed.prn -- "$BIN_DIR/acctstmt" >stdout.txt 2>stderr.txt) ||
    status=$?
expect_status 42 $status
[[ -f $dir/menu.pid ]] || fail "the menu program was not started"
[[ $(tail -c 3 "$dir/printed.prn" | od -An -tx1 | tr -d ' ') == 0c0d0a ]] ||
    fail "the statement did not end with its form feed line"

# --- The check, while the program is still whole ---------------------------------------------

# The first leave is caught and the question comes back: with nothing more typed the program
# ends there, quietly. The second leave (here after "Y" and a new run) is not caught.
check_refused() {  # CASE MESSAGE MAKE-FIXTURE...
    local name=$1 message=$2
    shift 2
    setup "$name"
    "$@"
    status=0
    run_headless 'X\rN' || status=$?
    expect_status 0 $status
    [[ -z $(reports) ]] || fail "the first leave was not caught: $(cat "$dir/stdout.txt")"
    expect_menu_not_started
    status=0
    run_headless 'X\rNYX\rN' || status=$?
    expect_status 0 $status
    expect_only_report "$message"
    expect_menu_not_started
}

no_fixture() { :; }
directory_fixture() { mkdir "$dir/INVOICE.exe"; }
not_executable_fixture() {
    menu_program "$dir/INVOICE.exe"
    chmod -x "$dir/INVOICE.exe"
}
elsewhere_fixture() {
    mkdir "$dir/sub"
    menu_program "$dir/sub/INVOICE.exe"
}

check_refused missing "File not found" no_fixture
check_refused only_in_subdirectory "File not found" elsewhere_fixture
check_refused directory "Path/File access error" directory_fixture
check_refused not_executable "Path/File access error" not_executable_fixture

# A menu program another operator could have put there, or may change, would run as this one.
group_writable_fixture() {
    menu_program "$dir/INVOICE.exe"
    chmod 0775 "$dir/INVOICE.exe"
}
check_refused group_writable "Path/File access error" group_writable_fixture
grep -qx "acctstmt: INVOICE.exe is not started: it may be changed by its group or others (mode 0775; chmod go-w)" "$dir/stderr.txt" ||
    fail "$(cat "$dir/stderr.txt")"
# A link is refused even to a program that would pass: the file checked is the file started,
# opened once, and a link's target is another name that could change in between.
link_fixture() {
    mkdir "$dir/programs"
    menu_program "$dir/programs/menu"
    ln -s programs/menu "$dir/INVOICE.exe"
}
check_refused link "Path/File access error" link_fixture
grep -qx "acctstmt: INVOICE.exe is not started: it is a symbolic link (put the program itself there)" "$dir/stderr.txt" ||
    fail "$(cat "$dir/stderr.txt")"
if [[ $(id -u) == 0 ]]; then
    someone_elses_fixture() {
        menu_program "$dir/INVOICE.exe"
        chown 65534 "$dir/INVOICE.exe"
    }
    check_refused someone_elses "Path/File access error" someone_elses_fixture
    grep -qx "acctstmt: INVOICE.exe is not started: it belongs to nobody, not to you or root" "$dir/stderr.txt" ||
        fail "$(cat "$dir/stderr.txt")"
fi

# --- Past the point of no return -------------------------------------------------------------

setup bad_format
printf 'these are words, not a program\n' >"$dir/INVOICE.exe"
chmod +x "$dir/INVOICE.exe"
status=0
run_headless 'X\rN' || status=$?
expect_status 255 $status
printf '\nrun-time error R6006\n- bad format on exec\n' | cmp -s - "$dir/stdout.txt" ||
    fail "stdout: $(od -c "$dir/stdout.txt" | head -5)"

# --- In a terminal ---------------------------------------------------------------------------

# The wrapper keeps the terminal settings from before the program and the exit status; the
# launcher inside it becomes the program, and the menu program writes down the settings it
# finds. (tmux does not always learn the status of a pane's command, so files are used.)
tmux_case() {  # CASE [VAR=VALUE...]
    case=$1
    shift
    tt_stop
    find "$TT_DIR" -mindepth 1 -not -name .tmux.conf -delete
    one_customer_files "$TT_DIR"
    menu_program "$TT_DIR/INVOICE.exe"
    cat >"$TT_DIR/wrapper.sh" <<'EOF'
stty -g >stty.before
sh -c 'echo $$ >launcher.pid; exec "$0"' "$1"
echo $? >status.tmp
stty -g >stty.after
mv status.tmp status
EOF
    tt_start env HANDOFF_PROBE=tmux "$@" sh wrapper.sh "$BIN_DIR/acctstmt"
}

wrapper_done() { [[ -s $TT_DIR/status ]]; }

wrapper_status() {
    tt_wait_until wrapper_done || { echo none; return; }
    cat "$TT_DIR/status"
}

expect_terminal_as_found() {
    [[ -s $TT_DIR/stty.before && -s $TT_DIR/menu.stty ]] || { fail "terminal settings not taken"; return; }
    cmp -s "$TT_DIR/stty.before" "$TT_DIR/menu.stty" ||
        fail "terminal settings changed: $(cat "$TT_DIR/stty.before") -> $(cat "$TT_DIR/menu.stty")"
}

tmux_case terminal_at_once
tt_wait_for "ENTER LASTNAME" || fail "no prompt"
tt_send X Enter
tt_wait_for "PRINT ANOTHER Y/N ----" || fail "no question"
tt_send N
status=$(wrapper_status)
expect_status 42 "$status"
[[ $(cat "$TT_DIR/menu.pid" 2>/dev/null) == $(cat "$TT_DIR/launcher.pid") ]] || fail "not the same process"
expect_terminal_as_found

# After a caught failure (a printer that is no printer), the key comes first.
mkfifo "$work/lp.fifo"
tmux_case terminal_after_failure ACCTSTMT_LPT1="$work/lp.fifo"
tt_statement SMITH JOHN || fail "the failure did not bring the question"
tt_send N
tt_wait_for "Hit any key to return to system" || fail "no key asked for"
sleep 1
tt_running || fail "the program did not wait for the key"
[[ ! -e $TT_DIR/menu.pid ]] || fail "the menu program started before the key"
tt_send q
status=$(wrapper_status)
expect_status 42 "$status"
expect_terminal_as_found

# Asked to end (SIGTERM) at that key wait: the program ends as a shutdown does, and the menu
# program is not started.
tmux_case terminate_before_menu ACCTSTMT_LPT1="$work/lp.fifo"
tt_statement SMITH JOHN || fail "the failure did not bring the question"
tt_send N
tt_wait_for "Hit any key to return to system" || fail "no key asked for"
kill -TERM "$(cat "$TT_DIR/launcher.pid")"
status=$(wrapper_status)
expect_status 0 "$status"
[[ ! -e $TT_DIR/menu.pid ]] || fail "the menu program was started after the request to end"
cmp -s "$TT_DIR/stty.before" "$TT_DIR/stty.after" ||
    fail "terminal settings changed: $(cat "$TT_DIR/stty.before") -> $(cat "$TT_DIR/stty.after")"

finish
