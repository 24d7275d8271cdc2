#!/usr/bin/env bash
# The month-end run through the virtual printer: every statement byte for byte what acctstmt
# prints for the customer's whole name fields, a customer whose statement cannot be made left
# out and named, --with-balance, --start-at, --output replaced only when finished, a printer
# that stops taking bytes mid-run, the PDFs, usage errors, and the data files left alone.
set -euo pipefail
: "${SOURCE_DIR:?SOURCE_DIR must name the source tree}"
# shellcheck source=lib/common.sh
source "$SOURCE_DIR/tests/e2e/lib/common.sh"

# Each case is a run of its own.
batch=$(new_runs)
tag="THANK YOU FOR YOUR BUSINESS"
data="$work/data"
example_files "$data"
printf '#!/bin/sh\nexit 0\n' >"$data/INVOICE.exe"
chmod +x "$data/INVOICE.exe"

# The keys that make acctstmt print the statements of customer records FIRST.. in order: the
# whole last-name field, the whole first-name field, the tag, "Y" for the next; "N" at the end.
# Records whose names came before are left out, as the run leaves them out.
console_keys() {  # NAMES_FILE FIRST_RECORD
    local size n last first key
    size=$(stat -c %s "$1")
    declare -A seen=()
    for ((n = $2; n * 133 <= size; n++)); do
        last=$(dd if="$1" bs=1 skip=$(((n - 1) * 133)) count=18 status=none)
        first=$(dd if="$1" bs=1 skip=$(((n - 1) * 133 + 18)) count=18 status=none)
        key="$last|$first"
        [[ -z ${seen[$key]+x} ]] || continue
        seen[$key]=1
        printf '%s\r%s\r%s\rY' "$last" "$first" "$tag"
    done
    printf 'X\rN'
}

# Checksums and times of the data files, to show they were never written.
fingerprint() { (cd "$data" && sha256sum names.dat master.DAT && stat -c '%n %s %Y' names.dat master.DAT); }
before=$(fingerprint)

case="identity with acctstmt"
console_keys "$data/names.dat" 1 >"$work/keys"
(cd "$data" && "$BIN_DIR/vlpt" -o "$work/console.prn" -- "$BIN_DIR/acctstmt" <"$work/keys" >/dev/null)
(cd "$data" && "$BIN_DIR/vlpt" -o "$work/batch.prn" -- "$batch" --tag "$tag" 2>"$work/batch.err") ||
    fail "status $? ($(cat "$work/batch.err"))"
[[ -s $work/console.prn ]] || fail "acctstmt printed nothing"
cmp -s "$work/console.prn" "$work/batch.prn" || fail "the run differs from acctstmt: $(cmp "$work/console.prn" "$work/batch.prn" 2>&1)"
ff=$(grep -c $'\f' "$work/batch.prn" || true)
((ff == 26)) || fail "$ff form feeds, want 26 (25 statements and the page break)"
grep -q '^acctstmt-batch: 25 statements printed, 0 customers skipped, 0 failed, [0-9]* bytes printed$' "$work/batch.err" ||
    fail "summary: $(cat "$work/batch.err")"

case="--output"
(cd "$data" && "$batch" --tag "$tag" --output "$work/out.prn" 2>/dev/null) || fail "status $?"
cmp -s "$work/out.prn" "$work/batch.prn" || fail "the file differs from what the printer got"

case="--start-at"
console_keys "$data/names.dat" 11 >"$work/keys11"
(cd "$data" && "$BIN_DIR/vlpt" -o "$work/console11.prn" -- "$BIN_DIR/acctstmt" <"$work/keys11" >/dev/null)
(cd "$data" && "$batch" --tag "$tag" --start-at 11 --output "$work/batch11.prn" 2>/dev/null) || fail "status $?"
cmp -s "$work/console11.prn" "$work/batch11.prn" || fail "the run from record 11 differs from acctstmt"
# A resume point past the last customer is a mistyped one: refused, nothing made.
status=0
(cd "$data" && "$batch" --start-at 260 --output "$work/past.prn" 2>"$work/past.err") || status=$?
[[ $status == 2 && ! -e $work/past.prn ]] || fail "past the end: status $status"
grep -qx "acctstmt-batch: --start-at 260: names.dat has 25 records" "$work/past.err" || fail "$(cat "$work/past.err")"

case="--with-balance"
(cd "$data" && "$batch" --list --format csv --with-balance >"$work/with.csv" 2>/dev/null) || fail "status $?"
grep -q ',YOUNGBLOOD,' "$work/with.csv" && fail "a customer without a balance is listed"
grep -q ',SMITH,JOHN,' "$work/with.csv" || fail "a customer with a balance is missing"
(cd "$data" && "$batch" --with-balance --output "$work/with.prn" 2>"$work/with.err") || fail "status $?"
grep -q 'YOUNGBLOOD' "$work/with.prn" && fail "the statement without a balance was printed"
# EKSTROM LARS has paid it all: his balance prints as -0.00.
grep -q 'EKSTROM' "$work/with.prn" && fail "the statement with a balance of -0.00 was printed"
grep -q '23 statements printed, 2 customers skipped' "$work/with.err" || fail "summary: $(cat "$work/with.err")"

case="a customer whose statement cannot be made"
bad="$work/bad"
mkdir "$bad"
{
    customer_record SMITH JOHN "12 HIGH STREET" SPRINGFIELD "IL 62701"
    customer_record DOE JANE "3 LOW ROAD" SHELBYVILLE "IL 62565"
    customer_record SMITH JOHN "A REPEATED NAME" NOWHERE ""
    customer_record LEE ANN "9 ELM COURT" OGDENVILLE "IL 62999"
} >"$bad/names.dat"
{
    transaction_record JOHN SMITH 15.25 1.25 1.50 0 2 WIDGET A1001
    transaction_record JANE DOE 10 0 0 0 1 GADGET B1
    transaction_record JANE DOE 1E39 0 0 0 1 "TOO LARGE" B2
    transaction_record ANN LEE 5 0 0 5 1 "CLEARED" C1
} >"$bad/master.DAT"
status=0
(cd "$bad" && "$batch" --output "$work/bad.prn" 2>"$work/bad.err") || status=$?
[[ $status == 1 ]] || fail "status $status, want 1"
grep -qx 'acctstmt-batch: names.dat:2: DOE JANE: Overflow (master.DAT record 3)' "$work/bad.err" ||
    fail "the failure is not named: $(cat "$work/bad.err")"
grep -q 'GADGET' "$work/bad.prn" && fail "part of the failed statement was printed"
grep -q 'A REPEATED NAME' "$work/bad.prn" && fail "the repeated name got a statement"
n=$(grep -c $'\f' "$work/bad.prn" || true)
((n == 2)) || fail "$n statements, want 2 (SMITH and LEE)"
grep -q '2 statements printed, 1 customer skipped, 1 failed' "$work/bad.err" || fail "summary: $(cat "$work/bad.err")"

case="--pdf-dir"
mkdir -m 700 "$work/pdf"
status=0
(cd "$bad" && "$batch" --output "$work/pdf.prn" --pdf-dir "$work/pdf" 2>/dev/null) || status=$?
[[ $status == 1 ]] || fail "status $status, want 1"
[[ -f $work/pdf/1-SMITH-JOHN.pdf && -f $work/pdf/4-LEE-ANN.pdf ]] || fail "PDFs: $(ls "$work/pdf")"
[[ $(find "$work/pdf" -name '*.pdf' | wc -l) == 2 ]] || fail "PDFs: $(ls "$work/pdf")"
pages=$(pdfinfo "$work/pdf/1-SMITH-JOHN.pdf" 2>/dev/null | awk '/^Pages:/ { print $2 }')
[[ $pages == 1 ]] || fail "$pages pages"

case="a printer that stops taking bytes"
# The device takes more than the printer prints (the pseudo-terminal's buffer): the resume point
# counts that as not printed, so joining the two runs leaves no statement out.
status=0
(cd "$data" && "$BIN_DIR/vlpt" -o "$work/stall.prn" --stall-after 10000 -- "$batch" --tag "$tag" 2>"$work/stall.err") ||
    status=$?
[[ $status == 3 ]] || fail "status $status, want 3 ($(cat "$work/stall.err"))"
grep -q 'Device timeout in the statement of names.dat record [0-9]* (.*); ' "$work/stall.err" ||
    fail "the cut statement is not named: $(cat "$work/stall.err")"
at=$(sed -n 's/.*; resume with --start-at \([0-9]*\) (or the same command again: .*)$/\1/p' "$work/stall.err")
[[ -n $at ]] || fail "no resume record: $(cat "$work/stall.err")"
if [[ -n $at ]]; then
    (cd "$data" && "$batch" --tag "$tag" --start-at "$at" --output "$work/rest.prn" 2>/dev/null) || fail "resume status $?"
    head -c "$(stat -c %s "$work/stall.prn")" "$work/batch.prn" | cmp -s - "$work/stall.prn" ||
        fail "the bytes before the stall differ"
    whole=$(stat -c %s "$work/batch.prn")
    rest=$(stat -c %s "$work/rest.prn")
    tail -c "$rest" "$work/batch.prn" | cmp -s - "$work/rest.prn" || fail "the resumed run differs"
    # The resumed run begins where the first one had printed to, or before.
    ((whole - rest <= $(stat -c %s "$work/stall.prn"))) || fail "statements are missing between the runs"
fi

case="an interrupted run leaves the old file"
big="$work/big"
mkdir "$big"
# Large enough that the run writes for a good while (75 MB of statements, on one core): the stop
# comes in the middle of it, once some megabytes are written.
"$BIN_DIR/gen_data" --customers 2000 --transactions 1500000 --chosen 10 "$big" >/dev/null
echo "old contents" >"$work/keep.prn"
(cd "$big" && exec taskset -c 0 "$batch" --output "$work/keep.prn" 2>"$work/keep.err") &
pid=$!
wait_written "$pid" 4000000
kill -TERM "$pid" 2>/dev/null || true
status=0
wait "$pid" || status=$?
[[ $status == 143 ]] || fail "status $status, want 143 ($(cat "$work/keep.err"))"
[[ $(cat "$work/keep.prn") == "old contents" ]] || fail "the old file was replaced"
grep -q 'stopped; .*/keep.prn was not written (it is as it was): run again from the start (or the same command again: .*acctstmt-batch.journal keeps what was done)$' "$work/keep.err" ||
    fail "no word of the stop: $(cat "$work/keep.err")"
grep -q 'resume' "$work/keep.err" && fail "a resume point for a file that keeps nothing"
grep -q ' 0 statements printed, .* 0 bytes printed$' "$work/keep.err" || fail "summary: $(cat "$work/keep.err")"

case="progress on a terminal, none elsewhere"
grep -q $'[\r\033]' "$work/keep.err" && fail "progress written to a file"
tt_start bash -c "sleep 0.5; cd $(printf %q "$big") && $(printf %q "$batch") --output $(printf %q "$work/tty.prn"); echo \"status \$?\"; sleep 30"
# Everything the pane is sent, as sent: the progress line lives only while the run does.
tt_tmux pipe-pane -t "$TT_SESSION" -o "cat >$(printf %q "$work/pane.log")"
tt_wait_for "status 0" 30 || fail "the run did not end"
grep -qa $'\racctstmt-batch: [0-9]*/1205 customers, [0-9]* statements, 0 failed' "$work/pane.log" ||
    fail "no progress line: $(head -c 300 "$work/pane.log")"
check tt_expect_at 1 1 "acctstmt-batch: 1205 statements printed, 795 customers skipped, 0 failed, "
[[ $(tt_screen | grep -c 'customers, ') == 0 ]] || fail "the progress line was left on the screen"
tt_stop
rm -rf "$big"
[[ -z $(find "$work" -maxdepth 1 -name '.keep.prn.*') ]] || fail "a hidden file was left behind"

case="usage errors"
for args in "--tag $(printf 'T%.0s' {1..66})" "--start-at 0" "--start-at x" "--bogus" "--format csv" \
    "--list --output f" "extra" "--tag"; do
    status=0
    # shellcheck disable=SC2086  # each case is a list of words
    out=$("$batch" $args 2>&1 >/dev/null) || status=$?
    [[ $status == 2 ]] || fail "'$args': status $status"
    [[ $(printf '%s\n' "$out" | wc -l) == 2 && $out == *"Try 'acctstmt-batch --help'."* ]] ||
        fail "'$args': $out"
done
"$batch" --help | grep -q -- '--start-at N' || fail "--help"
"$batch" --version | grep -qE '^acctstmt-batch [0-9]+\.[0-9]+\.[0-9]+$' || fail "--version"
status=0
(cd "$work" && "$batch" --list >/dev/null 2>"$work/missing.err") || status=$?
[[ $status == 2 ]] || fail "missing files: status $status"
grep -q 'names.dat: No such file or directory' "$work/missing.err" || fail "missing files: $(cat "$work/missing.err")"
[[ ! -e $work/names.dat ]] || fail "a missing data file was created"

case="data files"
[[ $(fingerprint) == "$before" ]] || fail "the data files were written"

finish
