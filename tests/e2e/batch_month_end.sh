#!/usr/bin/env bash
# A month-end is the days after it began, not a calendar month: on clocks set from today, the
# same command after midnight at a month's end sends nothing, weeks later begins the next
# month-end, and refuses to carry an unfinished one past its days silently; the live journal
# holds one month-end, the finished ones kept beside it and still readable; a new run counts
# the customers the sent log says were mailed; a killed PDF run leaves nothing hidden behind.
set -euo pipefail
: "${SOURCE_DIR:?SOURCE_DIR must name the source tree}"
# shellcheck source=lib/common.sh
source "$SOURCE_DIR/tests/e2e/lib/common.sh"

batch="$BIN_DIR/acctstmt-batch"
python=/usr/bin/python3
runs=()
# shellcheck source=lib/smtp.sh
source "$SOURCE_DIR/tests/e2e/lib/smtp.sh"
trap 'stop_processes "${runs[@]}"; smtp_stop; rm -rf "$work"; tt_cleanup' EXIT

# Only the calendar is set: the run's time-outs keep the real monotonic clock.
export FAKETIME_DONT_FAKE_MONOTONIC=1
last_day=$(date -d "$(date +%Y-%m-01) +1 month -1 day" +%Y-%m-%d)
next_day=$(date -d "$last_day +1 day" +%Y-%m-%d)
day_plus() { date -d "$1 +$2 days" +%Y-%m-%d; }  # DAY N

smtp_certificate
example_files "$work/example"
"$batch" --dir "$work/example" --list --format csv >"$work/listing.csv" 2>/dev/null
# Two customers in three have an address.
"$python" - "$work/listing.csv" "$work/contacts.csv" <<'EOF'
import csv, sys
rows = list(csv.DictReader(open(sys.argv[1], newline="")))
with open(sys.argv[2], "w", newline="") as c:
    w = csv.writer(c)
    w.writerow(["last_name", "first_name", "email"])
    for i, r in enumerate(rows):
        address = "" if i % 3 == 2 else "%s.%s@example.com" % (r["first_name"].lower(), r["record"])
        w.writerow([r["last_name"], r["first_name"], address])
EOF
to_mail=$(grep -c '@' "$work/contacts.csv")

new_shop() {  # NAME
    data=$work/$1
    rm -rf "$data"
    example_files "$data"
}
# The shop's month-end to the output file at TIME; its exit status in $status.
month_end_at() {  # TIME ERR ARGS...
    local time=$1 err=$2
    shift 2
    status=0
    (cd "$data" && faketime -f "@$time" "$batch" --output month.prn "$@") 2>"$err" || status=$?
}
run_lines() { grep -c $'^[^\t]*\trun\t' "$data/acctstmt-batch.journal" || true; }

case="finished at 23:59 on a month's last day: at 00:01 the next day the same command sends nothing"
new_shop midnight
month_end_at "$last_day 23:59:00" "$data/first.err"
[[ $status == 0 ]] || fail "status $status: $(cat "$data/first.err")"
cp "$data/month.prn" "$data/first.prn"
rm "$data/month.prn"
month_end_at "$next_day 00:01:00" "$data/morning.err"
[[ $status == 0 ]] || fail "status $status: $(cat "$data/morning.err")"
grep -qx "acctstmt-batch: the month-end begun $last_day 23:59 finished [0-9]* [a-z]* ago; --new-run to start another" \
    "$data/morning.err" || fail "$(cat "$data/morning.err")"
[[ ! -e $data/month.prn ]] || fail "it printed again"

case="twenty days after a month-end began, the same command begins the next; the last one is kept"
later=$(day_plus "$last_day" 20)
month_end_at "$later 06:00:00" "$data/later.err"
[[ $status == 0 ]] || fail "status $status: $(cat "$data/later.err")"
cmp -s "$data/first.prn" "$data/month.prn" && fail "the next month-end's statements are the last one's"
grep -q "Today is $(date -d "$later" +%m-%d-%Y)" "$data/month.prn" || fail "not of the new date"
(($(run_lines) == 1)) || fail "the live journal holds $(run_lines) runs"
[[ -f $data/acctstmt-batch.journal.$last_day ]] || fail "the last month-end was not kept: $(ls "$data")"
[[ $(stat -c %a "$data/acctstmt-batch.journal.$last_day") == "$(stat -c %a "$data/acctstmt-batch.journal")" ]] ||
    fail "the kept journal's mode: $(stat -c %a "$data/acctstmt-batch.journal.$last_day")"
status=0
"$batch" --dir "$data" --report --run "$last_day" --format csv >"$data/report.csv" 2>"$data/report.err" || status=$?
[[ $status == 0 ]] || fail "report of the kept run: status $status: $(cat "$data/report.err")"
grep -q "the run of ${last_day:0:7} (begun $last_day 23:59) is finished: 25 delivered" "$data/report.err" ||
    fail "$(cat "$data/report.err")"
status=0
"$batch" --dir "$data" --report --run 1999-01-01 >/dev/null 2>"$data/none.err" || status=$?
[[ $status == 2 ]] || fail "a month-end never kept: status $status"
grep -q "no such month-end was kept" "$data/none.err" || fail "$(cat "$data/none.err")"

case="four month-ends keep the live journal at one month-end's size, every one of them readable"
new_shop four
month_end_at "$(date +%Y-%m-%d) 10:00:00" "$data/0.err"
one=$(stat -c %s "$data/acctstmt-batch.journal")
for k in 1 2 3; do
    month_end_at "$(day_plus "$(date +%Y-%m-%d)" $((21 * k))) 10:00:00" "$data/$k.err"
    [[ $status == 0 ]] || fail "run $k: status $status: $(cat "$data/$k.err")"
done
size=$(stat -c %s "$data/acctstmt-batch.journal")
((size * 2 <= one * 3)) || fail "the live journal is $size bytes after four runs, one run's $one"
for k in 0 1 2; do
    day=$(day_plus "$(date +%Y-%m-%d)" $((21 * k)))
    "$batch" --dir "$data" --report --run "$day" >/dev/null 2>"$data/r$k.err" ||
        fail "run $k kept as $day: $(cat "$data/r$k.err")"
    grep -q "is finished: 25 delivered" "$data/r$k.err" || fail "$(cat "$data/r$k.err")"
done

case="an uncertain message left open is named by the next month's command, status 2, until settled"
new_shop uncertain
start_server "$work/drop" --drop-after 3
today=$(date +%Y-%m-%d)
month_end_at "$today 09:00:00" "$data/first.err" --mail "$work/contacts.csv" --mail-settings "$work/mail.conf"
[[ $status == 3 ]] || fail "status $status, want 3: $(cat "$data/first.err")"
smtp_stop
start_server "$work/after"
month_end_at "$(day_plus "$today" 1) 09:00:00" "$data/second.err" --mail "$work/contacts.csv" \
    --mail-settings "$work/mail.conf"
[[ $status == 1 ]] || fail "the continue: status $status, want 1: $(cat "$data/second.err")"
sent=$(smtp_messages "$work/drop" "$work/after")
month_end_at "$(day_plus "$today" 21) 06:00:00" "$data/next.err" --mail "$work/contacts.csv" \
    --mail-settings "$work/mail.conf"
[[ $status == 2 ]] || fail "next month: status $status, want 2: $(cat "$data/next.err")"
grep -q "the month-end begun $today 09:00 is still unfinished 20 days on (24 delivered, 1 uncertain" \
    "$data/next.err" || fail "$(cat "$data/next.err")"
grep -q -- "--uncertain-delivered" "$data/next.err" || fail "no word of how to settle it"
(($(smtp_messages "$work/drop" "$work/after") == sent)) || fail "it mailed"
month_end_at "$(day_plus "$today" 21) 06:05:00" "$data/settle.err" --mail "$work/contacts.csv" \
    --mail-settings "$work/mail.conf" --uncertain-delivered
[[ $status == 0 ]] || fail "settled: status $status: $(cat "$data/settle.err")"
(($(smtp_messages "$work/drop" "$work/after") == sent)) || fail "settling mailed"
status=0
"$batch" --dir "$data" --report >/dev/null 2>"$data/report.err" || status=$?
[[ $status == 0 ]] || fail "report: status $status: $(cat "$data/report.err")"
grep -q "is finished: 25 delivered, 0 open, 0 uncertain" "$data/report.err" || fail "$(cat "$data/report.err")"
# Settled, it is over: the same command then begins the next month-end, of its own date.
month_end_at "$(day_plus "$today" 21) 06:10:00" "$data/after.err" --mail "$work/contacts.csv" \
    --mail-settings "$work/mail.conf"
[[ $status == 0 ]] || fail "the next month-end: status $status: $(cat "$data/after.err")"
grep -q "Today is $(date -d "$(day_plus "$today" 21)" +%m-%d-%Y)" "$data/month.prn" ||
    fail "the next month-end's statements are not of its date"
smtp_stop

case="a finished month-end with a customer whose statement cannot be made stays a run with findings"
new_shop failed
transaction_record CLAIRE ABERNATHY 9E38 0 0 0 1 ITEM R9 >>"$data/master.DAT"
month_end_at "$today 09:00:00" "$data/first.err"
[[ $status == 1 ]] || fail "status $status, want 1: $(cat "$data/first.err")"
month_end_at "$today 10:00:00" "$data/again.err"
[[ $status == 1 ]] || fail "the same command again: status $status, want 1: $(cat "$data/again.err")"
grep -q "finished .* ago; --new-run to start another (1 customer failed in it: --report names them)" \
    "$data/again.err" || fail "$(cat "$data/again.err")"
# Unfinished past its days without mail: only a new month-end settles it.
new_shop stale
# A run to the output file stopped in its middle: its journal holds its first line only.
printf '# acctstmt-batch journal: time, event, fields; one line an event\n%s\trun\t%s\tfile:month.prn\tb\tm\n' \
    "${today}T09:00:00" "$today" >"$data/acctstmt-batch.journal"
chmod 640 "$data/acctstmt-batch.journal"
month_end_at "$(day_plus "$today" 21) 06:00:00" "$data/next.err"
[[ $status == 2 ]] || fail "next month: status $status, want 2: $(cat "$data/next.err")"
grep -q "is still unfinished 20 days on (0 delivered, 0 uncertain, 0 open in its journal): begin the next month-end with --new-run$" \
    "$data/next.err" || fail "$(cat "$data/next.err")"

case="--new-run in the month of a mail run: what the sent log lists counts as mailed earlier, and it finishes"
new_shop again
start_server "$work/again"
month_end_at "$today 09:00:00" "$data/first.err" --mail "$work/contacts.csv" --mail-settings "$work/mail.conf"
[[ $status == 0 ]] || fail "status $status: $(cat "$data/first.err")"
month_end_at "$today 11:00:00" "$data/new.err" --mail "$work/contacts.csv" --mail-settings "$work/mail.conf" --new-run
[[ $status == 0 ]] || fail "--new-run: status $status: $(cat "$data/new.err")"
(($(smtp_messages "$work/again") == to_mail)) || fail "$(smtp_messages "$work/again") messages, want $to_mail"
status=0
"$batch" --dir "$data" --report --format csv >"$data/report.csv" 2>"$data/report.err" || status=$?
[[ $status == 0 ]] || fail "report: status $status: $(cat "$data/report.err")"
grep -q "is finished: 25 delivered, 0 open" "$data/report.err" || fail "$(cat "$data/report.err")"
(($(grep -c ',mail (earlier run),delivered,' "$data/report.csv") == to_mail)) ||
    fail "$(grep -c 'earlier run' "$data/report.csv") said mailed earlier, want $to_mail"
smtp_stop

case="a run with PDFs killed while it replaces them: its continue leaves no hidden file behind"
data=$work/pdfs
mkdir -p "$data"
for ((i = 1; i <= 1500; i++)); do customer_record "PDF$i" ANN "1 MAIN STREET" TOWN ""; done >"$data/names.dat"
for ((i = 1; i <= 1500; i++)); do transaction_record ANN "PDF$i" 10 0 0 0 1 ITEM "R$i"; done >"$data/master.DAT"
(cd "$data" && "$batch" --output month.prn --pdf-dir pdfs) 2>/dev/null
# Killed as it gives the Nth PDF its name (strace: deterministic), each hidden file a kill
# can leave is there.
for when in 1 200 1400; do
    (cd "$data" && exec strace -qq -o /dev/null -e trace=renameat -e inject=renameat:signal=KILL:when="$when" \
        "$batch" --output month.prn --pdf-dir pdfs --new-run) 2>"$data/killed.err" || true
    (($(find "$data/pdfs" -name '.*' | wc -l) > 0)) || fail "rename $when: the kill left nothing to remove"
    status=0
    (cd "$data" && "$batch" --output month.prn --pdf-dir pdfs) 2>"$data/again.err" || status=$?
    [[ $status == 0 ]] || fail "rename $when: status $status: $(cat "$data/again.err")"
    left=$(find "$data/pdfs" -name '.*' | wc -l)
    ((left == 0)) || fail "rename $when: $left hidden files left: $(find "$data/pdfs" -name '.*' | head -3)"
    (($(find "$data/pdfs" -name '*.pdf' | wc -l) == 1500)) || fail "rename $when: PDFs missing"
done

finish
