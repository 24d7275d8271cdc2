#!/usr/bin/env bash
# acctstmt stopped from an interactive shell and brought back with fg (tmux, 80x25): whatever
# stopped it (STOP, TTIN, TTOU), it takes its terminal back (no echo, no line editing) and
# draws its screen again, and the keys typed after reach it.
set -u

# shellcheck source=lib/common.sh
source "${SOURCE_DIR:?SOURCE_DIR must name the source tree}/tests/e2e/lib/common.sh"
# shellcheck disable=SC2034  # read by the terminal helpers
TT_TIMEOUT=20

data="$TT_DIR/data"
example_files "$data"
printf '#!/bin/sh\nexit 0\n' >"$data/INVOICE.exe"
chmod 755 "$data/INVOICE.exe"

# An interactive shell of its own, as an operator's, with job control.
tt_start env -i PATH=/usr/bin:/bin TERM="$TT_TERM" HOME="$TT_DIR" PS1='$ ' bash --norc --noprofile -i
tt_wait_for '$'
tt_type "cd $(printf %q "$data") && ACCTSTMT_LPT1=/dev/null $(printf %q "$BIN_DIR/acctstmt")"
tt_send Enter
tt_wait_for "ENTER LASTNAME :" || fail "the program did not start"
tty=$(tt_tmux display-message -p -t "$TT_SESSION" '#{pane_tty}')
program=$(pgrep -t "${tty#/dev/}" -x acctstmt | head -n 1)
[[ -n $program ]] || fail "no acctstmt on $tty"

typed=""
for sig in STOP TTIN TTOU; do
    case="stopped by SIG$sig, then fg"
    kill "-$sig" "$program"
    tt_wait_for "Stopped" || { fail "the shell did not see it stop"; continue; }
    tt_tmux clear-history -t "$TT_SESSION"
    tt_type "fg"
    tt_send Enter
    # The screen drawn again over what the shell wrote.
    tt_wait_until sh -c "! tmux -u -L '$TT_SOCKET' capture-pane -p -t '$TT_SESSION' | grep -q Stopped" ||
        fail "the screen was not drawn again"
    tt_wait_for "ENTER LASTNAME :$typed" || fail "the dialogue is not back"
    settings=$(stty -a -F "$tty")
    [[ $settings == *" -icanon "* && $settings == *" -echo "* ]] ||
        fail "the terminal is not the program's again: $settings"
    tt_type "S"
    typed+="S"
    tt_wait_for "ENTER LASTNAME :$typed" || fail "a key after fg did not reach the program"
done

case="the program still ends as asked"
kill -TERM "$program"
tt_wait_until sh -c "! kill -0 $program 2>/dev/null" || fail "it did not end"
tt_stop
finish
