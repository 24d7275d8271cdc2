#!/usr/bin/env bash
# acctstmt-data on files made to show every finding: amounts that stop a statement or read
# otherwise than they look, repeated and lower-case names, names no customer has, trailing
# pieces; listings read back by a CSV and a JSON parser; find; empty and missing files; the
# data files never written.
set -euo pipefail
: "${SOURCE_DIR:?SOURCE_DIR must name the source tree}"
# shellcheck source=lib/common.sh
source "$SOURCE_DIR/tests/e2e/lib/common.sh"

tool="$BIN_DIR/acctstmt-data"
data="$work/data"
mkdir "$data"
{
    customer_record SMITH JOHN "12 HIGH STREET" SPRINGFIELD "IL 62701"
    customer_record mcallister fiona "7 GLEN ROAD" "INVERNESS" "IV2 3AB"
    customer_record SMITH JOHN "A REPEATED NAME" NOWHERE ""
    customer_record " LEE" ANN "9 ELM COURT" $'M\x81NCHEN' "80331"
    printf 'PIECE'
} >"$data/names.dat"
{
    transaction_record JOHN SMITH 15.25 1.25 1.50 0 2 WIDGET A1001
    transaction_record JOHN SMITH 1E39 0 0 0 1 "TOO LARGE" A1002
    transaction_record JOHN SMITH 10 1.5% 0 0 1 "BAD MARK" A1003
    transaction_record fiona mcallister 3O.3O 0 0 0 1 "LETTER O" M1
    transaction_record JOHN SMYTH 5 0 0 5 1 "CLEARED, PAID" S1
    transaction_record ANN " LEE" N/A 0 0 0 '1,5' 'SAYS "HI"' L1
    printf 'TAIL'
} >"$data/master.DAT"
fingerprint() { (cd "$data" && sha256sum names.dat master.DAT && stat -c '%n %s %Y' names.dat master.DAT); }
before=$(fingerprint)

case="check"
status=0
(cd "$data" && "$tool" check >"$work/check.out" 2>"$work/check.err") || status=$?
[[ $status == 1 ]] || fail "status $status, want 1"
expected=$(cat <<'END'
names.dat:2: warning: last name "mcallister" has lower-case letters; typed names must match exactly
names.dat:2: warning: first name "fiona" has lower-case letters; typed names must match exactly
names.dat:3: warning: SMITH JOHN repeats names.dat:1; the lookup never finds it
names.dat:4: warning: last name " LEE" begins with a blank
names.dat: trailing 5 bytes are not a record
master.DAT:2: gross "1E39": Overflow
master.DAT:3: tax "1.5%": Type mismatch
master.DAT:4: warning: gross "3O.3O" reads as 3
master.DAT:5: warning: SMYTH JOHN matches no customer exactly
master.DAT:6: warning: gross "N/A" reads as 0
master.DAT:6: warning: quantity "1,5" reads as 1
master.DAT: trailing 4 bytes are not a record
acctstmt-data: 4 customers, 6 transactions: 4 errors, 8 warnings
END
)
[[ $(cat "$work/check.out") == "$expected" ]] || fail "check said:
$(diff <(printf '%s\n' "$expected") "$work/check.out")"
[[ ! -s $work/check.err ]] || fail "check wrote to standard error: $(cat "$work/check.err")"

case="check with warnings only"
clean="$work/clean"
mkdir "$clean"
head -c $((2 * 133)) "$data/names.dat" >"$clean/names.dat"
head -c 132 "$data/master.DAT" >"$clean/master.DAT"
status=0
(cd "$clean" && "$tool" check >"$work/clean.out") || status=$?
[[ $status == 0 ]] || fail "status $status with warnings only"
grep -qx 'acctstmt-data: 2 customers, 1 transaction: 0 errors, 2 warnings' "$work/clean.out" ||
    fail "$(cat "$work/clean.out")"

case="list, read back"
"$tool" --dir "$data" list customers --format csv >"$work/customers.csv"
"$tool" list transactions --dir "$data" >"$work/transactions.csv"  # CSV when not a terminal
"$tool" --dir "$data" list transactions --format json >"$work/transactions.json"
python3 - "$work" <<'PY' || fail "the listings do not read back"
import csv, json, sys
work = sys.argv[1]
def rows(name):
    with open(f"{work}/{name}", newline="", encoding="utf-8") as f:
        return list(csv.DictReader(f))
customers = rows("customers.csv")
assert [c["record"] for c in customers] == ["1", "2", "3", "4"], customers
assert list(customers[0]) == ["record", "last_name", "first_name", "address_1", "address_2", "address_tail"]
assert customers[1]["last_name"] == "mcallister" and customers[1]["address_tail"] == "IV2 3AB"
assert customers[3]["last_name"] == " LEE" and customers[3]["address_2"] == "M\u00fcNCHEN", customers[3]
t = rows("transactions.csv")
assert list(t[0]) == ["record", "first_name", "last_name", "gross", "tax", "delivery", "payment",
                      "quantity", "description", "reference", "settled", "problem"], list(t[0])
assert len(t) == 6, len(t)
assert (t[0]["gross"], t[0]["tax"], t[0]["delivery"], t[0]["quantity"]) == ("15.25", "1.25", "1.5", "2")
assert t[1]["gross"] == "" and t[1]["problem"] == "gross: Overflow", t[1]
assert t[2]["tax"] == "" and t[2]["problem"] == "tax: Type mismatch", t[2]
assert t[3]["gross"] == "3" and t[3]["problem"] == ""
assert t[4]["settled"] == "yes" and t[4]["description"] == "CLEARED, PAID" and t[0]["settled"] == "no"
assert t[5]["description"] == 'SAYS "HI"' and t[5]["quantity"] == "1" and t[5]["last_name"] == " LEE"
with open(f"{work}/transactions.json", encoding="utf-8") as f:
    objects = [json.loads(line) for line in f]
assert len(objects) == 6
assert objects[0]["gross"] == 15.25 and objects[0]["settled"] is False and objects[0]["problem"] is None
assert objects[1]["gross"] is None and objects[1]["problem"] == "gross: Overflow"
assert objects[4]["settled"] is True and objects[5]["description"] == 'SAYS "HI"'
PY
"$tool" --dir "$data" list customers --format table | head -n 1 | grep -q '^ *record  last_name' ||
    fail "the table has no header"

case="find"
status=0
"$tool" --dir "$data" find MCALLISTER FIONA >"$work/find.out" || status=$?
[[ $status == 1 ]] || fail "status $status for a customer who is not found"
grep -qx 'names.dat:2: mcallister fiona' "$work/find.out" || fail "no hint of the letter case: $(cat "$work/find.out")"
"$tool" --dir "$data" find SMI JO >"$work/find2.out" || fail "status $?"
grep -qx 'names.dat:1: SMITH JOHN (the statement is addressed to this customer)' "$work/find2.out" ||
    fail "$(cat "$work/find2.out")"
grep -qx 'names.dat:3: SMITH JOHN' "$work/find2.out" || fail "the repeat is not shown"
grep -qx 'master.DAT: 3 transactions picked: 3 listed, 0 settled' "$work/find2.out" ||
    fail "$(cat "$work/find2.out")"

case="empty and missing files"
empty="$work/empty"
mkdir "$empty"
: >"$empty/names.dat"
: >"$empty/master.DAT"
(cd "$empty" && "$tool" check) | grep -qx 'acctstmt-data: 0 customers, 0 transactions: 0 errors, 0 warnings' ||
    fail "empty files"
none="$work/none"
mkdir "$none"
for command in check "list customers" "find A B"; do
    status=0
    # shellcheck disable=SC2086  # the command is its words
    (cd "$none" && "$tool" $command >/dev/null 2>"$work/none.err") || status=$?
    [[ $status == 2 ]] || fail "$command: status $status without files"
    grep -qx 'acctstmt-data: names.dat: no such file' "$work/none.err" || fail "$(cat "$work/none.err")"
done
[[ -z $(ls -A "$none") ]] || fail "a missing data file was created"

case="usage errors"
for args in "" "bogus" "list" "list orders" "check extra" "find" "--format csv check" \
    "list customers --format xml" "--nope check" "--dir"; do
    status=0
    # shellcheck disable=SC2086
    out=$("$tool" $args 2>&1 >/dev/null) || status=$?
    [[ $status == 2 ]] || fail "'$args': status $status"
    [[ $(printf '%s\n' "$out" | wc -l) == 2 && $out == *"Try 'acctstmt-data --help'."* ]] || fail "'$args': $out"
done
"$tool" --help | grep -q 'find LAST \[FIRST\]' || fail "--help"
"$tool" --version | grep -qE '^acctstmt-data [0-9]+\.[0-9]+\.[0-9]+$' || fail "--version"

case="data files"
[[ $(fingerprint) == "$before" ]] || fail "the data files were written"

finish
