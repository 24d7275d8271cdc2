#!/usr/bin/env bash
# The tools at the system's limits: memory refused (ulimit -v), a reader that stops reading
# (`| head`), an output that is full. Each ends with one line and its status, never an abort,
# and says nothing was made that was not.
set -euo pipefail
: "${SOURCE_DIR:?SOURCE_DIR must name the source tree}"
# shellcheck source=lib/common.sh
source "$SOURCE_DIR/tests/e2e/lib/common.sh"

# 3,000 customers with a purchase each: listings three times what a pipe holds and more, so
# that the writer is still at it when the reader leaves.
batch=$(new_runs)
data=$work/data
mkdir "$data"
for n in $(seq 3000); do customer_record "LAST$n" "FIRST$n" "1 ROAD" TOWN "ST 1"; done >"$data/names.dat"
for n in $(seq 3000); do transaction_record "FIRST$n" "LAST$n" 10.50 1 1 0 1 ITEM "R$n"; done >"$data/master.DAT"
(($(cd "$data" && "$batch" --list 2>/dev/null | wc -c) > 3 * 65536)) || fail "the listing is too short for the pipe"

# Memory from just enough to start (the libraries loaded, main reached: --version answers) to
# enough for the run: each run either stops, saying why and where to go on (3), or does it
# all (0); never an abort or a crash.
while IFS='|' read -r name args; do
    case="$name $args under ulimit -v"
    least=
    for kb in $(seq 20000 2000 120000); do
        # (below, a library's start-up may crash: the shell's word of it is not wanted)
        if { (ulimit -v "$kb" && exec "$name" --version) >/dev/null 2>&1; } 2>/dev/null; then
            least=$kb
            break
        fi
    done
    [[ -n $least ]] || { fail "it never starts"; continue; }
    stopped=0
    done_whole=0
    for kb in $(seq "$least" 2000 $((least + 60000))); do
        status=0
        # shellcheck disable=SC2086  # the arguments are words
        (cd "$data" && ulimit -v "$kb" && exec "$name" $args) >"$work/out" 2>"$work/err" <<<"" ||
            status=$?
        case $status in
            3)
                grep -q ": stopped: " "$work/err" ||
                    fail "$kb KB: status 3 without the reason: $(cat "$work/err")"
                [[ $name != "$batch" ]] || grep -q "again" "$work/err" ||
                    fail "$kb KB: no word of going on: $(cat "$work/err")"
                stopped=$((stopped + 1))
                ;;
            0) done_whole=$((done_whole + 1)) ;;
            *) fail "$kb KB: status $status: $(tail -n 3 "$work/err")" ;;
        esac
    done
    # The listing's threads are as many as the limit holds: it may run whole from the least
    # memory it starts with. The month-end run holds its sort's room besides.
    ((stopped > 0)) || [[ $name != "$batch" ]] || fail "no run was short of memory"
    ((done_whole > 0)) || fail "no run had memory enough"
done <<CASES
$batch|--output $work/out.prn
$BIN_DIR/acctstmt-data|list transactions --format csv
CASES

case="the month-end with PDFs under ulimit -v: the font is looked for before any thread draws"
example_files "$work/fonts"
for kb in $(seq 40000 4000 120000); do
    status=0
    rm -rf "$work/fonts/pdfs" "$work/fonts"/acctstmt-batch.journal*
    { (cd "$work/fonts" && ulimit -v "$kb" && exec "$batch" --output out.prn --pdf-dir pdfs) \
        >/dev/null 2>"$work/err"; } 2>/dev/null || status=$?
    case $status in
        0) ;;
        3) grep -q ": stopped: " "$work/err" || fail "$kb KB: status 3 without the reason: $(tail -n 2 "$work/err")" ;;
        *) fail "$kb KB: status $status: $(tail -n 2 "$work/err")" ;;
    esac
done

# A reader that has had enough ends the listing quietly, as filters do: 141, nothing said.
while IFS='|' read -r name args; do
    case="$name $args | head -1"
    # shellcheck disable=SC2086
    (cd "$data" && "$name" $args 2>"$work/err" | head -1 >/dev/null; exit "${PIPESTATUS[0]}") ||
        status=$?
    [[ $status == 141 ]] || fail "status $status, want 141"
    [[ ! -s $work/err ]] || fail "it said: $(cat "$work/err")"
    status=0
done <<CASES
$batch|--list
$BIN_DIR/acctstmt-data|list transactions
$BIN_DIR/acctstmt-data|export transactions
CASES

case="a listing small enough to wait in the stream's buffer | head -1: 141, whichever write meets the pipe"
mkdir -p "$work/buffered"
for ((i = 1; i <= 201; i++)); do customer_record "LIST$i" ANN "1 MAIN STREET" TOWN ""; done >"$work/buffered/names.dat"
for ((i = 1; i <= 201; i++)); do
    for ((k = 1; k <= 30; k++)); do transaction_record ANN "LIST$i" 10 0 0 0 1 ITEM "R$k"; done
done >"$work/buffered/master.DAT"
for trial in 1 2 3 4 5 6 7 8 9 10; do
    status=0
    (cd "$work/buffered" && "$batch" --list 2>"$work/err" | head -1 >/dev/null; exit "${PIPESTATUS[0]}") ||
        status=$?
    [[ $status == 141 ]] || fail "trial $trial: status $status, want 141: $(cat "$work/err")"
done

case="acctstmt-batch --list to a full device"
example_files "$work/small"  # a listing small enough to wait in the buffer to the end
status=0
(cd "$work/small" && "$batch" --list >/dev/full 2>"$work/err") || status=$?
[[ $status == 3 ]] || fail "status $status, want 3"
grep -q "standard output: write error" "$work/err" || fail "it said: $(cat "$work/err")"
! grep -q "listed" "$work/err" || fail "a listing that was not written was said as made: $(cat "$work/err")"

finish
