#!/usr/bin/env bash
# The data files are only ever read: after runs that end in every way (the hand-off, a break,
# a failure report, the end of the typed input, a trapped failure followed by the hand-off),
# names.dat and master.DAT hold the same bytes and carry the same modification and change
# times as before.
set -u

# shellcheck source=lib/common.sh
source "${SOURCE_DIR:?SOURCE_DIR must name the source tree}/tests/e2e/lib/common.sh"
BIN=$BIN_DIR

data="$work/data"
mkdir -p "$data"

{
    customer_record SMITH JOAN "1 MAIN ST" SPRINGFIELD "ZIP 12345"
    customer_record SMIRNOFF JOHN "2 OAK AVE" FAIRVIEW "ZIP 54321"
} >"$data/names.dat"
{
    transaction_record JOAN SMITH 100.00 7.00 3.00 0 2 WIDGET A1001
    transaction_record JOHN SMIRNOFF 50.00 3.50 0 0 1 GASKET A1002
    transaction_record JOAN SMITH 50.00 0 0 50.00 1 "CLEARED ORDER" A1003
    transaction_record JOAN SMITH 0 0 0 60.00 0 PAYMENT A1004
} >"$data/master.DAT"
# Dated well in the past, so that any write would show however coarse the clock.
touch -d '2001-02-03 04:05:06' "$data/names.dat" "$data/master.DAT"
cp -p "$data/names.dat" "$work/names.orig"
cp -p "$data/master.DAT" "$work/master.orig"
stamp() { stat -c '%s %Y.%y %Z.%z %i' "$data/names.dat" "$data/master.DAT"; }
before="$(stamp)"

cat >"$work/INVOICE.exe" <<'EOF'
#!/bin/sh
exit 0
EOF
chmod +x "$work/INVOICE.exe"

# run_case NAME KEYS [with-menu|no-menu] [printer device]
# Keys come on standard input; no controlling terminal, so the console runs headless.
run_case() {
    local name=$1 keys=$2 menu=${3:-with-menu} device=${4:-}
    rm -f "$data/INVOICE.exe"
    [ "$menu" = with-menu ] && cp "$work/INVOICE.exe" "$data/INVOICE.exe"
    local status
    if [ -n "$device" ]; then
        (cd "$data" && printf '%b' "$keys" |
            ACCTSTMT_LPT1="$device" timeout 60 setsid -w "$BIN/acctstmt" >"$work/$name.out" 2>&1)
        status=$?
    else
        (cd "$data" && printf '%b' "$keys" |
            timeout 60 setsid -w "$BIN/vlpt" -o "$work/$name.prn" -- "$BIN/acctstmt" \
                >"$work/$name.out" 2>&1)
        status=$?
    fi
    [ "$status" -eq 0 ] || fail "$name: exit status $status"
    cmp -s "$data/names.dat" "$work/names.orig" || fail "$name: names.dat changed"
    cmp -s "$data/master.DAT" "$work/master.orig" || fail "$name: master.DAT changed"
    [ "$(stamp)" = "$before" ] || fail "$name: a data file's size or times changed"
    local extra
    extra="$(find "$data" -mindepth 1 -maxdepth 1 -printf '%f\n' | grep -v -x -e names.dat -e master.DAT -e INVOICE.exe)"
    [ -z "$extra" ] || fail "$name: new files beside the data: $extra"
}

# A statement, then the hand-off to the menu program.
run_case handoff 'SMITH\rJOAN\rTHANK YOU\rN'
grep -q 'WIDGET' "$work/handoff.prn" || fail "handoff: the statement was not printed"

# Two statements in a row, then the hand-off.
run_case two_runs 'SMITH\rJOAN\r\rYSMIRNOFF\rJOHN\r\rN'
grep -q 'GASKET' "$work/two_runs.prn" || fail "two_runs: the second statement was not printed"

# Ctrl-C at the last-name prompt: the break report.
run_case break 'SMI\003'
grep -q '\*Break\*' "$work/break.out" || fail "break: no break report"

# The menu program is missing: caught once, then the failure report.
run_case failure_report 'SMITH\rJOAN\r\rNN' no-menu
grep -q 'File not found' "$work/failure_report.out" || fail "failure_report: no report"

# A printer that cannot be opened: caught, then the hand-off.
run_case printer_failure 'SMITH\rJOAN\r\rN' with-menu "$work/no-such-printer"

# The typed input ends in the middle of a name.
run_case end_of_input 'SMITH\rJO'

# The input ends at the print-another question.
run_case end_at_question 'SMITH\rJOAN\r\r'

finish
