# shellcheck shell=bash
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
