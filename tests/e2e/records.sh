# Fixed-width records of the two data files, for end-to-end tests. Source this file.
# Each function writes one record to standard output, without a line end; append them to a
# file to build names.dat (133-byte records) or master.DAT (132-byte records).

# customer_record LAST FIRST ADDRESS1 ADDRESS2 TAIL
customer_record() {
    printf '%-18.18s%-18.18s%-30.30s%-30.30s%-10.10s%-12s%-1s%-10s%-4s' \
        "$1" "$2" "$3" "$4" "$5" "" "" "" ""
}

# transaction_record FIRST LAST GROSS TAX DELIVERY PAYMENT QUANTITY DESCRIPTION REFERENCE
# The amounts are numeric texts, right-aligned in their 10-character fields.
transaction_record() {
    printf '%-18.18s%-18.18s%10.10s%10.10s%10.10s%10.10s%5.5s%-30.30s%-1s%-10.10s%-10s' \
        "$1" "$2" "$3" "$4" "$5" "$6" "$7" "$8" "" "$9" ""
}

# Self-check when run directly: record lengths and a few field offsets.
if [[ "${BASH_SOURCE[0]}" == "$0" ]]; then
    fail() { echo "records.sh: $*" >&2; exit 1; }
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
    echo "records.sh: ok"
fi
