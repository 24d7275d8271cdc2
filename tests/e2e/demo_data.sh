#!/usr/bin/env bash
# The demo data is made by tools/make_demo_data.sh: the script must reproduce the committed
# files byte for byte, and the data must still show what the demo is meant to show.
set -euo pipefail
SOURCE_DIR=${SOURCE_DIR:?SOURCE_DIR must name the source tree}
export LC_ALL=C

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

fail() { echo "FAIL: $*" >&2; exit 1; }

bash "$SOURCE_DIR/tools/make_demo_data.sh" "$tmp/out" >/dev/null
for f in names.dat master.DAT; do
    cmp "$tmp/out/$f" "$SOURCE_DIR/examples/$f" ||
        fail "$f differs from what tools/make_demo_data.sh makes; run it and commit the result"
done
# A second run into the same place gives the same bytes (nothing depends on the clock or on
# what was there before).
bash "$SOURCE_DIR/tools/make_demo_data.sh" "$tmp/out" >/dev/null
cmp "$tmp/out/master.DAT" "$SOURCE_DIR/examples/master.DAT" || fail "second run differs"
[[ -z $(find "$tmp/out" -name '.*' -type f) ]] || fail "temporary files left behind"

names=$SOURCE_DIR/examples/names.dat
master=$SOURCE_DIR/examples/master.DAT
names_size=$(stat -c %s "$names")
master_size=$(stat -c %s "$master")
(( names_size % 133 == 0 && names_size > 0 )) || fail "names.dat is $names_size bytes"
(( master_size % 132 == 0 && master_size > 0 )) || fail "master.DAT is $master_size bytes"
[[ $(tr -d '\040-\176' <"$names" | wc -c) == 0 ]] || fail "names.dat holds non-text bytes"
[[ $(tr -d '\040-\176' <"$master" | wc -c) == 0 ]] || fail "master.DAT holds non-text bytes"

# One line per record, fields cut at the record layouts' offsets.
fold -w133 "$names" | awk '{ print substr($0, 1, 18) "|" substr($0, 19, 18) }' >"$tmp/customers"
fold -w132 "$master" | awk '{
    print substr($0, 19, 18) "|" substr($0, 1, 18) "|" substr($0, 37, 10) "|" \
          substr($0, 47, 10) "|" substr($0, 57, 10) "|" substr($0, 67, 10) "|" \
          substr($0, 77, 5) "|" substr($0, 82, 30)
}' >"$tmp/transactions"

# Every amount is a right-aligned decimal text of 10 characters, the quantity a whole number.
awk -F'|' '{
    for (i = 3; i <= 6; i++) if ($i !~ /^ *-?[0-9]+\.[0-9][0-9]$/) { print "amount: " $0; exit 1 }
    if ($7 !~ /^ *[0-9]+$/) { print "quantity: " $0; exit 1 }
}' "$tmp/transactions" || fail "badly formed numeric field"

# Every transaction belongs to a customer of names.dat (last|first in both).
cut -d'|' -f1,2 "$tmp/transactions" | sort -u >"$tmp/with_transactions"
sort -u "$tmp/customers" >"$tmp/all_customers"
[[ -z $(comm -23 "$tmp/with_transactions" "$tmp/all_customers") ]] ||
    fail "transactions of a customer missing from names.dat"

customers=$(wc -l <"$tmp/customers")
transactions=$(wc -l <"$tmp/transactions")
(( customers >= 20 && customers <= 30 )) || fail "$customers customers"
(( transactions >= 200 )) || fail "only $transactions transactions"

# A customer without transactions.
[[ -n $(comm -13 "$tmp/with_transactions" "$tmp/all_customers") ]] ||
    fail "no customer without transactions"
# A customer with more open transactions than fit on one page (35).
most_open=$(awk -F'|' 'substr($8, 1, 7) != "CLEARED" { n[$1 "|" $2]++ }
    END { m = 0; for (k in n) if (n[k] > m) m = n[k]; print m }' "$tmp/transactions")
(( most_open > 35 )) || fail "no customer with more than 35 open transactions ($most_open)"
# Settled transactions, a refund, purchases with tax and with delivery charges.
grep -q '|CLEARED' "$tmp/transactions" || fail "no settled transaction"
awk -F'|' '$6 ~ /-/ { found = 1 } END { exit !found }' "$tmp/transactions" ||
    fail "no negative payment"
awk -F'|' '$4 + 0 > 0 && $5 + 0 > 0 { found = 1 } END { exit !found }' "$tmp/transactions" ||
    fail "no purchase with both tax and delivery charge"
# A customer stored in lower case, and two last names where one is a prefix of the other.
grep -q '^[a-z]' "$tmp/customers" || fail "no customer stored in lower case"
cut -d'|' -f1 "$tmp/customers" | sed 's/ *$//' | sort -u >"$tmp/last_names"
prefix_pair=$(awk '{ n[NR] = $0 } END {
    for (i = 1; i <= NR; i++) for (j = 1; j <= NR; j++)
        if (i != j && index(n[j], n[i]) == 1) { print n[i] " " n[j]; exit }
}' "$tmp/last_names")
[[ -n $prefix_pair ]] || fail "no two last names sharing a prefix"

echo "demo data: $customers customers, $transactions transactions, most open $most_open," \
    "prefix pair $prefix_pair"
