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
master.DAT:2: SMITH JOHN: gross "1E39": Overflow (the statement stops here)
master.DAT:3: SMITH JOHN: tax "1.5%": Type mismatch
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
                      "quantity", "description", "reference", "settled", "problem", "net",
                      "customer"], list(t[0])
assert (t[0]["net"], t[0]["customer"]) == ("12.5", "1") and t[1]["net"] == "", t[0]
assert t[4]["customer"] == "" and t[5]["customer"] == "4", (t[4], t[5])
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
for name in customers.csv transactions.csv; do
    ! grep -q $'\r' "$work/$name" || fail "$name has CR LF line ends"
done
"$tool" --dir "$data" list customers --format table | head -n 1 | grep -q '^ *record  last_name' ||
    fail "the table has no header"

case="find"
status=0
"$tool" --dir "$data" find MCALLISTER FIONA >"$work/find.out" || status=$?
[[ $status == 1 ]] || fail "status $status for a customer who is not found"
grep -qx 'names.dat:2: mcallister fiona' "$work/find.out" || fail "no hint of the letter case: $(cat "$work/find.out")"
status=0
"$tool" --dir "$data" find SMI JO >"$work/find2.out" || status=$?
[[ $status == 1 ]] || fail "status $status for a statement that stops"
grep -qx 'names.dat:1: SMITH JOHN (the statement is addressed to this customer)' "$work/find2.out" ||
    fail "$(cat "$work/find2.out")"
grep -qx 'names.dat:3: SMITH JOHN' "$work/find2.out" || fail "the repeat is not shown"
grep -qx 'master.DAT:2: SMITH JOHN: gross "1E39": Overflow (the statement stops here)' "$work/find2.out" ||
    fail "$(cat "$work/find2.out")"

case="statements that stop"
# Each case: master.DAT for SMITH JOHN, the record and the line where its statement stops.
stops="$work/stops"
mkdir "$stops"
customer_record SMITH JOHN "12 HIGH STREET" SPRINGFIELD "IL 62701" >"$stops/names.dat"
while IFS='|' read -r label records line; do
    case="statements that stop: $label"
    : >"$stops/master.DAT"
    for r in $records; do
        IFS=, read -r first last gross tax payment <<<"$r"
        transaction_record "$first" "$last" "$gross" "$tax" 0 "$payment" 1 ITEM R >>"$stops/master.DAT"
    done
    status=0
    "$tool" --dir "$stops" check >"$work/stop.out" || status=$?
    [[ $status == 1 ]] || fail "check: status $status"
    grep -qxF "$line" "$work/stop.out" || fail "check said: $(cat "$work/stop.out")"
    if [[ $line == *"SMITH JOHN"* ]]; then
        status=0
        "$tool" --dir "$stops" find SMITH JOHN >"$work/stop.out" || status=$?
        [[ $status == 1 ]] || fail "find: status $status"
        grep -qxF "$line" "$work/stop.out" || fail "find said: $(cat "$work/stop.out")"
    fi
done <<'END'
two amounts whose sum overflows|JOHN,SMITH,3E38,0,0 JOHN,SMITH,3E38,0,0|master.DAT:2: SMITH JOHN: total purchases: Overflow (the statement stops here)
a net amount that overflows|JOHN,SMITH,5,0,0 JOHN,SMITH,3E38,-3E38,0|master.DAT:2: SMITH JOHN: net: Overflow (the statement stops here)
a balance that overflows|JOHN,SMITH,3E38,0,-3E38|master.DAT:1: SMITH JOHN: balance due: Overflow (the statement stops here)
a field that cannot be stored|JOHN,SMITH,1,1E39,0|master.DAT:1: SMITH JOHN: tax "1E39": Overflow (the statement stops here)
names that no customer has|ANN,JONES,3E38,0,0 ANN,JONES,3E38,0,0|master.DAT:2: JONES ANN: total purchases: Overflow (the statement stops here)
END

case="find against the console"
# The console's own statement for typed names: its totals are find's, and where it stops it
# prints no totals.
console="$work/console"
mkdir "$console"
{
    customer_record SMITHSON JOHNNY "1 LONG LANE" LEEDS ""
    customer_record SMITH JOHN "12 HIGH STREET" SPRINGFIELD "IL 62701"
    customer_record $'M\x9aLLER' $'J\x9aRGEN' "5 BERGWEG" BERN "3000"
} >"$console/names.dat"
{
    transaction_record JOHNNY SMITHSON 100 10 5 20 1 "LAMP" R1
    transaction_record JOHN SMITH 15.25 1.25 1.50 0 2 WIDGET R2
    transaction_record $'J\x9aRGEN' $'M\x9aLLER' 12.50 1 0 2 1 "UHR" R3
    transaction_record JOHN SMITH 7 0 0 0 1 "CLEARED GADGET" R4
} >"$console/master.DAT"
printf '#!/bin/sh\n' >"$console/INVOICE.exe"
chmod +x "$console/INVOICE.exe"
console_totals() {  # KEYS: the totals the console prints
    rm -f "$console/printed.prn"
    (cd "$console" && printf '%b' "$1" |
        setsid -w "$BIN_DIR/vlpt" -o printed.prn -- "$BIN_DIR/acctstmt" >/dev/null 2>&1) || true
    tr -d '\r' <"$console/printed.prn" | grep -E '^(TOTAL|DELIVERY|BALANCE)' || true
}
while IFS='|' read -r last first keys; do
    case="find against the console: $last $first"
    "$tool" --dir "$console" find "$last" "$first" >"$work/find.out" || fail "find: status $?"
    want=$(console_totals "$keys")
    [[ -n $want ]] || fail "the console printed no totals"
    got=$(grep -E '^(TOTAL|DELIVERY|BALANCE)' "$work/find.out")
    [[ $got == "$want" ]] || fail "find says
$got
the console printed
$want"
done <<'END'
SMITH|JOHN|SMITH\rJOHN\r\rN
SMITHSON|JOHNNY|SMITHSON\rJOHNNY\r\rN
SM|JO|SM\rJO\r\rN
MÜLLER|JÜRGEN|M\x9aLLER\rJ\x9aRGEN\r\rN
MÜ|JÜ|M\x9a\rJ\x9a\r\rN
END
case="find against the console: SMITH JOHN"
"$tool" --dir "$console" find SM JO >"$work/find.out"
grep -qx 'names.dat:1: SMITHSON JOHNNY (the statement is addressed to this customer)' "$work/find.out" ||
    fail "$(cat "$work/find.out")"
grep -qx 'master.DAT: 3 transactions picked: 2 listed, 1 settled' "$work/find.out" ||
    fail "$(cat "$work/find.out")"

case="find: names the console refuses"
while IFS='|' read -r last first reason; do
    status=0
    "$tool" --dir "$console" find "$last" "$first" >"$work/find.out" 2>"$work/find.err" || status=$?
    [[ $status == 2 ]] || fail "$last $first: status $status"
    grep -qF "$reason" "$work/find.err" || fail "$last $first: $(cat "$work/find.err")"
    [[ ! -s $work/find.out ]] || fail "$last $first: $(cat "$work/find.out")"
done <<'END'
S|JOHN|acctstmt-data: last name "S": acctstmt asks again for a name shorter than 2 characters
SMITH|X|acctstmt-data: first name "X": "X" at a name prompt returns to the menu instead of looking up
SM€TH|JOHN|acctstmt-data: last name "SM€TH": "€" cannot be typed at acctstmt's prompt
END

case="hidden bytes, NUL padding, customers never reached"
hidden="$work/hidden"
mkdir "$hidden"
PYTHONDONTWRITEBYTECODE=1 PYTHONPATH="$SOURCE_DIR/tests/e2e/lib" python3 - "$hidden" <<'PY'
import sys
from records import customer, transaction
d = sys.argv[1]
with open(f"{d}/names.dat", "wb") as out:
    out.write(customer(b"SMITHSON", b"JOHN"))
    out.write(customer(b"SMITH\0\0\0\0", b"JOHN"))      # typed "SMITH": SMITHSON comes first
    out.write(customer(b"MILLER\0\0\0", b"ANN"))        # reached: no earlier record begins so
    out.write(customer(b"\0\0", b"ANN"))                 # nothing of it can be typed
with open(f"{d}/master.DAT", "wb") as out:
    out.write(transaction(b"ANN", b"MILLER", b"5"))      # blanks where the customer has NULs
    out.write(transaction(b"ANN", b"MILLER\0\0\0\0", b"5\0\0 7"))
PY
"$tool" --dir "$hidden" check >"$work/hidden.out" || true
expected=$(cat <<'END'
names.dat:4: warning: ␀␀ ANN: acctstmt never reaches it: its last name begins with "␀", which no key types
names.dat:2: warning: acctstmt never reaches it: typed as far as they can be, "SMITH" "JOHN              " find names.dat:1 first
master.DAT:1: warning: MILLER ANN matches MILLER␀␀␀ ANN (names.dat:3) but for NUL padding
master.DAT:2: warning: gross "5␀␀ 7" reads as 5
master.DAT:2: warning: MILLER␀␀␀␀ ANN matches MILLER␀␀␀ ANN (names.dat:3) but for NUL padding
acctstmt-data: 4 customers, 2 transactions: 0 errors, 5 warnings
END
)
[[ $(cat "$work/hidden.out") == "$expected" ]] || fail "check said:
$(diff <(printf '%s\n' "$expected") "$work/hidden.out")"
"$tool" --dir "$hidden" list customers --format table | grep -q '^     2  SMITH␀␀␀␀ ' ||
    fail "the table hides the NUL bytes"
"$tool" --dir "$hidden" list customers --format json | python3 -c '
import json, sys
rows = [json.loads(line) for line in sys.stdin]
assert rows[1]["last_name"] == "SMITH\0\0\0\0", rows[1]' || fail "JSON does not keep the NUL bytes"

case="typed as the console types them"
# SMITH padded with NUL bytes is typed SMITH: its statement also holds SMITHSON JOHN's, and
# check finds where it stops as find does; what check says is UTF-8 text throughout.
typed="$work/typed"
mkdir "$typed"
PYTHONDONTWRITEBYTECODE=1 PYTHONPATH="$SOURCE_DIR/tests/e2e/lib" python3 - "$typed" <<'PY'
import sys
from records import customer, transaction
d = sys.argv[1]
with open(f"{d}/names.dat", "wb") as out:
    out.write(customer(b"SMITH" + b"\0" * 13, b"JOHN"))
    out.write(customer(b"SMITHSON", b"JOHN"))
    out.write(customer(b"M\x9aLL", b"J\x9a"))
with open(f"{d}/master.DAT", "wb") as out:
    out.write(transaction(b"JOHN", b"SMITH" + b"\0" * 13, b"2E38"))
    out.write(transaction(b"JOHN", b"SMITHSON", b"2E38"))
    out.write(transaction(b"J\x9a", b"M\x9aLL", b"2E38"))
    out.write(transaction(b"J\x9aRGEN", b"M\x9aLLER", b"2E38"))
PY
status=0
"$tool" --dir "$typed" check >"$work/typed.out" || status=$?
[[ $status == 1 ]] || fail "status $status"
grep -qxF "names.dat:1: SMITH␀␀␀␀␀␀␀␀␀␀␀␀␀ JOHN: typed as SMITH / JOHN, the statement also holds the transactions of SMITHSON JOHN and stops at master.DAT:2: total purchases: Overflow" \
    "$work/typed.out" || fail "$(cat "$work/typed.out")"
grep -qxF "names.dat:3: MÜLL JÜ: typed as MÜLL / JÜ, the statement also holds the transactions of MÜLLER JÜRGEN and stops at master.DAT:4: total purchases: Overflow" \
    "$work/typed.out" || fail "$(cat "$work/typed.out")"
iconv -f UTF-8 -t UTF-8 "$work/typed.out" >/dev/null || fail "not UTF-8: $(cat -v "$work/typed.out")"
[[ $(grep -v warning: "$work/typed.out" | grep -c 'typed as') == 2 ]] || fail "grep takes it as binary"
status=0
"$tool" --dir "$typed" find SMITH JOHN >"$work/typed.out" || status=$?
[[ $status == 1 ]] || fail "find: status $status"
grep -qxF 'master.DAT:2: SMITHSON JOHN: total purchases: Overflow (the statement stops here)' \
    "$work/typed.out" || fail "find: $(cat "$work/typed.out")"

case="the terminal table"
wide="$work/wide"
mkdir "$wide"
customer_record "$(printf 'W%.0s' {1..18})" "$(printf 'F%.0s' {1..18})" "$(printf 'A%.0s' {1..30})" \
    "$(printf 'B%.0s' {1..30})" "TAIL" >"$wide/names.dat"
{
    transaction_record FRED WIDE 3E38 0 0 0 1 "$(printf 'D%.0s' {1..30})" R1
    transaction_record FRED WIDE 1E-5 0 0 12345.5 1 SMALL R2
    transaction_record FRED WIDE 12.5 0 0 0 1 ITEM R3
    transaction_record FRED WIDE 3 0 0 0 1 ITEM R4
    transaction_record FRED WIDE 1234.25 0 0 0 1 ITEM R5
} >"$wide/master.DAT"
for what in customers transactions; do
    "$tool" --dir "$wide" list "$what" --format table >"$work/table.out"
    while IFS= read -r line; do
        ((${#line} < 80)) || [[ $line == *300000000000000000000000000000000000000* ]] ||
            fail "$what: a line of ${#line} characters: $line"
    done <"$work/table.out"
    ! grep -q 'e+\|E+\|e-' "$work/table.out" || fail "$what: an amount in exponent form"
done
grep -q 'WWWWWWWWWWWWWW…' <("$tool" --dir "$wide" list customers --format table) || fail "no cut mark"
"$tool" --dir "$wide" list transactions --format table >"$work/table.out"
grep -q ' 0\.00001 ' "$work/table.out" || fail "$(cat "$work/table.out")"
[[ $(grep -o '12345\.5' "$work/table.out" | wc -l) == 1 ]] || fail "$(cat "$work/table.out")"
# The net amount's point stands in the same column in every row; a whole number ends before it.
points=$(sed -n '3,4p;6p' "$work/table.out" | awk '{ print index($0, ".") }' | sort -u)
[[ $points =~ ^[0-9]+$ && $(sed -n 5p "$work/table.out" | cut -c$((points - 1))) == 3 ]] ||
    fail "amounts not aligned on the point: $(cat "$work/table.out")"

case="file errors"
files="$work/files"
mkdir "$files"
customer_record SMITH JOHN "" "" "" >"$files/NAMES.DAT"
"$tool" --dir "$files" list customers --format csv >/dev/null ||
    fail "list customers needs master.DAT"
refused() {  # FILE REASON: check stops at once, naming the file with its directory
    local status=0
    timeout 10 "$tool" --dir "$files" check 2>"$work/files.err" >/dev/null || status=$?
    [[ $status == 2 ]] || fail "$1, $2: status $status"
    grep -qx "acctstmt-data: $files/$1: $2" "$work/files.err" || fail "$1: $(cat "$work/files.err")"
}
refused master.DAT "No such file or directory"
mkdir "$files/master.DAT"
refused master.DAT "Is a directory"
rmdir "$files/master.DAT"
mkfifo "$files/master.DAT"
refused master.DAT "not a regular file"
rm "$files/master.DAT"
: >"$files/master.DAT"
if [[ $(id -u) != 0 ]]; then
    chmod 000 "$files/NAMES.DAT"
    refused NAMES.DAT "Permission denied"
fi

case="write errors stop the listing"
big="$work/big"
mkdir "$big"
python3 - "$big" <<'PY'
import sys
record = (b"JOHN".ljust(18) + b"SMITH".ljust(18) + b"1".ljust(10) * 4 + b"1".ljust(5) + b" " * 71)
with open(f"{sys.argv[1]}/master.DAT", "wb") as out:
    out.write(record * 200000)
open(f"{sys.argv[1]}/names.dat", "wb").close()
PY
start=$SECONDS
status=0
"$tool" --dir "$big" list transactions --format csv >/dev/full 2>"$work/full.err" || status=$?
[[ $status == 2 ]] || fail "status $status writing to a full device"
grep -qx 'acctstmt-data: standard output: write error' "$work/full.err" || fail "$(cat "$work/full.err")"
((SECONDS - start < 3)) || fail "it went on writing for $((SECONDS - start)) s"
# A file-size limit is a write error said as one, not a kill halfway (SIGXFSZ, status 153).
status=0
(ulimit -f 64 && "$tool" --dir "$big" export transactions >"$work/limited.csv" 2>"$work/limited.err") || status=$?
[[ $status == 2 ]] || fail "status $status under a file-size limit"
grep -qx 'acctstmt-data: standard output: write error' "$work/limited.err" || fail "$(cat "$work/limited.err")"

case="empty and missing files"
empty="$work/empty"
mkdir "$empty"
: >"$empty/names.dat"
: >"$empty/master.DAT"
(cd "$empty" && "$tool" check) >"$work/empty.out" || fail "empty files: status $?"
[[ $(cat "$work/empty.out") == "master.DAT: warning: no transactions: every statement is empty (emptied by mistake?)
acctstmt-data: 0 customers, 0 transactions: 0 errors, 1 warning" ]] || fail "empty files: $(cat "$work/empty.out")"
# What the console does with no transaction record: nothing on the screen, a form feed printed.
head -c 131 /dev/zero >"$empty/master.DAT"
(cd "$empty" && "$tool" find AB CD) >"$work/empty.out" || true
grep -qx "master.DAT: no whole record: acctstmt shows nothing and prints no heading, address or totals, only the form feed that ends a statement" "$work/empty.out" ||
    fail "find: $(cat "$work/empty.out")"
grep -q "TOTAL" "$work/empty.out" && fail "find shows totals: $(cat "$work/empty.out")"
: >"$empty/master.DAT"
none="$work/none"
mkdir "$none"
for command in check "list customers" "find AB CD"; do
    status=0
    # shellcheck disable=SC2086  # the command is its words
    (cd "$none" && "$tool" $command >/dev/null 2>"$work/none.err") || status=$?
    [[ $status == 2 ]] || fail "$command: status $status without files"
    grep -qx 'acctstmt-data: names.dat: No such file or directory' "$work/none.err" ||
        fail "$(cat "$work/none.err")"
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
