#!/usr/bin/env bash
# SIGTERM and SIGHUP while a statement is being printed, and a terminal resized during a run,
# in a real terminal (tmux, 80x25): the program ends without a crash and with status 0, the
# terminal settings and modes are given back, the data files are untouched; after a resize the
# 80x25 screen is drawn again.
set -u

# shellcheck source=lib/common.sh
source "${SOURCE_DIR:?SOURCE_DIR must name the source tree}/tests/e2e/lib/common.sh"
BIN=$BIN_DIR
TT_TIMEOUT=30

data="$TT_DIR/data"
mkdir -p "$data"
# Large enough that the pass runs for a while: the chosen customer's lines come all along it.
"$BIN/gen_data" --customers 2000 --transactions 600000 --chosen 3000 "$data" >"$TT_DIR/names"
last="$(sed -n 1p "$TT_DIR/names")"
first="$(sed -n 2p "$TT_DIR/names")"
touch -d '2001-02-03 04:05:06' "$data/names.dat" "$data/master.DAT"
sum_before="$(cd "$data" && cksum names.dat master.DAT && stat -c '%Y %Z' names.dat master.DAT)"
printf '#!/bin/sh\nexit 0\n' >"$data/INVOICE.exe"
chmod +x "$data/INVOICE.exe"

# The pane runs this: the terminal's settings before and after the program, its status.
cat >"$TT_DIR/run.sh" <<EOF
#!/bin/bash
cd $(printf %q "$data")
rm -f status after.stty out.prn
stty -g >before.stty
$(printf %q "$BIN/vlpt") -o out.prn \${VLPT_ARGS:-} -- $(printf %q "$BIN/acctstmt")
echo \$? >status
stty -g >after.stty.tmp && mv after.stty.tmp after.stty
# The pane stays alive, so that its modes can still be read.
exec sleep 600
EOF
chmod +x "$TT_DIR/run.sh"

program_pid() {  # the program under vlpt in the pane
    local shell_pid vlpt_pid
    shell_pid="$(tt_pane_pid)"
    vlpt_pid="$(ps -o pid= --ppid "$shell_pid" | tr -d ' ' | head -n 1)"
    [ -n "$vlpt_pid" ] && ps -o pid= --ppid "$vlpt_pid" | tr -d ' ' | head -n 1
}

# What a run must leave behind, however it ended.
check_end() {
    local name=$1 status
    tt_wait_until test -s "$data/after.stty" || { fail "$name: the program did not end"; return; }
    status="$(cat "$data/status")"
    [ "$status" = 0 ] || fail "$name: exit status $status (128+n is death by a signal)"
    cmp -s "$data/before.stty" "$data/after.stty" || fail "$name: terminal settings not given back"
    local modes
    modes="$(tt_tmux display-message -p -t "$TT_SESSION" \
        '#{alternate_on} #{cursor_flag} #{keypad_cursor_flag} #{keypad_flag} #{scroll_region_upper} #{scroll_region_lower}')"
    [ "$modes" = "0 1 0 0 0 24" ] ||
        fail "$name: terminal modes not given back (alternate cursor keypad-cursor keypad scroll: $modes)"
    [ "$(cd "$data" && cksum names.dat master.DAT && stat -c '%Y %Z' names.dat master.DAT)" = "$sum_before" ] ||
        fail "$name: a data file changed"
}

# start_statement [VLPT_ARGS]: a new pane, the names typed, the pass under way.
start_statement() {
    tt_stop
    VLPT_ARGS="${1:-}" tt_start env VLPT_ARGS="${1:-}" "$TT_DIR/run.sh"
    tt_wait_for "ENTER LASTNAME" || return 1
    tt_type "$last"; tt_send Enter
    tt_type "$first"; tt_send Enter
    tt_wait_for "ENTER TAG MESSAGE" || return 1
    tt_send Enter
    # The first printed bytes: the pass has begun.
    tt_wait_until test -s "$data/out.prn"
}

# 1. SIGTERM and SIGHUP while the pass reads and prints.
for sig in TERM HUP; do
    if start_statement; then
        pid="$(program_pid)"
        if [ -z "$pid" ]; then
            fail "SIG$sig mid-pass: the program's process was not found"
        else
            kill -s "$sig" "$pid"
            check_end "SIG$sig mid-pass"
        fi
    else
        fail "SIG$sig mid-pass: the statement did not start"
    fi
done

# 2. SIGTERM while the printer has stopped taking bytes (the program waits on it): the
#    program ends at once, long before the printer's time-out of 10 s would run out.
waiting_in_poll() { grep -q poll "/proc/$1/wchan" 2>/dev/null; }
if start_statement "--stall-after 300"; then
    pid="$(program_pid)"
    if [ -z "$pid" ]; then
        fail "stalled printer: the program's process was not found"
    elif ! tt_wait_until waiting_in_poll "$pid"; then
        fail "stalled printer: the program never waited on the printer"
    else
        kill -s TERM "$pid"
        saved_timeout=$TT_TIMEOUT
        TT_TIMEOUT=4
        tt_wait_until test -s "$data/after.stty" ||
            fail "SIGTERM on a stalled printer: the program sat out the printer's time-out"
        TT_TIMEOUT=$saved_timeout
        check_end "SIGTERM on a stalled printer"
    fi
else
    fail "stalled printer: the statement did not start"
fi

# 3. SIGHUP while the line entry waits for a key.
tt_stop
tt_start "$TT_DIR/run.sh"
if tt_wait_for "ENTER LASTNAME"; then
    tt_type "SMI"
    tt_wait_for "ENTER LASTNAME :SMI"
    pid="$(program_pid)"
    [ -n "$pid" ] && kill -s HUP "$pid"
    check_end "SIGHUP at the line entry"
else
    fail "line entry: no prompt"
fi

# 4. Resized at a prompt (larger, then smaller than 80x25) and during the listing; the
#    screen comes back as it was, and the run goes on to its normal end.
tt_stop
tt_start "$TT_DIR/run.sh"
if tt_wait_for "ENTER LASTNAME"; then
    tt_type "QU"
    tt_resize 100 30; sleep 0.3
    tt_expect_at 5 2 "ENTER LASTNAME :QU" || fail "resize: prompt lost at 100x30"
    tt_resize 60 20; sleep 0.3
    tt_resize 80 25; sleep 0.3
    tt_expect_at 1 2 "PRINTER SHOULD BE ON" || fail "resize: row 1 not drawn again at 80x25"
    tt_expect_at 5 2 "ENTER LASTNAME :QU" || fail "resize: prompt not drawn again at 80x25"
    tt_send BSpace BSpace
    tt_type "$last"; tt_send Enter
    tt_type "$first"; tt_send Enter
    tt_wait_for "ENTER TAG MESSAGE" && tt_send Enter
    tt_wait_until test -s "$data/out.prn" || fail "resize: the statement did not start"
    tt_resize 70 22; sleep 0.2
    tt_resize 80 25
    tt_wait_for "PRINT ANOTHER Y/N ----" 60 || fail "resize: the pass did not come to its end"
    tt_expect_at 23 51 "PRINT ANOTHER Y/N ----" || fail "resize: question not at row 23, column 51"
    tt_send N
    check_end "resized"
    grep -q "TOTAL PURCHASES" "$data/out.prn" || fail "resize: the statement was not printed whole"
else
    fail "resize: no prompt"
fi

finish
