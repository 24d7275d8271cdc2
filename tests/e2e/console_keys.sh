#!/usr/bin/env bash
# The editing keys of the line entry, sent into a real terminal the way terminals send them,
# give the right entries; raw mode lets the flow-control and suspend keys through.
set -euo pipefail
# shellcheck source=lib/terminal.sh
source "$SOURCE_DIR/tests/e2e/lib/terminal.sh"


# Each case: the bytes after the typed text (hex), the typed text, the entry expected (as the
# probe writes it).
cases=(
    "1b 5b 44 1b 5b 44|abcd|X|abXd"            # Left, CSI form
    "1b 4f 44|abcd|X|abcX"                     # Left, SS3 form (keypad transmit mode)
    "1b 5b 31 7e|abcd|X|Xbcd"                  # Home as tmux and the Linux console send it
    "1b 5b 48|abcd|X|Xbcd"                     # Home, xterm
    "1b 4f 48|abcd|X|Xbcd"                     # Home, SS3
    "1b 5b 37 7e|abcd|X|Xbcd"                  # Home, rxvt
    "1b 5b 31 7e 1b 5b 34 7e|abcd|X|abcdX"     # Home, End (tmux)
    "1b 5b 48 1b 5b 46|abcd|X|abcdX"           # Home, End (xterm)
    "1b 5b 31 3b 35 44|foo bar|X|foo Xar"      # Ctrl-Left
    "1b 5b 48 1b 5b 31 3b 35 43|foo bar|X|foo Xar"  # Home, Ctrl-Right
    "1b 5b 48 1b 5b 32 7e|abcd|X|Xabcd"        # Home, Ins
    "1b 5b 48 1b 5b 33 7e|abcd||bcd"           # Home, Del
    "7f|abcd||abc"                             # Backspace as DEL
    "08|abcd||abc"                             # Backspace as Ctrl-H
    "1b 4f 50 1b 5b 31 35 7e 1b 5b 5b 41|ab|c|abc"  # F1 (SS3), F5, F1 (Linux console): nothing
    "1b 5b 39 39 7e 1b 5b 3c 30 3b 31 3b 31 4d|ab|c|abc"  # unknown sequences are swallowed
    "13 11 1a|a|b|a\\x13\\x11\\x1Ab"           # Ctrl-S, Ctrl-Q, Ctrl-Z arrive as keys
    "c3 a9|caf||caf\\x82"                      # UTF-8 e-acute is the PC's 0x82
)
esc_case_expected="xy"      # abc, lone Esc, then xy
keynames_expected="abc"     # tmux's own key names, see below

entries=$((${#cases[@]} + 2))
tt_start "$BIN_DIR/console_probe" -o "$TT_DIR/out" -n "$entries"
tt_wait_for "ENTER LASTNAME :"

for c in "${cases[@]}"; do
    IFS='|' read -r keys typed after _ <<<"$c"
    tt_type "$typed"
    # shellcheck disable=SC2086
    tt_send_hex $keys
    [ -n "$after" ] && tt_type "$after"
    tt_send_hex 0d
done

# A lone Esc: nothing follows it at once.
tt_type "abc"
tt_wait_for "ENTER LASTNAME :abc"
tt_send_hex 1b
sleep 0.3
tt_type "xy"
tt_send_hex 0d

# tmux's own encoding of the keys for its TERM: Home, Ins, X, End, Backspace, Ctrl-Left, Del.
tt_type "abcd"
tt_send Home IC
tt_type "X"
tt_send End BSpace C-Left DC Enter

status="$(tt_wait_exit)"
[ "$status" = 0 ] || tt_fail "exit status $status"

{
    n=0
    for c in "${cases[@]}"; do
        IFS='|' read -r _ _ _ expected <<<"$c"
        n=$((n + 1))
        echo "entry $n: $expected"
    done
    echo "entry $((n + 1)): $esc_case_expected"
    echo "entry $((n + 2)): $keynames_expected"
    echo "end: 0"
} >"$TT_DIR/expected"

if ! diff -u "$TT_DIR/expected" "$TT_DIR/out"; then
    tt_fail "entries differ"
    exit 1
fi
echo "console_keys: ok"
