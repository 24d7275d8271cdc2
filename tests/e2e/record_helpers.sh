#!/usr/bin/env bash
# The record helpers the other end-to-end scripts build their data files with: record lengths,
# field offsets, values cut to their fields.
set -euo pipefail
: "${SOURCE_DIR:?SOURCE_DIR must name the source tree}"
# shellcheck source=lib/records.sh
source "$SOURCE_DIR/tests/e2e/lib/records.sh"

fail() { echo "record_helpers.sh: $*" >&2; exit 1; }
c=$(customer_record SMITH JOHN "1 MAIN ST" TOWN "ZIP 12345")
t=$(transaction_record JOHN SMITH 15.25 1.25 1.50 0 2 "WIDGET, BLUE" A1001)
[[ ${#c} == 133 ]] || fail "customer record is ${#c} bytes"
[[ ${#t} == 132 ]] || fail "transaction record is ${#t} bytes"
[[ ${c:18:4} == JOHN && ${c:96:9} == "ZIP 12345" ]] || fail "customer fields misplaced"
[[ ${t:18:5} == SMITH && ${t:36:10} == "     15.25" && ${t:76:5} == "    2" ]] ||
    fail "transaction amounts misplaced"
[[ ${t:81:12} == "WIDGET, BLUE" && ${t:112:5} == A1001 ]] || fail "transaction texts misplaced"
long=$(transaction_record ABCDEFGHIJKLMNOPQRSTUV X 1 2 3 4 5 D R)
[[ ${#long} == 132 && ${long:18:1} == X ]] || fail "a long value is not cut to its field"
echo "record_helpers.sh: ok"
