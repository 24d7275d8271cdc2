#!/usr/bin/env bash
# The printed statement of the real program under the virtual printer, byte for byte: one
# statement, two runs in a row for different customers, and an amount that cannot be stored
# (the pass stops, the question comes, no totals and no form feed).
set -euo pipefail

# shellcheck source=lib/common.sh
source "${SOURCE_DIR:?SOURCE_DIR must name the source tree}/tests/e2e/lib/common.sh"

# --- The statement as the layout tables give it --------------------------------------------

heading() {  # DATE
    for _ in 1 2 3 4; do printf '%39s\r\n' ''; done
    printf '\r\n\r\n\r\n\r\n\r\n'
    printf 'Today is %s%23s       *** STATEMENT OF ACCOUNT ***\r\n\r\n' "$1" ''
}

address_block() {  # FIRST LAST ADDRESS1 ADDRESS2 TAIL
    printf '%7sSTATEMENT OF:\r\n\r\n' ''
    printf '%7s%-18.18s%-18.18s\r\n' '' "$1" "$2"
    printf '%7s%-30.30s\r\n' '' "$3"
    printf '%7s%-30.30s%-10.10s\r\n' '' "$4" "$5"
    printf '\r\n\r\n%s\r\n\r\n' "$RULE"
}

# QTY_TEXT DESCRIPTION NET_TEXT REFERENCE, the number texts as printed. The zone separator
# after the net amount reaches column 56 when it stands at 55 or before; from 56 on it ends
# the line.
printer_line() {
    local at=$((4 + ${#1} + 11 + 18 + 9 + ${#3}))
    printf 'QTY %s    DESC = %-18.18sAMOUNT   %s' "$1" "$2" "$3"
    if ((at <= 55)); then printf '%*s' $((56 - at)) ''; else printf '\r\n'; fi
    printf '%10s%-10.10s\r\n' '' "$4"
}

totals_block() {  # PURCHASES TAXES DELIVERY PAYMENTS BALANCE [TAG]
    printf '\r\n'
    printf 'TOTAL PURCHASES = $%9s\r\n' "$1"
    printf 'TOTAL TAXES     = $%9s\r\n' "$2"
    printf 'DELIVERY CHRGS  = $%9s\r\n' "$3"
    printf 'TOTAL PAYMENTS  = $%9s\r\n' "$4"
    printf '\r\n\r\n%s\r\n\r\n\r\n\r\n' "$RULE"
    printf 'BALANCE ** DUE ** TO DATE = $%9s\r\n' "$5"
    printf '%28s==========\r\n' ''
    if [[ -n ${6:-} ]]; then printf '\r\n\r\n\r\n%s\r\n' "$6"; fi
}

form_feed_line() { printf '\f\r\n'; }

john_statement() {  # DATE [TAG]
    heading "$1"
    address_block JOHN SMITH "12 HIGH STREET" SPRINGFIELD "IL 62701"
    printer_line " 2 " WIDGET "  12.50" A1001
    totals_block 12.50 1.25 1.50 0.00 15.25 "${2:-}"
    form_feed_line
}

jane_statement() {  # DATE: her two purchases around John's
    heading "$1"
    address_block JANE DOE "3 LOW ROAD" SHELBYVILLE "IL 62565"
    printer_line " 7 " GADGET "  90.00" B2002
    printer_line " 7 " GADGET "  90.00" B2002
    totals_block 180.00 18.00 0.00 20.00 178.00
    form_feed_line
}

# --- Running the program --------------------------------------------------------------------

# A fresh directory with the data files and a menu program that leaves a mark.
setup() {  # CASE, then the master.DAT records on standard input
    dir="$work/$1"
    mkdir -p "$dir"
    {
        customer_record DOE JANE "3 LOW ROAD" SHELBYVILLE "IL 62565"
        customer_record SMITH JOHN "12 HIGH STREET" SPRINGFIELD "IL 62701"
    } >"$dir/names.dat"
    cat >"$dir/master.DAT"
    printf '#!/bin/sh\necho menu-started >menu.mark\n' >"$dir/INVOICE.exe"
    chmod +x "$dir/INVOICE.exe"
}

# Keys on standard input, no controlling terminal: the console runs headless.
run_program() {  # KEYS
    (cd "$dir" && printf '%b' "$1" |
        setsid -w "$BIN_DIR/vlpt" -o printed.prn -- "$BIN_DIR/acctstmt" >stdout.txt 2>stderr.txt)
}

# Compares the printer bytes with what the builder gives for the date of the run (the date
# is taken again if the run crossed midnight).
check_printed() {  # BUILDER ARGS... (the builder gets the date first)
    local builder=$1
    shift
    local d
    for d in "$date_before" "$(date +%m-%d-%Y)"; do
        "$builder" "$d" "$@" >"$dir/expected.prn"
        if cmp -s "$dir/expected.prn" "$dir/printed.prn"; then return 0; fi
    done
    fail "printer bytes differ"
    cmp "$dir/expected.prn" "$dir/printed.prn" >&2 || true
    diff <(od -c "$dir/expected.prn") <(od -c "$dir/printed.prn") | head -20 >&2 || true
}

check_ended_at_menu() {
    local status=$1
    [[ $status == 0 ]] || fail "exit status $status"
    [[ -f $dir/menu.mark ]] || fail "the menu program was not started"
    if grep -q ' in line No line number in module ' "$dir/stdout.txt"; then
        fail "a failure report: $(cat "$dir/stdout.txt")"
    fi
}

widget=$(transaction_record JOHN SMITH 15.25 1.25 1.50 0 2 WIDGET A1001)
gadget=$(transaction_record JANE DOE 99.00 9.00 0 10 7 GADGET B2002)

# --- Cases ----------------------------------------------------------------------------------

case=one_statement
setup $case < <(printf '%s' "$gadget$widget$gadget")
date_before=$(date +%m-%d-%Y)
status=0
run_program 'SMITH\rJOHN\r\rN' || status=$?
check_ended_at_menu $status
check_printed john_statement

case=two_runs
setup $case < <(printf '%s' "$gadget$widget$gadget")
date_before=$(date +%m-%d-%Y)
status=0
run_program 'SMITH\rJOHN\rTHANK YOU\rYDOE\rJANE\r\rN' || status=$?
check_ended_at_menu $status
two_statements() {
    john_statement "$1" "THANK YOU"
    jane_statement "$1"
}
check_printed two_statements

case=amount_overflow
setup $case < <(printf '%s' "$widget" "$(transaction_record JOHN SMITH 1E39 0 0 0 1 BOLT A1002)" "$widget")
date_before=$(date +%m-%d-%Y)
status=0
# The question comes after the failure: "N" leaves for the menu program.
run_program 'SMITH\rJOHN\r\rN' || status=$?
check_ended_at_menu $status
stopped_statement() {
    heading "$1"
    address_block JOHN SMITH "12 HIGH STREET" SPRINGFIELD "IL 62701"
    printer_line " 2 " WIDGET "  12.50" A1001
}
check_printed stopped_statement

finish
