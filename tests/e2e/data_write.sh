#!/usr/bin/env bash
# acctstmt-data writing the data files: the round trip of export and import changes nothing;
# an edit is shown, written only with --write, the old file kept as a backup, owner and mode
# kept; a second writer is refused while the first holds the lock; a writer stopped at any
# moment leaves the old file or the new one with its backup, the data file with one name; a
# refused write makes nothing; import starts from missing files.
set -euo pipefail
: "${SOURCE_DIR:?SOURCE_DIR must name the source tree}"
# shellcheck source=lib/common.sh
source "$SOURCE_DIR/tests/e2e/lib/common.sh"

tool="$BIN_DIR/acctstmt-data"
data="$work/data"
example_files "$data"

case="round trip"
for what in customers transactions; do
    for format in csv json; do
        "$tool" --dir "$data" export "$what" --format "$format" >"$work/$what.$format"
        out=$("$tool" --dir "$data" import "$what" "$work/$what.$format" --write)
        [[ $out == *"0 records changed, 0 added, 0 removed"*"nothing to write"* ]] ||
            fail "$what as $format: $out"
    done
done
cmp -s "$data/names.dat" "$SOURCE_DIR/examples/names.dat" || fail "names.dat changed"
cmp -s "$data/master.DAT" "$SOURCE_DIR/examples/master.DAT" || fail "master.DAT changed"
[[ $(ls "$data") == $'master.DAT\nnames.dat' ]] || fail "the directory now holds: $(ls "$data")"

case="an edit"
chmod 640 "$data/names.dat"
sed 's/14 ORCHARD LANE/16 ORCHARD LANE/' "$work/customers.csv" >"$work/edited.csv"
out=$("$tool" --dir "$data" import customers "$work/edited.csv")
[[ $out == *'names.dat:1: address_1: "14 ORCHARD LANE" → "16 ORCHARD LANE"'*"give --write"* ]] ||
    fail "dry run: $out"
cmp -s "$data/names.dat" "$SOURCE_DIR/examples/names.dat" || fail "the dry run wrote"
out=$("$tool" --dir "$data" import customers "$work/edited.csv" --write)
[[ $out == *"written; the old one is kept as $data/names.dat."*".bak"*"checked: acctstmt-data: 25 customers"* ]] ||
    fail "write: $out"
backup=$(find "$data" -name 'names.dat.*.bak')
[[ $(basename "$backup") =~ ^names\.dat\.[0-9]{8}-[0-9]{6}\.bak$ ]] || fail "backup named $backup"
cmp -s "$backup" "$SOURCE_DIR/examples/names.dat" || fail "the backup is not the old file"
[[ $(stat -c %a "$data/names.dat") == 640 ]] || fail "mode now $(stat -c %a "$data/names.dat")"
grep -q "16 ORCHARD LANE" "$data/names.dat" || fail "the edit is not in the file"
"$tool" --dir "$data" set names.dat 2 unused_106 555-0199 --write --no-backup >/dev/null
[[ $(find "$data" -name 'names.dat.*.bak' | wc -l) == 1 ]] || fail "--no-backup kept one"
[[ $("$tool" --dir "$data" export customers | sed -n 3p) == *",555-0199,"* ]] || fail "set"

case="a second writer"
flock "$data/master.DAT" sleep 20 &
holder=$!
sleep 0.3
started=$(date +%s)
if out=$("$tool" --dir "$data" set master.DAT 1 reference X1 --write 2>&1); then fail "written past the lock"; fi
[[ $out == *"another program is writing it"* ]] || fail "refused with: $out"
(($(date +%s) - started < 15)) || fail "waited $(($(date +%s) - started)) s"
kill "$holder" 2>/dev/null || true
wait "$holder" 2>/dev/null || true
cmp -s "$data/master.DAT" "$SOURCE_DIR/examples/master.DAT" || fail "master.DAT changed"

case="stopped while writing"
big="$work/big"
mkdir "$big"
"$BIN_DIR/gen_data" --transactions 200000 "$big" >/dev/null
"$tool" --dir "$big" export transactions >"$work/big.csv"
out=$("$tool" --dir "$big" import transactions "$work/big.csv")
[[ $out == *"0 records changed, 0 added, 0 removed"* ]] || fail "generated data: $out"
sed 's/,R1,/,R9,/; s/,WIDGET,/,GADGET,/' "$work/big.csv" >"$work/big-edited.csv"
cp "$big/master.DAT" "$work/old.DAT"
mkdir "$work/newer"
cp "$big/names.dat" "$big/master.DAT" "$work/newer/"
"$tool" --dir "$work/newer" import transactions "$work/big-edited.csv" --write --no-backup >/dev/null
cmp -s "$work/newer/master.DAT" "$work/old.DAT" && fail "the edit changes nothing"
# Each stop at each moment: the old file alone, or the new one with the old as its backup; the
# data file has one name, nothing else is left, and the next write goes ahead.
for signal in KILL INT TERM HUP; do
    for delay in 0 0.03 0.06 0.1 0.15 0.2 0.25 0.3 0.45; do
        env --default-signal="$signal" "$tool" --dir "$big" import transactions \
            "$work/big-edited.csv" --write >/dev/null 2>&1 &
        writer=$!
        sleep "$delay"
        kill -"$signal" "$writer" 2>/dev/null || true
        wait "$writer" 2>/dev/null || true
        at="a $signal at $delay s"
        [[ $(stat -c %h "$big/master.DAT") == 1 ]] ||
            fail "after $at master.DAT has $(stat -c %h "$big/master.DAT") names"
        left=$(find "$big" -mindepth 1 ! -name master.DAT ! -name names.dat -printf '%f\n')
        if cmp -s "$big/master.DAT" "$work/old.DAT"; then
            [[ -z $left ]] || fail "after $at the old file is kept beside: $left"
        elif cmp -s "$big/master.DAT" "$work/newer/master.DAT"; then
            [[ $left =~ ^master\.DAT\.[0-9]{8}-[0-9]{6}(-[0-9]+)?\.bak$ ]] ||
                fail "after $at the new file is kept beside: $left"
            cmp -s "$big/$left" "$work/old.DAT" || fail "after $at the backup is not the old file"
            rm "$big/$left"
        else
            fail "after $at master.DAT is neither the old file nor the new one"
        fi
        cp "$work/old.DAT" "$big/master.DAT"
    done
done
out=$("$tool" --dir "$big" set master.DAT 1 reference R2 --write 2>&1) || fail "the next write: $out"

case="a change of every record in bounded memory"
# 200,000 records changed: what is held is a mark for each (their bytes past 8 MB go to a scratch
# file), not the records, which alone are 26 MB.
python3 - "$work/big.csv" "$work/all-changed.csv" <<'PY'
import csv, sys
rows = csv.reader(open(sys.argv[1], newline=""))
out = csv.writer(open(sys.argv[2], "w", newline=""), lineterminator="\n")
header = next(rows)
out.writerow(header)
for row in rows:
    row[header.index("reference")] = "X" + row[0]
    out.writerow(row)
PY
if [[ -x /usr/bin/time ]]; then
    /usr/bin/time -o "$work/peak" -f '%M' "$tool" --dir "$big" import transactions \
        "$work/all-changed.csv" >"$work/out" 2>&1 || fail "$(cat "$work/out")"
    grep -q "200000 records changed" "$work/out" || fail "$(cat "$work/out")"
    (($(cat "$work/peak") < 32000)) || fail "peak memory $(cat "$work/peak") KB"
else
    echo "skipped: no /usr/bin/time"
fi
"$tool" --dir "$big" import transactions "$work/all-changed.csv" --write --no-backup >/dev/null
[[ $("$tool" --dir "$big" export transactions | tail -n 1) == 200000,*,X200000,* ]] ||
    fail "the last record: $("$tool" --dir "$big" export transactions | tail -n 1)"

case="a quote that never closes"
{
    head -n 1 "$work/big.csv"
    printf '1,"JOHN,SMITH,1\n'
    sed -n '3,20000p' "$work/big.csv" | tr -d '"'
} >"$work/open-quote.csv"
status=0
"$tool" --dir "$big" import transactions "$work/open-quote.csv" >/dev/null 2>"$work/err" || status=$?
[[ $status == 1 ]] || fail "status $status"
grep -qxF "$work/open-quote.csv:2: a row longer than 1 MB begins here (a quote that does not close?)" \
    "$work/err" || fail "$(cat "$work/err")"

case="a refused write makes nothing"
mkdir "$work/none"
printf 'record,gross\n1,1E39\n' >"$work/stops.csv"
status=0
"$tool" --dir "$work/none" import transactions "$work/stops.csv" --write >/dev/null 2>"$work/err" || status=$?
[[ $status == 1 ]] || fail "status $status: $(cat "$work/err")"
[[ -z $(ls -A "$work/none") ]] || fail "made: $(ls -A "$work/none")"

case="from nothing"
mkdir "$work/empty"
out=$("$tool" --dir "$work/empty" import customers "$work/customers.json" --write 2>&1)
[[ $out == *"25 added"*"not checked: "*"master.DAT: No such file or directory"* ]] || fail "customers: $out"
out=$("$tool" --dir "$work/empty" import transactions "$work/transactions.csv" --write 2>&1)
[[ $out == *"checked: acctstmt-data: 25 customers, 335 transactions"* ]] || fail "transactions: $out"
cmp -s "$work/empty/names.dat" "$SOURCE_DIR/examples/names.dat" || fail "names.dat rebuilt otherwise"
cmp -s "$work/empty/master.DAT" "$SOURCE_DIR/examples/master.DAT" || fail "master.DAT rebuilt otherwise"
[[ $(ls "$work/empty") == $'master.DAT\nnames.dat' ]] || fail "holds: $(ls "$work/empty")"

case="an export restored as it was written"
# Amounts of an old file that read otherwise than written, or stop a statement, are kept with
# --as-written, each said as a warning: the export gives the files back byte for byte.
legacy="$work/legacy"
mkdir "$legacy"
customer_record SMITH JOHN "12 HIGH STREET" SPRINGFIELD "IL 62701" >"$legacy/names.dat"
{
    transaction_record JOHN SMITH 15.25 1.25 1.50 0 '1,5' WIDGET A1
    transaction_record JOHN SMITH 1E39 0 0 0 1 "TOO LARGE" A2
    transaction_record JOHN SMITH N/A 0 0 0 1 UNKNOWN A3
} >"$legacy/master.DAT"
"$tool" --dir "$legacy" export customers --format json >"$work/legacy-customers.json"
"$tool" --dir "$legacy" export transactions >"$work/legacy-transactions.csv"
mkdir "$work/restored"
status=0
"$tool" --dir "$work/restored" import transactions "$work/legacy-transactions.csv" --write \
    >/dev/null 2>"$work/err" || status=$?
[[ $status == 1 ]] || fail "without --as-written: status $status"
grep -qF 'quantity "1,5" reads as 1, not as written' "$work/err" || fail "$(cat "$work/err")"
[[ -z $(ls -A "$work/restored") ]] || fail "made: $(ls -A "$work/restored")"
"$tool" --dir "$work/restored" import customers "$work/legacy-customers.json" --write --as-written >/dev/null
"$tool" --dir "$work/restored" import transactions "$work/legacy-transactions.csv" --write \
    --as-written >"$work/out" 2>"$work/err" || fail "--as-written: $(cat "$work/err")"
cmp -s "$work/restored/names.dat" "$legacy/names.dat" || fail "names.dat restored otherwise"
cmp -s "$work/restored/master.DAT" "$legacy/master.DAT" || fail "master.DAT restored otherwise"
[[ $(grep -c ': warning: .*, kept as written$' "$work/err") == 4 ]] || fail "warnings: $(cat "$work/err")"
grep -qF 'legacy-transactions.csv: warning: SMITH JOHN: gross "1E39": Overflow, at master.DAT:2 (the statement stops there), kept as written' \
    "$work/err" || fail "$(cat "$work/err")"
grep -qF 'legacy-transactions.csv:3: warning: gross "1E39": Overflow (a statement stops here), kept as written' \
    "$work/err" || fail "$(cat "$work/err")"
grep -qF 'legacy-transactions.csv:4: warning: gross "N/A" reads as 0, not as written, kept as written' \
    "$work/err" || fail "$(cat "$work/err")"

case="what a failed export leaves is refused"
example_files "$work/typo"
"$tool" --dir "$work/no-such-dir" export transactions >"$work/t.csv" 2>/dev/null || true
status=0
"$tool" --dir "$work/typo" import transactions "$work/t.csv" --write >/dev/null 2>"$work/err" || status=$?
[[ $status == 2 ]] || fail "status $status: $(cat "$work/err")"
grep -q "no rows to import" "$work/err" || fail "$(cat "$work/err")"
cmp -s "$work/typo/master.DAT" "$SOURCE_DIR/examples/master.DAT" || fail "master.DAT changed"

case="input that is refused, said as it is"
# Each row: the input (printf's escapes), the status, and what standard error says; the file is
# left as it was and nothing is made beside it.
example_files "$work/refused"
while IFS='|' read -r label input want_status message; do
    case="input that is refused: $label"
    # shellcheck disable=SC2059  # the input is printf's format, escapes and all
    printf "$input" >"$work/refused.in"
    status=0
    "$tool" --dir "$work/refused" import transactions "$work/refused.in" --write >/dev/null \
        2>"$work/err" || status=$?
    [[ $status == "$want_status" ]] || fail "status $status: $(cat "$work/err")"
    grep -qF "$message" "$work/err" || fail "$(cat -v "$work/err")"
    iconv -f UTF-8 -t UTF-8 "$work/err" >/dev/null || fail "not UTF-8: $(cat -v "$work/err")"
    cmp -s "$work/refused/master.DAT" "$SOURCE_DIR/examples/master.DAT" || fail "master.DAT changed"
    [[ $(ls -A "$work/refused") == $'master.DAT\nnames.dat' ]] || fail "made: $(ls -A "$work/refused")"
done <<'END'
a column named twice|record,gross,gross\n1,2,3\n|1|refused.in:1: "gross" names columns 2 and 3
a column without a name|record,,gross\n1,,2\n|1|refused.in:1: column 2 has no name
a row of only commas|record,gross\n1,5\n,\n|1|refused.in:3: every cell is empty (a row of only commas?)
UTF-16|\xff\xfer\0e\0c\0o\0r\0d\0\n\0|1|refused.in:1: the text is UTF-16, not UTF-8: save it as UTF-8
a column name that commands the terminal|record,\033]0;PWNED\007\033[2Jgross\n1,2\n|2|not columns of master.DAT: ␛]0;PWNED␇␛[2Jgross
END
case="set takes a negative amount"
out=$("$tool" --dir "$work/refused" set master.DAT 17 payment -5.00 2>&1) || fail "$out"
[[ $out == *'master.DAT:17: payment: '*' → "-5.00"'* ]] || fail "$out"

case="a change that stops a statement it reaches"
# SMITH / JOHN typed at the console also holds SMITHSON JOHN's transactions: a change of
# either, or a customer added whose typed names collect both, is refused where that statement
# would stop; the files stay as they were.
reach="$work/reach"
mkdir "$reach"
{
    customer_record SMITH JOHN "" "" ""
    customer_record SMITHSON JOHN "" "" ""
    customer_record SMITH JOHNNY "" "" ""
} >"$reach/names.dat"
{
    transaction_record JOHN SMITH 2E38 0 0 0 1 A R1
    transaction_record JOHN SMITHSON 1 0 0 0 1 B R2
    transaction_record ANN SMITH 2E38 0 0 0 1 C R3
    transaction_record ANNA SMITH 2E38 0 0 0 1 D R4
} >"$reach/master.DAT"
cp "$reach/names.dat" "$reach/master.DAT" "$work/"
status=0
"$tool" --dir "$reach" set master.DAT 2 gross 2E38 --write >/dev/null 2>"$work/err" || status=$?
[[ $status == 1 ]] || fail "set: status $status"
grep -qxF "master.DAT: SMITH JOHN (names.dat:1) typed as SMITH / JOHN, with the transactions of SMITHSON JOHN: total purchases: Overflow, at master.DAT:2 (the statement would stop there)" \
    "$work/err" || fail "set: $(cat "$work/err")"
printf 'last_name,first_name\nSMITH,ANN\n' >"$work/ann.csv"
status=0
"$tool" --dir "$reach" import customers "$work/ann.csv" --write >/dev/null 2>"$work/err" || status=$?
[[ $status == 1 ]] || fail "import customers: status $status"
grep -qF "in.csv" "$work/err" && fail "named otherwise: $(cat "$work/err")"
grep -qxF "$work/ann.csv: SMITH ANN (names.dat:4) typed as SMITH / ANN, with the transactions of SMITH ANNA: total purchases: Overflow, at master.DAT:4 (the statement would stop there)" \
    "$work/err" || fail "import customers: $(cat "$work/err")"
cmp -s "$reach/names.dat" "$work/names.dat" || fail "names.dat changed"
cmp -s "$reach/master.DAT" "$work/master.DAT" || fail "master.DAT changed"
[[ $(ls -A "$reach") == $'master.DAT\nnames.dat' ]] || fail "made: $(ls -A "$reach")"

case="a data file with other names, or a link to one, is not replaced"
example_files "$work/linked"
"$tool" --dir "$work/linked" export customers >"$work/linked.csv"
sed -i 's/14 ORCHARD LANE/16 ORCHARD LANE/' "$work/linked.csv"
ln "$work/linked/names.dat" "$work/other-name.dat"
status=0
"$tool" --dir "$work/linked" import customers "$work/linked.csv" --write >/dev/null 2>"$work/err" || status=$?
[[ $status == 2 ]] || fail "hard link: status $status"
grep -q "names.dat has 1 other name (hard links), which would keep the old data" "$work/err" || fail "$(cat "$work/err")"
rm "$work/other-name.dat"
mv "$work/linked/names.dat" "$work/real-names.dat"
ln -s "$work/real-names.dat" "$work/linked/names.dat"
status=0
"$tool" --dir "$work/linked" import customers "$work/linked.csv" --write >/dev/null 2>"$work/err" || status=$?
[[ $status == 2 ]] || fail "symbolic link: status $status"
grep -q "names.dat is a symbolic link to $work/real-names.dat: give the directory of the file itself with --dir" "$work/err" ||
    fail "$(cat "$work/err")"
cmp -s "$work/real-names.dat" "$SOURCE_DIR/examples/names.dat" || fail "written through the link"

case="a write that fails leaves no backup that is the live file"
# A disk of its own, where one can be made (root), just too small for the new file.
mkdir "$work/small"
if mount -t tmpfs -o size=48k tmpfs "$work/small" 2>/dev/null; then
    trap 'umount "$work/small" 2>/dev/null || true; rm -rf "$work"; tt_cleanup' EXIT
    head -c 39900 /dev/zero | tr '\0' ' ' >"$work/small/names.dat"
    cp "$work/small/names.dat" "$work/small-before"
    printf 'last_name,first_name\n' >"$work/grow.csv"
    for ((i = 0; i < 100; i++)); do printf 'NEW%d,ONE\n' "$i" >>"$work/grow.csv"; done
    status=0
    "$tool" --dir "$work/small" import customers "$work/grow.csv" --write >/dev/null 2>"$work/err" || status=$?
    [[ $status == 2 ]] || fail "status $status: $(cat "$work/err")"
    cmp -s "$work/small/names.dat" "$work/small-before" || fail "names.dat changed"
    [[ $(stat -c %h "$work/small/names.dat") == 1 ]] || fail "names.dat has $(stat -c %h "$work/small/names.dat") names"
    [[ -z $(find "$work/small" -name '*.bak') ]] || fail "a backup was left: $(ls "$work/small")"
    umount "$work/small"
else
    echo "skipped: no disk of its own can be made here"
fi
finish
