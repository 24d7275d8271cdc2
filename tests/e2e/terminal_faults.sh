#!/usr/bin/env bash
# The program on unusual terminals and under stray signals: LINES and COLUMNS far larger than
# the terminal, a terminal that reports a vast size or none, no usable terminal type while the
# keys come from a terminal, no controlling terminal, the break report after the screen is
# given back, the cursor shapes where the terminfo entry does not say, an entry that fills its
# row, signals whose default ends the process at every stage, and a closed standard input.
set -euo pipefail
: "${SOURCE_DIR:?SOURCE_DIR must name the source tree}"
# shellcheck source=lib/common.sh
source "$SOURCE_DIR/tests/e2e/lib/common.sh"

acctstmt="$BIN_DIR/acctstmt"
q() { printf %q "$1"; }
one_customer_files "$TT_DIR"
printf '#!/bin/sh\nexit 0\n' >"$TT_DIR/INVOICE.exe"
chmod +x "$TT_DIR/INVOICE.exe"

case="LINES and COLUMNS larger than the terminal"
tt_start env LINES=30000 COLUMNS=30000 "$acctstmt"
tt_wait_for "ENTER LASTNAME :" || fail "no prompt"
pid=$(pgrep -P "$(tt_pane_pid)" -x acctstmt || tt_pane_pid)
rss=$(ps -o rss= -p "$pid" | tr -d ' ')
((rss < 10240)) || fail "resident memory $rss KB"
kill -HUP "$pid"
status=$(tt_wait_exit 5) || true
[[ $status == 0 ]] || fail "SIGHUP: status $status"
tt_stop

case="the terminal's own size, however large"
# Only 80x25 is drawn: what a terminal reports must not decide how much memory is taken.
rss_of() { ps -o rss= -p "$1" | tr -d ' '; }
tt_start sh -c "stty rows 30000 cols 30000; exec $(q "$acctstmt")"
tt_wait_for "ENTER LASTNAME :" || fail "no prompt"
pid=$(tt_pane_pid)
rss=$(rss_of "$pid")
((rss < 20480)) || fail "30000x30000: resident memory $rss KB"
tty=$(readlink "/proc/$pid/fd/0")
stty -F "$tty" rows 20000 cols 25000
kill -WINCH "$pid"
tt_type SM
sleep 0.5
rss=$(rss_of "$pid")
((rss < 20480)) || fail "resized to 25000x20000: resident memory $rss KB"
stty -F "$tty" rows 25 cols 80
kill -WINCH "$pid"
tt_wait_for "ENTER LASTNAME :SM" || fail "the program stopped answering"
tt_stop

case="a terminal that reports no size"
tt_start sh -c "stty rows 0 cols 0; LINES=25 COLUMNS=80 $(q "$acctstmt") 2>err; echo \"status \$?\" >status; sleep 30"
tt_wait_for "ENTER LASTNAME :" || fail "LINES and COLUMNS did not count: $(tt_screen | head -n 3)"
tt_stop
rm -f "$TT_DIR/err" "$TT_DIR/status"
tt_start sh -c "stty rows 0 cols 0; TERM=vt100 $(q "$acctstmt") 2>err; echo \"status \$?\" >status; sleep 30"
tt_wait_for "needs 80x25" || fail "no notice: $(tt_screen | head -n 3)"
tt_stop
! grep -q Success "$TT_DIR/err" 2>/dev/null || fail "$(cat "$TT_DIR/err")"

case="no usable terminal type"
for term in unset "" foo dumb; do
    rm -rf "$work/t" && mkdir "$work/t"
    if [[ $term == unset ]]; then env_args=(-u TERM); else env_args=("TERM=$term"); fi
    tt_start sh -c "cd $(q "$work/t") && env ${env_args[*]@Q} $(q "$acctstmt") 2>err; echo \"status \$?\" >status; sleep 30"
    tt_wait_until test -s "$work/t/status" || { fail "TERM=$term: the program did not end"; continue; }
    [[ $(cat "$work/t/status") == "status 1" ]] || fail "TERM=$term: $(cat "$work/t/status")"
    if [[ $(wc -l <"$work/t/err") != 1 ]] || ! grep -q '^acctstmt: .*TERM' "$work/t/err"; then
        fail "TERM=$term: message '$(cat "$work/t/err")'"
    fi
    [[ ! -e $work/t/names.dat ]] || fail "TERM=$term: the data files were created"
    tt_stop
done

case="a screen that cannot be set up (few file handles)"
rm -rf "$work/t" && mkdir "$work/t"
tt_start sh -c "cd $(q "$work/t") && (ulimit -n 5 && exec $(q "$acctstmt")) 2>err; echo \"status \$?\" >status; sleep 30"
if tt_wait_until test -s "$work/t/status"; then
    [[ $(cat "$work/t/status") == "status 1" ]] || fail "$(cat "$work/t/status")"
    [[ $(wc -l <"$work/t/err") == 1 ]] || fail "message '$(cat "$work/t/err")'"
    [[ ! -e $work/t/names.dat ]] || fail "the data files were created"
else
    fail "the program did not end"
fi
tt_stop

case="no controlling terminal, the keys on a terminal"
tt_start setsid -w "$acctstmt"
tt_wait_for "ENTER LASTNAME :" || fail "the screen is not drawn on the standard input's terminal"
tt_stop

case="the break report outlives the screen"
tt_start sh -c "$(q "$acctstmt"); echo \"status \$?\"; sleep 30"
tt_wait_for "ENTER LASTNAME :"
tt_type SMI
tt_send C-c
tt_wait_for "Hit any key to return to system"
sleep 0.8  # keys before the wait's pause is over are dropped, unread
tt_send x
tt_wait_for "status 0" || fail "the program did not end with status 0"
tt_screen | grep -q 'ENTER LASTNAME :SMI\*Break\*' || fail "after the end the screen shows: $(tt_screen)"
tt_stop

case="cursor shapes where the entry does not say"
TT_TERM=screen tt_start "$acctstmt"
tt_tmux pipe-pane -t "$TT_SESSION" -o "cat >$(q "$work/pane.log")"
tt_wait_for "ENTER LASTNAME :"
tt_send C-r
tt_type A
tt_send C-r
tt_type B
tt_wait_for "ENTER LASTNAME :AB"
grep -qa $'\e\\[1 q' "$work/pane.log" || fail "no block cursor for insert mode"
grep -qa $'\e\\[3 q' "$work/pane.log" || fail "no underline cursor for overwrite mode"
tt_stop

case="an entry that ends at column 80"
tt_start "$acctstmt"
tt_wait_for "ENTER LASTNAME :"
tt_type "$(printf 'L%.0s' {1..63})"  # columns 18 to 80
last_column_typed() { [[ $(tt_text_at 5 80 1) == L ]]; }
cursor_at() { [[ $(tt_cursor) == "$1" ]]; }
tt_wait_until last_column_typed || fail "the entry did not reach column 80"
check test "$(tt_cursor)" = "6 1"
tt_send BSpace
tt_wait_until cursor_at "5 80" || fail "cursor at $(tt_cursor) after Backspace"
tt_stop

case="signals at every stage"
# Signals whose default ends the process, real-time ones too, at each prompt and at the
# question after the listing: the program ends by the signal and the terminal is as before.
to_stage() {  # STAGE
    case $1 in
    last) return 0 ;;
    first) tt_type SMITH && tt_send Enter && tt_wait_for "FIRSTNAME :" ;;
    tag) to_stage first && tt_type JOHN && tt_send Enter && tt_wait_for "ENTER TAG MESSAGE" ;;
    question) to_stage tag && tt_send Enter && tt_wait_for "PRINT ANOTHER Y/N" ;;
    esac
}
for stage in last first tag question; do
    for sig in USR1 ALRM PROF RTMIN RTMIN+7 RTMAX; do
        case="signals at every stage: SIG$sig at $stage"
        rm -f "$TT_DIR/before" "$TT_DIR/after" "$TT_DIR/status"
        tt_start sh -c "stty -g >before; ACCTSTMT_LPT1=/dev/null $(q "$acctstmt"); echo \"status \$?\" >status; stty -g >after; sleep 30"
        if ! { tt_wait_for "ENTER LASTNAME :" && to_stage "$stage"; }; then
            fail "the stage was not reached"
            tt_stop
            continue
        fi
        number=$(kill -l "$sig")
        pkill -"$number" -x acctstmt -P "$(tt_pane_pid)" || fail "no program to signal"
        tt_wait_until test -s "$TT_DIR/after" || { fail "the program did not end"; tt_stop; continue; }
        [[ $(cat "$TT_DIR/status") == "status $((128 + number))" ]] || fail "$(cat "$TT_DIR/status")"
        cmp -s "$TT_DIR/before" "$TT_DIR/after" || fail "the terminal settings were not given back"
        modes=$(tt_tmux display-message -p -t "$TT_SESSION" '#{alternate_on} #{cursor_flag}')
        [[ $modes == "0 1" ]] || fail "alternate screen and cursor shown: $modes"
        tt_stop
    done
done
case="stray signals"
for sig in PIPE XFSZ; do
    tt_start "$acctstmt"
    tt_wait_for "ENTER LASTNAME :"
    pid=$(tt_pane_pid)
    kill -"$sig" "$pid"
    sleep 0.3
    tt_running || fail "SIG$sig ended the program"
    tt_type SMITH
    tt_wait_for "ENTER LASTNAME :SMITH" || fail "SIG$sig: the program stopped answering"
    tt_stop
done

case="vlpt gives the terminal back when its command is killed outright"
vlpt="$BIN_DIR/vlpt"
# The pane's vlpt and the program under it; other tests may run theirs meanwhile.
pane_vlpt() { pgrep -P "$(tt_pane_pid)" -x vlpt; }
pane_program() { pgrep -P "$(pane_vlpt)" -x acctstmt; }
rm -f "$TT_DIR/before" "$TT_DIR/after" "$TT_DIR/status"
tt_start sh -c "stty -g >before; $(q "$vlpt") -o out.prn -- $(q "$acctstmt"); echo \"status \$?\" >status; stty -g >after; sleep 30"
tt_wait_for "ENTER LASTNAME :" || fail "no prompt"
tt_type SM
tt_wait_for "ENTER LASTNAME :SM"
kill -KILL "$(pane_program)" || fail "no program to kill"
tt_wait_until test -s "$TT_DIR/after" || fail "vlpt did not end"
[[ $(cat "$TT_DIR/status") == "status 137" ]] || fail "$(cat "$TT_DIR/status")"
cmp -s "$TT_DIR/before" "$TT_DIR/after" || fail "the terminal settings were not given back"
modes=$(tt_tmux display-message -p -t "$TT_SESSION" '#{alternate_on} #{cursor_flag}')
[[ $modes == "0 1" ]] || fail "alternate screen and cursor shown: $modes"
tt_stop

case="vlpt stops with its command and both go on"
rm -f "$TT_DIR/before" "$TT_DIR/status"
tt_start bash --norc --noprofile -i
tt_wait_until tt_running
tt_type "PS1='sh> '; stty -g >before"
tt_send Enter
tt_type "$(q "$vlpt") -o out.prn -- $(q "$acctstmt")"
tt_send Enter
tt_wait_for "ENTER LASTNAME :" || fail "no prompt"
tt_type SM
tt_wait_for "ENTER LASTNAME :SM"
vlpt_pid=$(pane_vlpt)
kill -TSTP "$(pane_program)" || fail "no program to stop"
tt_wait_for "sh> " || fail "the shell did not get the terminal back: $(tt_screen | tail -n 3)"
[[ $(ps -o stat= -p "$vlpt_pid" | cut -c1) == T ]] || fail "vlpt did not stop: $(ps -o stat= -p "$vlpt_pid")"
tt_type "stty -g >during"
tt_send Enter
tt_wait_until test -s "$TT_DIR/during"
cmp -s "$TT_DIR/before" "$TT_DIR/during" || fail "the shell got the terminal in the command's settings"
tt_type "fg; echo \"status \$?\" >status"
tt_send Enter
tt_wait_for "ENTER LASTNAME :SM" || fail "the screen was not drawn again: $(tt_screen | head -n 6)"
tt_type ITH
tt_wait_for "ENTER LASTNAME :SMITH" || fail "the program does not take keys after going on"
tt_send Enter
tt_wait_for "FIRSTNAME :" || fail "no first-name prompt: $(tt_screen | head -n 6)"
tt_type X
tt_send Enter
tt_wait_for "PRINT ANOTHER Y/N" || fail "no question: $(tt_screen)"
tt_type N
tt_wait_until test -s "$TT_DIR/status" || fail "the program did not end: $(tt_screen | head -n 8)"
[[ $(cat "$TT_DIR/status") == "status 0" ]] || fail "$(cat "$TT_DIR/status")"
tt_stop

case="a closed standard input"
status=0
(cd "$TT_DIR" && timeout 10 setsid -w "$acctstmt" <&- >/dev/null 2>&1) || status=$?
[[ $status == 0 ]] || fail "status $status (124: it hung)"

finish
