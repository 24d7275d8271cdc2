#!/usr/bin/env bash
# The console on the terminals it may meet: keys from a redirected standard input, no
# terminal at all, an unknown terminal type, a terminal smaller than 80x25 and one that
# changes its size; the PC glyphs and colours on the screen.
set -euo pipefail
# shellcheck source=lib/terminal.sh
source "$SOURCE_DIR/tests/e2e/lib/terminal.sh"

probe="$BIN_DIR/console_probe"
q() { printf %q "$1"; }

expect_out() {
    local name="$1"
    shift
    printf '%s\n' "$@" >"$TT_DIR/expected"
    if ! diff -u "$TT_DIR/expected" "$TT_DIR/out"; then
        tt_fail "$name: entries differ"
        return 1
    fi
}

# Glyphs and colours: control bytes and PC letters show as their CP437 glyphs, the text in
# green on black; on both terminal types the tests use.
for TT_TERM in tmux-256color xterm-256color; do
    tt_start "$probe" -o out
    tt_wait_for "ENTER LASTNAME :"
    tt_send_hex 61 01 c3 a9 1a 62
    tt_wait_for "ENTER LASTNAME :a☺é→b"
    tt_expect_at 5 2 "ENTER LASTNAME :a☺é→b"
    tt_tmux capture-pane -e -p -t "$TT_SESSION" | grep -q $'\e\\[32m' || tt_fail "$TT_TERM: no green text"
    [ "$(tt_cursor)" = "5 23" ] || tt_fail "$TT_TERM: cursor at $(tt_cursor), expected 5 23"
    tt_send Enter
    [ "$(tt_wait_exit)" = 0 ]
    expect_out "glyphs $TT_TERM" "entry 1: a\\x01\\x82\\x1Ab" "end: 0"
    tt_stop
done
TT_TERM=tmux-256color

# Keys from a redirected standard input while the screen is on the terminal: CR, LF and
# CR LF each one Enter; no escape sequences (the Esc byte is the Esc key, which deletes the
# text); its end ends the program normally. The terminal is given back.
tt_start sh -c "stty -g > before; printf 'AB\\r\\nCD\\nEF\\r\\033[D\\r' | $(q "$probe") -o out -n 5; stty -g > after"
tt_wait_until test -s "$TT_DIR/after"
expect_out redirected "entry 1: AB" "entry 2: CD" "entry 3: EF" "entry 4: [D" "end: 0"
cmp -s "$TT_DIR/before" "$TT_DIR/after" || tt_fail "redirected: terminal settings changed"
tt_stop

# An unknown terminal type: no screen, the keys from standard input (here the terminal in
# its normal line mode, whose Enter is a line feed).
tt_start env TERM=no-such-terminal "$probe" -o out -n 1
sleep 0.5
tt_type "XY"
tt_send Enter
[ "$(tt_wait_exit)" = 0 ]
expect_out unknown-term "entry 1: XY" "end: 0"
tt_stop

# No terminal at all: headless, keys from standard input, its end ends the program.
printf 'SMITH\r\nJO' | setsid -w "$probe" -o "$TT_DIR/out" -n 3 >"$TT_DIR/stdout" 2>&1
expect_out headless "entry 1: SMITH" "end: 0"
[ ! -s "$TT_DIR/stdout" ] || tt_fail "headless wrote to its standard output: $(cat "$TT_DIR/stdout")"
setsid -w "$probe" -o "$TT_DIR/out" </dev/null
expect_out headless-empty "end: 0"

# A terminal smaller than 80x25 says so in a line that fits, and the program runs on under it;
# growing it redraws the whole screen.
TT_COLS=50 TT_ROWS=10 tt_start "$probe" -o out
tt_wait_for "acctstmt needs 80x25; this terminal is 50x10"
[[ $(tt_screen | grep -c .) == 1 ]] || tt_fail "more than the notice on a small terminal: $(tt_screen)"
tt_type "HELLO"
tt_resize 12 3
tt_wait_for "needs 80x25,"
tt_running || tt_fail "the probe ended when the terminal shrank"
tt_type "WORLD"
tt_resize 80 20
tt_wait_for "acctstmt needs 80x25; this terminal is 80x20"
tt_resize 80 25
tt_wait_for "ENTER LASTNAME :HELLOWORLD"
tt_expect_at 5 2 "ENTER LASTNAME :HELLOWORLD"
[ "$(tt_cursor)" = "5 28" ] || tt_fail "cursor at $(tt_cursor) after the resize, expected 5 28"
tt_send Enter
[ "$(tt_wait_exit)" = 0 ]
expect_out resize "entry 1: HELLOWORLD" "end: 0"

echo "console_modes: ok"
