#!/usr/bin/env bash
# The terminal is given back as it was found, however the program ends: Enter, a break, the
# end requested by a signal, even a crash. The shell works in it afterwards.
set -euo pipefail
# shellcheck source=lib/terminal.sh
source "$SOURCE_DIR/tests/e2e/lib/terminal.sh"

probe="$BIN_DIR/console_probe"

# The probe runs between two snapshots of the terminal settings; then a line is read the
# way a shell reads it.
start_wrapped() {
    tt_stop
    rm -f "$TT_DIR"/{before,after,status,read,out}
    tt_start sh -c "stty -g > before; $(printf %q "$probe") -o out; echo \$? > status; stty -g > after; echo READY; read -r line; echo \"got:\$line\" > read"
    tt_wait_for "ENTER LASTNAME :"
}

probe_pid() { pgrep -P "$(tt_pane_pid)" -x console_probe; }

# After the probe: status, settings the same as before, and a working line read.
check_given_back() {
    local name="$1" expected_status="$2"
    tt_wait_until test -s "$TT_DIR/after"
    local status
    status="$(cat "$TT_DIR/status")"
    [ "$status" = "$expected_status" ] || { tt_fail "$name: exit status $status, expected $expected_status"; return 1; }
    if ! cmp -s "$TT_DIR/before" "$TT_DIR/after"; then
        tt_fail "$name: terminal settings changed: $(cat "$TT_DIR/before") -> $(cat "$TT_DIR/after")"
        return 1
    fi
    tt_wait_for READY
    # The cursor is visible again (DECTCEM, as tmux keeps it).
    [ "$(tt_tmux display-message -p -t "$TT_SESSION" '#{cursor_flag}')" = 1 ] || { tt_fail "$name: cursor left hidden"; return 1; }
    tt_type "hello there"
    tt_send Enter
    tt_wait_until test -s "$TT_DIR/read"
    [ "$(cat "$TT_DIR/read")" = "got:hello there" ] || { tt_fail "$name: the shell read '$(cat "$TT_DIR/read")'"; return 1; }
}

# Enter ends the entry normally.
start_wrapped
tt_type "SMITH"
tt_send_hex 0d
check_given_back enter 0
grep -qx "entry 1: SMITH" "$TT_DIR/out" || tt_fail "enter: $(cat "$TT_DIR/out")"

# Ctrl-C: the break report, the key wait, then the end with status 0.
start_wrapped
tt_type "SMI"
tt_send_hex 03
tt_wait_for "Hit any key to return to system"
tt_expect_at 5 2 "ENTER LASTNAME :SMI*Break*"
tt_expect_at 6 1 "Hit any key to return to system"
# Keys typed during the short pause before the wait are dropped with the rest typed ahead.
sleep 1
tt_type "q"
check_given_back break 0
grep -qx "end: 0" "$TT_DIR/out" || tt_fail "break: $(cat "$TT_DIR/out")"

# Signals asking the program to end, once or twice in a row: a normal end, status 0.
for sig in TERM HUP "TERM TERM"; do
    start_wrapped
    tt_type "AB"
    tt_wait_for "ENTER LASTNAME :AB"
    pid="$(probe_pid)"
    # The second signal may find the program gone already, which is as good.
    first=1
    for s in $sig; do
        if ((first)); then kill -s "$s" "$pid"; else kill -s "$s" "$pid" 2>/dev/null || true; fi
        first=0
    done
    check_given_back "SIG$sig" 0
done

# A crash still gives the terminal back before the signal ends the process.
start_wrapped
pid="$(probe_pid)"
kill -s SEGV "$pid"
check_given_back SIGSEGV 139

echo "console_restore: ok"
