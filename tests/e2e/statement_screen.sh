#!/usr/bin/env bash
# The screen listing of the statement pass in a real 80x25 terminal: the rule line on row 8,
# one line per listed transaction from row 9 in the columns of the screen line, the listing
# scrolling once it passes row 24, and the print-another question written over row 23.
set -euo pipefail
: "${SOURCE_DIR:?SOURCE_DIR must name the source tree}"
# shellcheck source=lib/common.sh
source "$SOURCE_DIR/tests/e2e/lib/common.sh"

# JOHN SMITH: 20 listed purchases with references REF0000001..REF0000020, each 1.00; a settled
# one and other customers' records in between, which are not listed.
# ANN LEE: three listed purchases.
{
    customer_record SMITH JOHN "12 HIGH STREET" SPRINGFIELD "IL 62701"
    customer_record LEE ANN "9 ELM COURT" OGDENVILLE "IL 62999"
} >"$TT_DIR/names.dat"
{
    for i in $(seq 1 20); do
        transaction_record JOHN SMITH 1 0 0 0 1 ITEM "$(printf 'REF%07d' "$i")"
        if ((i % 7 == 0)); then
            transaction_record JOHN SMITH 5 0 0 5 1 "CLEARED LAST MONTH" "OLD$i"
            transaction_record JANE DOE 99 9 0 10 7 GADGET "B$i"
        fi
    done
    transaction_record ANN LEE 12.5 0 0 0 3 "BRASS HINGE" H-1
    transaction_record ANN LEE 1234.5 0 0 100 12345 "OAK PLANK, 2 M" H-2
    transaction_record ANN LEE -3.5 0 0 0 -2 "RETURNED HINGE" H-3
} >"$TT_DIR/master.DAT"
printf '#!/bin/sh\necho menu-started >menu.mark\n' >"$TT_DIR/INVOICE.exe"
chmod +x "$TT_DIR/INVOICE.exe"

# The screen line as the layout table places it (amounts that fit their masks):
# QUANTITY_TEXT DESCRIPTION NET TAX PAYMENT REFERENCE.
screen_line() {
    printf '%s%*s%-18.18s%s   %s   %s    %-10.10s' "$1" $((14 - ${#1})) '' "$2" "$3" "$4" "$5" "$6"
}


tt_start "$BIN_DIR/vlpt" -o "$TT_DIR/printed.prn" -- "$BIN_DIR/acctstmt"


# --- 20 lines: rows 9 to 24 hold 16 of them; five scrolls move the rule line to row 3 -------
tt_statement SMITH JOHN
check tt_expect_at 3 1 "$RULE"
for i in $(seq 1 20); do
    row=$((3 + i))
    line=$(screen_line " 1 " ITEM "   1.00" "    0.00" "     0.00" "$(printf 'REF%07d' "$i")")
    if ((row == 23)); then
        # The question covers columns 51-72 of the last line; the rest of it stays.
        check tt_expect_at 23 1 "${line:0:50}"
        check tt_expect_at 23 51 "PRINT ANOTHER Y/N ----"
        check tt_expect_at 23 73 "${line:72:4}"
    else
        check tt_expect_at "$row" 1 "$line"
    fi
done
check tt_expect_at 24 1 "$(printf '%80s' '')"
tt_send Y

# --- 3 lines below the rule line on row 8; the wide quantity moves nothing on the screen -----
tt_statement LEE ANN
check tt_expect_at 8 1 "$RULE"
check tt_expect_at 9 1 "$(screen_line " 3 " "BRASS HINGE" "  12.50" "    0.00" "     0.00" H-1)"
check tt_expect_at 10 1 "$(screen_line " 12345 " "OAK PLANK, 2 M" "1234.50" "    0.00" "   100.00" H-2)"
check tt_expect_at 11 1 "$(screen_line "-2 " "RETURNED HINGE" "  -3.50" "    0.00" "     0.00" H-3)"
# Positions of the first line, as the table numbers them.
check tt_expect_at 9 15 "BRASS HINGE"
check tt_expect_at 9 33 "  12.50"
check tt_expect_at 9 43 "    0.00"
check tt_expect_at 9 54 "     0.00"
check tt_expect_at 9 67 "H-1"
for row in 12 13 14 15 16 17 18 19 20 21 22 24; do
    check tt_expect_at "$row" 1 "$(printf '%80s' '')"
done
check tt_expect_at 23 51 "PRINT ANOTHER Y/N ----"
tt_send N

status=$(tt_wait_exit)
[[ $status == 0 ]] || fail "exit status $status"
tt_wait_until test -f "$TT_DIR/menu.mark" || fail "the menu program did not start"
# Two statements reached the printer, each ending with its form feed line.
ff_lines=$(grep -c $'^\f\r$' "$TT_DIR/printed.prn" || true)
[[ $ff_lines == 2 ]] || fail "$ff_lines form feed lines, want 2"

finish
