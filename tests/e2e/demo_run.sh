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
echo "demo run: ok"
