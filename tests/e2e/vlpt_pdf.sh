#!/usr/bin/env bash
# vlpt --pdf: the captured bytes as letter pages, one per form feed, 10 characters per inch
# and 6 lines per inch, read back with poppler's pdftotext and pdfinfo.
set -euo pipefail
BIN_DIR=${BIN_DIR:?BIN_DIR must name the built programs}
export LC_ALL=C.UTF-8

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

fail() { echo "FAIL: $*" >&2; exit 1; }

# Prints the bytes of the named stream (printf formats) to stdout.
stream() {
    case $1 in
    statement)
        printf '%39s\r\n' '' '' '' ''
        printf '\r\n\r\n\r\n\r\n\r\n'
        printf 'Today is 12-21-2026%30s*** STATEMENT OF ACCOUNT ***\r\n\r\n' ''
        printf 'QTY  2     DESC = WIDGET            AMOUNT     12.50              A1001     \r\n'
        # Control bytes other than the line and page ones leave no mark.
        printf 'BELL\a\001\033LINE\r\n'
        printf '\f\r\n\r\nPAGE TWO OF THE STATEMENT\r\n'
        printf '\f\r\nPAGE THREE\r\n\f\r\n'
        ;;
    overflow)  # 70 lines on one form: the last 4 run onto the next sheet
        for i in $(seq 1 70); do printf 'LINE%02d\r\n' "$i"; done
        printf '\f\r\n'
        ;;
    unended) printf 'NO FORM FEED AT THE END\r\n' ;;
    leading_ff) printf '\fAFTER A FORM FEED AT THE TOP\r\n\f' ;;
    overprint) printf 'ABCDEF\rXY\r\n' ;;  # a carriage return alone goes back over the line
    esac
}

# name | pages | page with the text | text on that page
cases=(
"statement|3|1|Today is 12-21-2026"
"statement|3|1|BELLLINE"
"statement|3|2|PAGE TWO OF THE STATEMENT"
"statement|3|3|PAGE THREE"
"overflow|2|1|LINE66"
"overflow|2|2|LINE67"
"unended|1|1|NO FORM FEED AT THE END"
"leading_ff|2|2|AFTER A FORM FEED AT THE TOP"
"overprint|1|1|XYCDEF"
)

# Runs vlpt on a stream; the command writes the bytes to the printer vlpt provides.
make_pdf() {
    local name=$1
    [[ -f $tmp/$name.pdf ]] && return
    stream "$name" >"$tmp/$name.bytes"
    "$BIN_DIR/vlpt" -o "$tmp/$name.prn" --pdf "$tmp/$name.pdf" -- \
        bash -c 'cat "$1" >"$ACCTSTMT_LPT1"' vlpt-test "$tmp/$name.bytes" </dev/null >/dev/null ||
        fail "$name: vlpt failed"
    cmp -s "$tmp/$name.bytes" "$tmp/$name.prn" || fail "$name: the capture is not the bytes sent"
    [[ -s $tmp/$name.pdf ]] || fail "$name: no PDF written"
}

for case in "${cases[@]}"; do
    IFS='|' read -r name pages page text <<<"$case"
    make_pdf "$name"
    info=$(pdfinfo "$tmp/$name.pdf")
    got_pages=$(awk '/^Pages:/ { print $2 }' <<<"$info")
    [[ $got_pages == "$pages" ]] || fail "$name: $got_pages pages, $pages expected"
    [[ $info == *"Page size:"*"612 x 792 pts"* ]] || fail "$name: not US letter: $info"
    pdftotext -layout -f "$page" -l "$page" "$tmp/$name.pdf" "$tmp/page.txt"
    grep -qF -- "$text" "$tmp/page.txt" || { cat "$tmp/page.txt" >&2; fail "$name: page $page lacks '$text'"; }
    # The text is on that page only.
    for ((p = 1; p <= pages; p++)); do
        (( p == page )) && continue
        pdftotext -layout -f "$p" -l "$p" "$tmp/$name.pdf" "$tmp/other.txt"
        ! grep -qF -- "$text" "$tmp/other.txt" || fail "$name: '$text' also on page $p"
    done
done

# Bytes from 128 up are drawn as the printer's character set (code page 437) has them. The
# last one, a no-break space, is left out: it reads back as a blank.
high=$tmp/high.bytes
for row in 8 10 12 14; do
    # shellcheck disable=SC2059  # each byte is made by its own escape
    for ((b = row * 16; b < row * 16 + 32 && b < 255; b++)); do printf "\\x$(printf %02x "$b")"; done
    printf '\r\n'
done >"$high"
"$BIN_DIR/vlpt" -o "$tmp/high.prn" --pdf "$tmp/high.pdf" -- \
    bash -c 'cat "$1" >"$ACCTSTMT_LPT1"' vlpt-test "$high" </dev/null >/dev/null || fail "high: vlpt failed"
expected=$(tr -d '\r' <"$high" | iconv -f CP437 -t UTF-8)
got=$(pdftotext -raw "$tmp/high.pdf" - | tr -d '\f' | sed '/^$/d')
[[ $got == "$expected" ]] || { diff <(echo "$expected") <(echo "$got") >&2; fail "high bytes differ"; }

# The pitch: 10 characters and 6 lines per inch (7.2 and 12 points). Words at known columns
# and lines, with their boxes as pdftotext reports them.
{
    printf 'A1\r\n\r\n'
    printf '%10sA2%28sA3\r\n' '' ''
    for i in $(seq 1 60); do printf '\r\n'; done
    printf '%79sA\r\n' ''
} >"$tmp/pitch.bytes"
"$BIN_DIR/vlpt" -o "$tmp/pitch.prn" --pdf "$tmp/pitch.pdf" -- \
    bash -c 'cat "$1" >"$ACCTSTMT_LPT1"' vlpt-test "$tmp/pitch.bytes" </dev/null >/dev/null ||
    fail "pitch: vlpt failed"
pdftotext -bbox "$tmp/pitch.pdf" "$tmp/pitch.html"
# word xMin yMin, one a line
sed -n 's/.*<word xMin="\(-\{0,1\}[0-9.]*\)" yMin="\(-\{0,1\}[0-9.]*\)".*>\(.*\)<\/word>.*/\3 \1 \2/p' \
    "$tmp/pitch.html" >"$tmp/boxes"
awk '
    { x[$1] = $2; y[$1] = $3 }
    function near(a, b) { return (a - b < 0.5 && b - a < 0.5) }
    END {
        # A1 at column 0, line 0; A2 at column 10, line 2; A3 at column 40, line 2;
        # A at column 79, line 63.
        if (!near(x["A2"] - x["A1"], 72)) { print "10 columns are " x["A2"] - x["A1"] " pt"; exit 1 }
        if (!near(x["A3"] - x["A2"], 216)) { print "30 columns are " x["A3"] - x["A2"] " pt"; exit 1 }
        if (!near(y["A2"] - y["A1"], 24)) { print "2 lines are " y["A2"] - y["A1"] " pt"; exit 1 }
        if (!near(y["A"] - y["A2"], 732)) { print "61 lines are " y["A"] - y["A2"] " pt"; exit 1 }
        if (!near(x["A"] - x["A1"], 568.8)) { print "79 columns are " x["A"] - x["A1"] " pt"; exit 1 }
        # 80 columns centred on 8.5 inches; the 66th line still on the page.
        if (x["A1"] < 17 || x["A1"] > 20) { print "left margin " x["A1"]; exit 1 }
        if (y["A"] > 792 - 12) { print "line 64 starts at " y["A"]; exit 1 }
    }' "$tmp/boxes" || { cat "$tmp/boxes" >&2; fail "pitch"; }

# A PDF that cannot be written is reported, and the capture is still made.
if "$BIN_DIR/vlpt" -o "$tmp/nopdf.prn" --pdf "$tmp/no/such/dir/x.pdf" -- \
    bash -c 'printf "X\r\n" >"$ACCTSTMT_LPT1"' </dev/null >/dev/null 2>"$tmp/err"; then
    fail "an unwritable PDF was not reported"
fi
[[ -s $tmp/err ]] || fail "no message for an unwritable PDF"
[[ $(cat "$tmp/nopdf.prn") == $'X\r' ]] || fail "capture lost when the PDF failed"
echo "vlpt pdf: ok"
