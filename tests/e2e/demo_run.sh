#!/usr/bin/env bash
# `make run` without a terminal, keys on standard input: statements for demo customers reach
# the capture file, and the demo's menu program then shows them page by page.
set -euo pipefail
SOURCE_DIR=${SOURCE_DIR:?SOURCE_DIR must name the source tree}
BUILD_DIR=${BUILD_DIR:?BUILD_DIR must name the build tree}
export LC_ALL=C.UTF-8

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

fail() { echo "FAIL: $*" >&2; exit 1; }

demo=$tmp/demo
mkdir -p "$demo"
echo stale >"$demo/left-over"

# SMITH JOHN, then "N": the hand-off to the menu; "1" prints again (KOWALCZYK HENRY, two
# pages), "N", then "2" shows the printout and "3" quits.
printf 'SMITH\rJOHN\r\rN1\nKOWALCZYK\rHENRY\rSEE YOU IN SPRING\rN2\n3\n' >"$tmp/keys"

# No controlling terminal, so that nothing is drawn on the terminal of whoever runs the tests;
# one make at a time in a build tree.
status=0
setsid --wait flock "$BUILD_DIR/.make-e2e.lock" \
    env -u MAKEFLAGS -u MFLAGS -u MAKELEVEL make --no-print-directory -C "$SOURCE_DIR" run BUILD="$BUILD_DIR" DEMO_DIR="$demo" \
    <"$tmp/keys" >"$tmp/out" 2>&1 || status=$?
(( status == 0 )) || { cat "$tmp/out" >&2; fail "make run ended with $status"; }

[[ ! -e $demo/left-over ]] || fail "the scratch directory was not made fresh"

# The month-end command make run ends with works as it is pasted.
hint=$(grep -A1 "^Every customer's statement at once" "$tmp/out" | sed -n 2p)
[[ $hint == "  cd "* ]] || { cat "$tmp/out" >&2; fail "no month-end hint"; }
(cd "$tmp" && eval "$hint" </dev/null >/dev/null 2>"$tmp/hint.err") || fail "the hint failed: $hint: $(cat "$tmp/hint.err")"
[[ -s $demo/month.prn && -s $demo/month.pdf ]] || fail "the hint printed nothing: $hint"
rm -f "$demo/month.prn" "$demo/month.pdf"
for f in names.dat master.DAT INVOICE.exe; do
    cmp -s "$demo/$f" "$SOURCE_DIR/examples/$f" || fail "$f was not copied from examples/"
done
capture=$demo/printout.prn
[[ -s $capture ]] || { cat "$tmp/out" >&2; fail "nothing was printed"; }

# What the statements must hold, worked out from the demo data itself: the open transactions'
# references, and the balance (gross amounts less payments, settled ones included).
expect() {  # last first -> "balance|ref ref ..."
    fold -w132 "$SOURCE_DIR/examples/master.DAT" | awk -v last="$1" -v first="$2" '
        function trim(s) { sub(/ +$/, "", s); return s }
        trim(substr($0, 19, 18)) == last && trim(substr($0, 1, 18)) == first {
            cents += substr($0, 37, 10) * 100 - substr($0, 67, 10) * 100
            if (substr($0, 82, 7) != "CLEARED") refs = refs " " trim(substr($0, 113, 10))
            else cleared = cleared " " trim(substr($0, 113, 10))
        }
        END { printf "%9.2f|%s|%s\n", cents / 100, refs, cleared }'
}
text=$(tr -d '\r' <"$capture")
for customer in "SMITH JOHN" "KOWALCZYK HENRY"; do
    read -r last first <<<"$customer"
    IFS='|' read -r balance refs cleared <<<"$(expect "$last" "$first")"
    [[ -n $refs ]] || fail "$customer has no open transactions in the demo data"
    printf -v names '%-18s%-18s' "$first" "$last"
    [[ $text == *"STATEMENT OF:"*"$names"* ]] || fail "no address block for $customer"
    [[ $text == *"BALANCE ** DUE ** TO DATE = \$$balance"* ]] ||
        fail "$customer: no balance line with \$$balance"
    for ref in $refs; do
        grep -q " $ref *\$" <<<"$text" || fail "$customer: open transaction $ref not printed"
    done
    for ref in $cleared; do
        ! grep -q " $ref *\$" <<<"$text" || fail "$customer: settled transaction $ref printed"
    done
done
[[ $text == *$'\n'"SEE YOU IN SPRING"$'\n'* ]] || fail "the tag message was not printed"

# Three pages: SMITH's, and KOWALCZYK's two (a page break after 35 open transactions).
form_feeds=$(tr -cd '\f' <"$capture" | wc -c)
(( form_feeds == 3 )) || fail "$form_feeds form feeds in the capture, 3 expected"
[[ $(tail -c 3 "$capture" | od -An -tx1 | tr -d ' \n') == 0c0d0a ]] ||
    fail "the capture does not end with a form feed line"
pdf_pages=$(pdfinfo "$demo/printout.pdf" | awk '/^Pages:/ { print $2 }')
(( pdf_pages == form_feeds )) || fail "the PDF has $pdf_pages pages"

# The menu showed the printout, page by page, as text.
out=$(cat "$tmp/out")
for n in 1 2 3; do
    [[ $out == *"---- page $n of 3 ----"* ]] || { cat "$tmp/out" >&2; fail "menu did not show page $n"; }
done
IFS='|' read -r balance _ <<<"$(expect SMITH JOHN)"
page1=$(sed -n '/^---- page 1 of 3 ----$/,/^---- page 2 of 3 ----$/p' <<<"$out")
[[ $page1 == *"STATEMENT OF:"* && $page1 == *"BALANCE ** DUE ** TO DATE = \$$balance"* ]] ||
    { cat "$tmp/out" >&2; fail "page 1 shown by the menu is not SMITH's statement"; }
[[ $out != *$'\r'* && $out != *$'\f'* ]] || fail "the menu showed control bytes"

# The menu program on its own, keys on standard input: a table of cases.
menu=$SOURCE_DIR/examples/INVOICE.exe
work=$tmp/menu
mkdir -p "$work"
printf '#!/bin/sh\necho "STARTED WITH [$*]"\n' >"$work/fake-acctstmt"
chmod +x "$work/fake-acctstmt"
two_pages='FIRST\r\n\x9b \x01\x07SIGN\r\n\f\r\nSECOND\r\n\f\r\n'
# keys | capture as printf escapes ("-" for none) | program | text the output must hold
menu_cases=(
"2\n|$two_pages|fake-acctstmt|---- page 2 of 2 ----"
"2\n|$two_pages|fake-acctstmt|¢ SIGN"
"2\n|-|fake-acctstmt|Nothing has been printed yet"
"9\n3\n|-|fake-acctstmt|Please type 1, 2 or 3."
"1\n|-|fake-acctstmt|STARTED WITH [one two]"
"1\n|-|no-such-program|Cannot start"
"|-|fake-acctstmt|3) Quit"
)
for case in "${menu_cases[@]}"; do
    IFS='|' read -r keys capture program want <<<"$case"
    rm -f "$work/printout.prn"
    # shellcheck disable=SC2059  # the cases are written with printf escapes
    [[ $capture == - ]] || printf "$capture" >"$work/printout.prn"
    [[ -n $program && -n $want ]] || fail "badly formed case '$case'"
    status=0
    # shellcheck disable=SC2059
    got=$(cd "$work" && printf "$keys" | ACCTSTMT_DEMO_BIN="$work/$program" \
        ACCTSTMT_DEMO_CAPTURE="$work/printout.prn" setsid --wait bash "$menu" one two 2>&1) ||
        status=$?
    (( status == 0 )) || fail "menu with keys '$keys' ended with $status"
    [[ $got == *"$want"* ]] || { echo "$got" >&2; fail "menu with keys '$keys' did not show '$want'"; }
    [[ $got != *$'\r'* && $got != *$'\a'* && $got != *$'\x01'* ]] ||
        fail "menu with keys '$keys' showed control bytes"
done

# Without ACCTSTMT_DEMO_CAPTURE the menu shows the newest printer file of its directory, as a
# site's `vlpt -o statements.prn` leaves it.
rm -f "$work/printout.prn"
printf 'OLDER\r\n\f\r\n' >"$work/month.prn"
touch -d '1 hour ago' "$work/month.prn"
printf 'NEWEST\r\n\f\r\n' >"$work/statements.prn"
got=$(cd "$work" && printf '2\n' | setsid --wait bash "$menu" 2>&1) || fail "menu ended with $?"
[[ $got == *NEWEST* && $got != *OLDER* ]] || { echo "$got" >&2; fail "menu did not show the newest .prn"; }
rm -f "$work/month.prn" "$work/statements.prn"

# On a terminal the printout is shown a screenful at a time (tmux, 80x25).
if command -v tmux >/dev/null; then
    session=demo-menu-$$-$RANDOM
    # A server of the test's own, its socket in the test's directory: nothing stays behind.
    export TMUX_TMPDIR=$tmp/tmux
    unset TMUX  # run from inside tmux, the commands would reach the user's own server
    mkdir -p "$TMUX_TMPDIR"
    tmux_cleanup() { tmux kill-server 2>/dev/null || true; rm -rf "$tmp"; }
    trap tmux_cleanup EXIT
    for i in $(seq 1 40); do printf 'ROW%02d\r\n' "$i"; done >"$work/printout.prn"
    printf '\f\r\n' >>"$work/printout.prn"
    tmux new-session -d -s "$session" -x 80 -y 25 \
        "cd '$work' && ACCTSTMT_DEMO_CAPTURE='$work/printout.prn' bash '$menu'; echo MENU-ENDED; sleep 60"
    screen_has() {  # waits until the screen shows the text
        local i
        for ((i = 0; i < 200; i++)); do
            tmux capture-pane -p -t "$session" | grep -qF -- "$1" && return 0
            sleep 0.1
        done
        tmux capture-pane -p -t "$session" >&2
        return 1
    }
    screen_has "Choice:" || fail "tmux: no menu"
    tmux send-keys -t "$session" 2 Enter
    screen_has "-- more" || fail "tmux: the first screenful did not wait"
    ! tmux capture-pane -p -t "$session" | grep -q ROW30 || fail "tmux: more than a screenful shown"
    tmux send-keys -t "$session" Enter
    screen_has "ROW40" || fail "tmux: the rest of the page did not follow"
    screen_has "end of the printout" || fail "tmux: no end of the printout"
    tmux send-keys -t "$session" Enter
    screen_has "Choice:" || fail "tmux: not back at the menu"
    tmux send-keys -t "$session" 3 Enter
    screen_has "MENU-ENDED" || fail "tmux: the menu did not end"
fi
echo "demo run: ok"
