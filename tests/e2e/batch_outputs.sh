#!/usr/bin/env bash
# What the month-end run makes besides the statements' bytes, and what it says: the PDF
# directory (made private, checked first, links replaced, write errors stop the run), the
# output file (never a data file, its mode kept, nothing left by a kill, the stop said
# truly), the printer (checked first, a break while it is waited for), the listing cut short
# by its reader, and the progress line kept off the table.
set -euo pipefail
: "${SOURCE_DIR:?SOURCE_DIR must name the source tree}"
# shellcheck source=lib/common.sh
source "$SOURCE_DIR/tests/e2e/lib/common.sh"

# Each case is a run of its own.
batch=$(new_runs)
data="$work/data"
example_files "$data"
fingerprint() { (cd "$data" && sha256sum names.dat master.DAT && stat -c '%n %s %Y' names.dat master.DAT); }
before=$(fingerprint)
# Every name in a directory, hidden ones included.
entries() { find "$1" -mindepth 1 -maxdepth 1 -printf '%f\n' | sort; }

case="the README's run: the PDF directory is made, as private as the data"
chmod 640 "$data/names.dat"
(cd "$data" && "$batch" --output "$work/month.prn" --pdf-dir mail --with-balance 2>"$work/readme.err") ||
    fail "status $? ($(cat "$work/readme.err"))"
# Set-group-ID: what another operator makes in it has the data's group too.
[[ $(stat -c %a "$data/mail") == 2750 ]] || fail "mode $(stat -c %a "$data/mail"), names.dat's 640"
[[ $(stat -c %a "$data/mail/1-ABERNATHY-CLAIRE.pdf") == 640 ]] || fail "a PDF's mode $(stat -c %a "$data/mail/1-ABERNATHY-CLAIRE.pdf")"
[[ $(stat -c %a "$work/month.prn") == 640 ]] || fail "the printout's mode $(stat -c %a "$work/month.prn")"
n=$(find "$data/mail" -name '*.pdf' | wc -l)
((n == 23)) || fail "$n PDFs, want 23"
grep -qx 'acctstmt-batch: 23 statements printed, 2 customers skipped, 0 failed, [0-9]* bytes printed, 23 PDFs written' \
    "$work/readme.err" || fail "summary: $(cat "$work/readme.err")"

case="the same data on the same day give the same PDFs, each saying whose and what made it"
sleep 1  # a second later: a clock in the PDF would show
(cd "$data" && "$batch" --output "$work/again.prn" --pdf-dir again --with-balance 2>/dev/null) ||
    fail "status $?"
diff -r "$data/mail" "$data/again" >/dev/null || fail "the second run's PDFs differ"
info=$(pdfinfo "$data/mail/1-ABERNATHY-CLAIRE.pdf")
grep -q "^Title: *Statement of account – CLAIRE ABERNATHY$" <<<"$info" || fail "title: $info"
grep -q "^Creator: *acctstmt-batch [0-9.]*$" <<<"$info" || fail "creator: $info"
grep -q "^Subject: *Statement of account of [0-9-]*$" <<<"$info" || fail "subject: $info"
SOURCE_DATE_EPOCH=1766620800 "$BIN_DIR/vlpt" -o "$work/v.prn" --pdf "$work/v.pdf" -- cat "$work/month.prn" >/dev/null ||
    fail "vlpt: status $?"
info=$(pdfinfo "$work/v.pdf")
grep -q "^Creator: *vlpt [0-9.]*$" <<<"$info" || fail "vlpt's creator: $info"
grep -q "^CreationDate: *Thu Dec 25 00:00:00 2025 UTC$" <<<"$info" || fail "vlpt's date: $info"
rm -rf "$data/mail" "$data/again"

case="a PDF directory is made whole; one open to others is refused"
(cd "$data" && "$batch" --output "$work/deep.prn" --pdf-dir "$work/a/b" 2>"$work/deep.err") ||
    fail "status $? ($(cat "$work/deep.err"))"
[[ $(stat -c %a "$work/a") == 2750 && $(stat -c %a "$work/a/b") == 2750 ]] ||
    fail "modes $(stat -c %a "$work/a") $(stat -c %a "$work/a/b")"
mkdir -m 777 "$work/open"
chmod 777 "$work/open"
status=0
(cd "$data" && "$batch" --output "$work/open.prn" --pdf-dir "$work/open" 2>"$work/open.err") || status=$?
[[ $status == 2 ]] || fail "status $status, want 2"
grep -q "^acctstmt-batch: $work/open: others may read or write it (mode 0777)" "$work/open.err" || fail "$(cat "$work/open.err")"
[[ -z $(entries "$work/open") ]] || fail "written into: $(entries "$work/open")"

case="a PDF directory that cannot be made is refused before anything is printed"
touch "$work/plain"
status=0
(cd "$data" && "$BIN_DIR/vlpt" -o "$work/refused.prn" -- "$batch" --pdf-dir "$work/plain/pdfs" 2>"$work/refused.err") ||
    status=$?
[[ $status == 2 ]] || fail "status $status, want 2"
[[ $(cat "$work/refused.err") == "acctstmt-batch: $work/plain/pdfs: Not a directory" ]] ||
    fail "message: $(cat "$work/refused.err")"
[[ ! -s $work/refused.prn ]] || fail "something was printed"

case="a link planted under a PDF's name is replaced, its target left alone"
mkdir -m 700 "$work/pdfs"
echo "not a statement" >"$work/outside"
ln -s "$work/outside" "$work/pdfs/1-ABERNATHY-CLAIRE.pdf"
(cd "$data" && "$batch" --output "$work/o.prn" --pdf-dir "$work/pdfs" 2>/dev/null) || fail "status $?"
[[ $(cat "$work/outside") == "not a statement" ]] || fail "the link's target was written"
[[ -f $work/pdfs/1-ABERNATHY-CLAIRE.pdf && ! -L $work/pdfs/1-ABERNATHY-CLAIRE.pdf ]] || fail "the link is still there"
[[ $(head -c 4 "$work/pdfs/1-ABERNATHY-CLAIRE.pdf") == "%PDF" ]] || fail "no PDF in its place"

case="a PDF that cannot be written stops the run"
# A file-size limit below one PDF stands in for a full disk; the journal starts small again.
rm -f "$data/acctstmt-batch.journal"
status=0
(ulimit -f 8 && cd "$data" && "$BIN_DIR/vlpt" -o "$work/pdffail.prn" -- "$batch" --pdf-dir "$work/full" 2>"$work/pdffail.err") ||
    status=$?
[[ $status == 3 ]] || fail "status $status, want 3 ($(cat "$work/pdffail.err"))"
grep -qx "acctstmt-batch: $work/full/1-ABERNATHY-CLAIRE.pdf: File too large in the statement of names.dat record 1 (ABERNATHY CLAIRE); resume with --start-at 1 (or the same command again: acctstmt-batch.journal keeps what was done)" \
    "$work/pdffail.err" || fail "message: $(cat "$work/pdffail.err")"
[[ -z $(entries "$work/full") ]] || fail "left in the directory: $(entries "$work/full")"
[[ ! -s $work/pdffail.prn ]] || fail "the statement whose PDF failed was printed"

case="vlpt --pdf that cannot be written"
rm -f "$data/acctstmt-batch.journal"
echo "old pdf" >"$work/v.pdf"
status=0
(ulimit -f 8 && cd "$data" && "$BIN_DIR/vlpt" -o "$work/v.prn" --pdf "$work/v.pdf" -- "$batch" --start-at 25 2>"$work/v.err") ||
    status=$?
[[ $status == 1 ]] || fail "status $status, want 1"
grep -qx "vlpt: $work/v.pdf: File too large" "$work/v.err" || fail "message: $(cat "$work/v.err")"
[[ $(cat "$work/v.pdf") == "old pdf" ]] || fail "the old PDF was not kept"

case="the output file is never a data file"
for name in master.DAT "$data/names.dat" link.prn hard.prn; do
    ln -sf master.DAT "$data/link.prn"
    ln -f "$data/master.DAT" "$data/hard.prn"
    status=0
    (cd "$data" && "$batch" --output "$name" 2>"$work/same.err") || status=$?
    [[ $status == 2 ]] || fail "$name: status $status, want 2"
    grep -q "^acctstmt-batch: $name: that is the data file " "$work/same.err" || fail "$name: $(cat "$work/same.err")"
    rm -f "$data/link.prn" "$data/hard.prn"
done

case="the replaced file keeps its mode"
echo old >"$work/private.prn"
chmod 600 "$work/private.prn"
(cd "$data" && "$batch" --output "$work/private.prn" 2>/dev/null) || fail "status $?"
[[ $(stat -c %a "$work/private.prn") == 600 ]] || fail "mode $(stat -c %a "$work/private.prn")"
cmp -s "$work/private.prn" "$work/o.prn" || fail "not the printout"

case="an output file that cannot be written"
status=0
(ulimit -f 16 && cd "$data" && "$batch" --output "$work/limited.prn" 2>"$work/limited.err") || status=$?
[[ $status == 3 ]] || fail "status $status, want 3"
grep -qx "acctstmt-batch: $work/limited.prn: File too large; $work/limited.prn was not written (it is as it was): run again from the start (or the same command again: acctstmt-batch.journal keeps what was done)" \
    "$work/limited.err" || fail "message: $(cat "$work/limited.err")"
grep -q ' 0 statements printed, ' "$work/limited.err" || fail "summary: $(cat "$work/limited.err")"
[[ ! -e $work/limited.prn ]] || fail "a file was left"

big="$work/big"
mkdir "$big"
# Large enough that a run writes for a good while (75 MB of statements).
"$BIN_DIR/gen_data" --customers 2000 --transactions 1500000 --chosen 10 "$big" >/dev/null

case="a kill in the middle leaves the old file and nothing beside it"
for sig in QUIT USR1 ALRM; do
    mkdir -p "$work/out"
    echo "old contents" >"$work/out/keep.prn"
    (cd "$big" && exec taskset -c 0 "$batch" --output "$work/out/keep.prn" 2>"$work/kill.err") &
    pid=$!
    # In the middle: once it has written some megabytes of the printout (on one core, it
    # writes for a good while more).
    wait_written "$pid" 4000000
    kill "-$sig" "$pid" 2>/dev/null || true
    status=0
    wait "$pid" || status=$?
    [[ $status == $((128 + $(kill -l "$sig"))) ]] || fail "$sig: status $status ($(cat "$work/kill.err"))"
    [[ $(cat "$work/out/keep.prn") == "old contents" ]] || fail "$sig: the old file was replaced"
    [[ $(entries "$work/out") == keep.prn ]] || fail "$sig: left: $(entries "$work/out")"
    grep -q "stopped; .*keep.prn was not written (it is as it was): run again from the start (or the same command again: .*)$" "$work/kill.err" ||
        fail "$sig: $(cat "$work/kill.err")"
done

case="a printer that is not there is said at once"
status=0
(cd "$big" && ACCTSTMT_LPT1="$work/no-printer" "$batch" 2>"$work/absent.err") || status=$?
[[ $status == 3 ]] || fail "status $status, want 3"
[[ $(cat "$work/absent.err") == "acctstmt-batch: printer: Device unavailable" ]] || fail "$(cat "$work/absent.err")"

case="a break while the printer is waited for"
(cd "$data" && exec "$BIN_DIR/vlpt" -o "$work/brk.prn" --stall-after 100 -- "$batch" 2>"$work/brk.err") &
vlpt_pid=$!
child=""
for _ in $(seq 50); do
    child=$(pgrep -P "$vlpt_pid" || true)
    [[ -n $child ]] && break
    sleep 0.1
done
sleep 1  # the run is now waiting for the printer
[[ -n $child ]] && kill -INT "$child"
status=0
wait "$vlpt_pid" || status=$?
[[ $status == 130 ]] || fail "status $status, want 130 ($(cat "$work/brk.err"))"
grep -q 'Device timeout' "$work/brk.err" && fail "a break taken for a printer fault"
grep -q '^acctstmt-batch: stopped; .*resume with --start-at 1 (or the same command again: .*)$' "$work/brk.err" || fail "$(cat "$work/brk.err")"

case="a listing whose reader has gone ends quietly"
(
    set +e
    cd "$big" && "$batch" --list 2>"$work/head.err" | head -1 >/dev/null
    echo "${PIPESTATUS[0]}" >"$work/head.status"
)
[[ $(cat "$work/head.status") == 141 ]] || fail "status $(cat "$work/head.status"), want 141"
[[ ! -s $work/head.err ]] || fail "said: $(cat "$work/head.err")"

case="the progress line stays off the table on a terminal"
tt_start bash -c "sleep 0.5; cd $(printf %q "$big") && $(printf %q "$batch") --list; echo \"status \$?\"; sleep 30"
tt_wait_for "status 0" 30 || fail "the run did not end"
screen=$(tt_screen)
grep -q 'customers, ' <<<"$screen" && fail "progress left on the screen: $screen"
# Each row a table row, the summary or the status, none broken into by the progress line.
bad=$(grep -vE '^ +[0-9]+  [A-Z ]+ +[0-9]+ +-?[0-9]+\.[0-9]{2}$|^acctstmt-batch: 1205 statements listed, |^status 0$|^$' <<<"$screen" || true)
[[ -z $bad ]] || fail "rows broken: $bad"
tt_stop

case="data files"
[[ $(fingerprint) == "$before" ]] || fail "the data files were written"

finish
