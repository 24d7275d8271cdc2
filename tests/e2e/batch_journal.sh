#!/usr/bin/env bash
# The month-end run delivers every customer once across stops, reruns and days, through its
# journal: against a real mail server on loopback that can delay its reply, drop the connection
# after a message, or be killed, the same command is run again until the run is finished, and
# every customer is counted across all the runs: one message or one printed statement each,
# never two, and never none without the customer being named.
set -euo pipefail
: "${SOURCE_DIR:?SOURCE_DIR must name the source tree}"
# shellcheck source=lib/common.sh
source "$SOURCE_DIR/tests/e2e/lib/common.sh"

batch="$BIN_DIR/acctstmt-batch"
python=/usr/bin/python3
lib="$SOURCE_DIR/tests/e2e/lib"
runs=()
# shellcheck source=lib/smtp.sh
source "$SOURCE_DIR/tests/e2e/lib/smtp.sh"
# shellcheck source=lib/operators.sh
source "$SOURCE_DIR/tests/e2e/lib/operators.sh"
trap 'stop_processes "${runs[@]}"; smtp_stop; remove_operators; rm -rf "$work"; tt_cleanup' EXIT

# Waits until the servers of DIR... have kept N messages (at most 20 s).
wait_messages() {  # N DIR...
    local n=$1 i
    shift
    for ((i = 0; i < 200; i++)); do
        (($(smtp_messages "$@") >= n)) && return 0
        sleep 0.1
    done
    return 1
}

smtp_certificate

example_files "$work/example"
"$batch" --dir "$work/example" --list --format csv >"$work/listing.csv" 2>/dev/null
# Two customers in three have an address.
"$python" - "$work/listing.csv" "$work/contacts.csv" "$work/expect" <<'EOF'
import csv, sys
rows = list(csv.DictReader(open(sys.argv[1], newline="")))
with open(sys.argv[2], "w", newline="") as c, open(sys.argv[3], "w") as e, \
        open(sys.argv[3] + ".names", "w") as n:
    w = csv.writer(c)
    w.writerow(["last_name", "first_name", "email"])
    for i, r in enumerate(rows):
        address = "" if i % 3 == 2 else "%s.%s@example.com" % (r["first_name"].lower(), r["record"])
        w.writerow([r["last_name"], r["first_name"], address])
        e.write("mail %s %s\n" % (r["record"], address) if address else "print %s\n" % r["record"])
        n.write("%s %s %s\n" % (r["record"], r["first_name"], r["last_name"]))
EOF
to_mail=$(grep -c ^mail "$work/expect")

# The month-end of a fresh copy of the shop in $data, its printout in $data/month.prn.
new_shop() {  # NAME
    data=$work/$1
    rm -rf "$data"
    example_files "$data"
}
# The same command each time, in the background or not; its exit status in $status.
month_end() {  # ERR [faketime TIME]
    local err=$1
    shift
    status=0
    (cd "$data" && "$@" "$batch" --mail "$work/contacts.csv" --mail-settings "$work/mail.conf" \
        --output month.prn) 2>"$err" || status=$?
}
month_end_in_background() {  # ERR
    (cd "$data" && exec "$batch" --mail "$work/contacts.csv" --mail-settings "$work/mail.conf" \
        --output month.prn) 2>"$1" &
    run_pid=$!
    runs+=("$run_pid")
}
# Each customer counted across every server the shop's runs mailed through.
counted() {  # SERVER_DIR...
    cat "$data"/*.err >"$data/all.err" 2>/dev/null || true
    "$python" "$lib/count_deliveries.py" --expect "$work/expect" --printout "$data/month.prn" \
        --named "$data/all.err" "$@" 2>"$data/count.err" ||
        fail "$(cat "$data/count.err")"
}
# Runs the same command until its run is finished, at most 4 times; the last status in $status.
until_finished() {  # NAME
    local i
    for ((i = 1; i <= 4; i++)); do
        month_end "$data/$1.$i.err"
        grep -q "finished .* ago; --new-run" "$data/$1.$i.err" && return 0
        if ((status != 0 && status != 1)); then return 0; fi
    done
}

case="a stop while the server takes its time finishes the message and stops; the same command goes on"
new_shop stop
start_server "$work/slow" --delay-reply 1.5
month_end_in_background "$data/first.err"
wait_messages 1 "$work/slow" || fail "no message reached the server"
kill -TERM "$run_pid"
status=0
wait "$run_pid" || status=$?
[[ $status == 143 ]] || fail "status $status, want 143: $(cat "$data/first.err")"
grep -q "stopped" "$data/first.err" || fail "no word of the stop: $(cat "$data/first.err")"
grep -q $'\tmailed\t' "$data/acctstmt-batch.journal" || fail "the message in flight was not finished"
smtp_stop
start_server "$work/quick"
month_end "$data/second.err"
[[ $status == 0 ]] || fail "status $status: $(cat "$data/second.err")"
grep -q "^acctstmt-batch: continuing the run of [0-9-]* [0-9:]*: [1-9][0-9]* of 25 delivered" \
    "$data/second.err" || fail "no word of the continue: $(cat "$data/second.err")"
counted "$work/slow" "$work/quick"
(($(smtp_messages "$work/slow" "$work/quick") == to_mail)) ||
    fail "$(smtp_messages "$work/slow" "$work/quick") messages, want $to_mail"

case="a finished run sends nothing again in its month"
month_end "$data/third.err"
[[ $status == 0 ]] || fail "status $status"
grep -qx "acctstmt-batch: the month-end begun [0-9-]* [0-9:]* finished [0-9]* [a-z]* ago; --new-run to start another" \
    "$data/third.err" || fail "$(cat "$data/third.err")"
(($(smtp_messages "$work/quick" "$work/slow") == to_mail)) || fail "it sent again"
smtp_stop

case="--report lists every customer with how its statement went"
status=0
"$batch" --dir "$data" --report --format csv >"$work/report.csv" 2>"$work/report.err" || status=$?
[[ $status == 0 ]] || fail "status $status: $(cat "$work/report.err")"
(($(grep -c ',delivered,' "$work/report.csv") == 25)) || fail "$(cat "$work/report.csv")"
grep -q '^2,BALDWIN,THOMAS,mail,delivered,[0-9T:-]*,<[^>]*@shop.example>'$'\r$' "$work/report.csv" ||
    fail "$(grep BALDWIN "$work/report.csv")"
grep -q '^3,CASTELLANO,RITA,file,delivered,' "$work/report.csv" || fail "$(grep CASTELLANO "$work/report.csv")"
grep -qx "acctstmt-batch: the run of [0-9-]* (begun .*) is finished: 25 delivered, 0 open, 0 uncertain, 0 failed, 0 skipped" \
    "$work/report.err" || fail "$(cat "$work/report.err")"

case="the connection lost after a message: that customer is uncertain, named, and not mailed again"
new_shop dropped
start_server "$work/drop" --drop-after 3
month_end "$data/first.err"
[[ $status == 3 ]] || fail "status $status, want 3: $(cat "$data/first.err")"
grep -q "may have been mailed" "$data/first.err" || fail "not named: $(cat "$data/first.err")"
smtp_stop
start_server "$work/after"
until_finished dropped
[[ $status == 1 ]] || fail "status $status, want 1 (an uncertain message named)"
grep -q "may have been mailed .*--resend-uncertain" "$data/dropped.1.err" ||
    fail "the continue does not name it: $(cat "$data/dropped.1.err")"
counted "$work/drop" "$work/after"
(($(smtp_messages "$work/drop" "$work/after") == to_mail)) || fail "$(smtp_messages "$work/drop" "$work/after") messages"
# Settled by the operator who found it in the server's log: journalled, sent to nobody.
cp -R "$data" "$work/settled"
status=0
(cd "$work/settled" && "$batch" --mail "$work/contacts.csv" --mail-settings "$work/mail.conf" \
    --output month.prn --uncertain-delivered) 2>"$work/settled/settle.err" || status=$?
[[ $status == 0 ]] || fail "settled: status $status: $(cat "$work/settled/settle.err")"
grep -q "is settled as delivered" "$work/settled/settle.err" || fail "$(cat "$work/settled/settle.err")"
(($(smtp_messages "$work/drop" "$work/after") == to_mail)) || fail "settling sent a message"
grep -q $'\tsettled\t' "$work/settled/acctstmt-batch.journal" || fail "the journal does not keep it"
status=0
"$batch" --dir "$work/settled" --report >/dev/null 2>"$work/settled/report.err" || status=$?
[[ $status == 0 ]] || fail "report: status $status: $(cat "$work/settled/report.err")"
grep -q " 0 uncertain" "$work/settled/report.err" || fail "$(cat "$work/settled/report.err")"
# Sent again on purpose: the same Message-ID, so that mail programs fold the two.
status=0
(cd "$data" && "$batch" --mail "$work/contacts.csv" --mail-settings "$work/mail.conf" \
    --output month.prn --resend-uncertain) 2>"$data/resend.err" || status=$?
[[ $status == 0 ]] || fail "status $status: $(cat "$data/resend.err")"
(($(smtp_messages "$work/drop" "$work/after") == to_mail + 1)) || fail "not sent again"
first_id=$(grep -h '^Message-ID:' "$work/drop/003.eml")
again=$(grep -l "^${first_id}" "$work/after"/*.eml | wc -l)
((again == 1)) || fail "the message sent again has another Message-ID than $first_id"
smtp_stop

case="killed at random moments: the same command again, until finished, delivers each once"
for trial in 1 2 3 4 5; do
    new_shop "kill$trial"
    start_server "$work/k$trial" --delay-reply 0.15
    month_end_in_background "$data/killed.err"
    sleep "0.$((RANDOM % 9 + 1))"
    kill -KILL "$run_pid" 2>/dev/null || true
    wait "$run_pid" 2>/dev/null || true
    smtp_stop
    start_server "$work/k$trial.after"
    until_finished "kill$trial"
    ((status == 0 || status == 1)) || fail "trial $trial: status $status"
    grep -q "finished .* ago; --new-run" "$data"/kill"$trial".*.err || [[ $status == 1 ]] ||
        fail "trial $trial: the run did not finish"
    counted "$work/k$trial" "$work/k$trial.after"
    smtp_stop
done

case="a run stopped in the last minute of a month goes on after midnight in the same run and log"
# This month's last day and the next month's first, from today: the case never ages.
last_day=$(date -d "$(date +%Y-%m-01) +1 month -1 day" +%Y-%m-%d)
next_day=$(date -d "$last_day +1 day" +%Y-%m-%d)
new_shop midnight
start_server "$work/night" --delay-reply 1
# Only the calendar is set: the run's time-outs keep the real monotonic clock.
export FAKETIME_DONT_FAKE_MONOTONIC=1
(cd "$data" && exec faketime -f "@$last_day 23:59:30" "$batch" --mail "$work/contacts.csv" \
    --mail-settings "$work/mail.conf" --output month.prn) 2>"$data/night.err" &
run_pid=$!
runs+=("$run_pid")
wait_messages 2 "$work/night" || fail "no message reached the server: $(cat "$data/night.err")"
# faketime runs the program as its child: the stop goes to the program itself.
night_pid=$(pgrep -P "$run_pid") || fail "the run under faketime is gone: $(cat "$data/night.err")"
kill -INT "$night_pid"
wait "$run_pid" || true
grep -q "stopped" "$data/night.err" || fail "no word of the stop: $(cat "$data/night.err")"
smtp_stop
start_server "$work/morning"
month_end "$data/morning.err" faketime -f "@$next_day 00:00:40"
[[ $status == 0 ]] || fail "status $status: $(cat "$data/morning.err")"
grep -q "continuing the run of $last_day 23:59" "$data/morning.err" || fail "$(cat "$data/morning.err")"
[[ -f $data/acctstmt-mail-${last_day:0:7}.log && ! -e $data/acctstmt-mail-${next_day:0:7}.log ]] ||
    fail "the log of the run's month: $(ls "$data")"
grep -q "Today is $(date -d "$last_day" +%m-%d-%Y)" "$data/month.prn" ||
    fail "the statements are not of the run's date"
counted "$work/night" "$work/morning"
smtp_stop
unset FAKETIME_DONT_FAKE_MONOTONIC

case="names.dat edited between a stop and the continue changes nobody's state"
new_shop edited
start_server "$work/e1" --fail-after 6
month_end "$data/first.err"
[[ $status == 3 ]] || fail "status $status, want 3"
smtp_stop
# The first customer, mailed already, is taken out; the others move up a record.
tail -c +134 "$data/names.dat" >"$data/names.new" && mv "$data/names.new" "$data/names.dat"
start_server "$work/e2"
month_end "$data/second.err"
# The contacts' line of the customer taken out is now of nobody: said, and so status 1.
[[ $status == 1 ]] || fail "status $status: $(cat "$data/second.err")"
grep -q "contacts.csv:2: no customer in names.dat is named ABERNATHY CLAIRE" "$data/second.err" ||
    fail "$(cat "$data/second.err")"
counted "$work/e1" "$work/e2"
(($(smtp_messages "$work/e1" "$work/e2") == to_mail)) || fail "$(smtp_messages "$work/e1" "$work/e2") messages, want $to_mail"
smtp_stop

case="the journal is as private as names.dat, and never written through a link"
new_shop modes
chmod 640 "$data/names.dat"
(cd "$data" && "$batch" --output month.prn) 2>/dev/null
[[ $(stat -c %a "$data/acctstmt-batch.journal") == 640 ]] ||
    fail "mode $(stat -c %a "$data/acctstmt-batch.journal") beside names.dat's 640"
new_shop open_modes
chmod 666 "$data/names.dat"
(cd "$data" && "$batch" --output month.prn) 2>/dev/null
[[ $(stat -c %a "$data/acctstmt-batch.journal") == 660 ]] ||
    fail "mode $(stat -c %a "$data/acctstmt-batch.journal"): others may never read it"
new_shop linked
ln -s "$work/elsewhere" "$data/acctstmt-batch.journal"
status=0
(cd "$data" && "$batch" --output month.prn) 2>"$data/link.err" || status=$?
[[ $status == 2 && ! -e $work/elsewhere && ! -e $data/month.prn ]] || fail "status $status; $(ls "$work")"
grep -q "acctstmt-batch.journal: a link: it is never written through one" "$data/link.err" ||
    fail "$(cat "$data/link.err")"

case="a second operator of the shop continues the run the first one stopped, over its files"
if [[ $(id -u) == 0 ]] && command -v useradd >/dev/null; then
    shop_group="acctshop$$"
    groupadd "$shop_group"
    for who in "acctop1$$" "acctop2$$"; do
        useradd -M -N -g "$shop_group" -s /usr/sbin/nologin "$who"
        operators+=("$who")
    done
    chmod 711 "$work"
    chmod 644 "$work/contacts.csv" "$work/cert.pem"
    new_shop operators
    chgrp "$shop_group" "$data" "$data/names.dat" "$data/master.DAT"
    chmod 2770 "$data"
    chmod 660 "$data/names.dat" "$data/master.DAT"
    start_server "$work/o1" --fail-after 6
    # Each operator's mail settings are theirs alone (they hold the password).
    as_operator() {  # WHO ERR
        cp "$work/mail.conf" "$work/$1.conf"
        chown "$1" "$work/$1.conf"
        status=0
        (cd "$data" && runuser -u "$1" -- "$batch" --mail "$work/contacts.csv" \
            --mail-settings "$work/$1.conf" --output month.prn) 2>"$2" || status=$?
    }
    as_operator "${operators[0]}" "$data/first.err"
    [[ $status == 3 ]] || fail "the first operator's run: status $status, want 3: $(cat "$data/first.err")"
    smtp_stop
    start_server "$work/o2"
    as_operator "${operators[1]}" "$data/second.err"
    [[ $status == 0 ]] || fail "the second operator's run: status $status: $(cat "$data/second.err")"
    grep -q "^acctstmt-batch: continuing the run of " "$data/second.err" || fail "$(cat "$data/second.err")"
    counted "$work/o1" "$work/o2"
    for made in acctstmt-batch.journal month.prn acctstmt-mail-*.log; do
        # shellcheck disable=SC2086 # the log's name is a pattern
        [[ $(stat -c '%a %G' "$data"/$made) == "660 $shop_group" ]] ||
            fail "$made: $(stat -c '%a %G %U' "$data"/$made)"
    done
    smtp_stop
else
    echo "skipped: needs root to make the shop's operators"
fi

# A run of 4,000 customers in $data with PDFs, FILE cut to SIZE bytes once 50 PDFs are there:
# status 3 and the message MATCHED, and the statements after the cut not made.
cut_while_running() {  # FILE SIZE MATCHED
    for ((i = 1; i <= 4000; i++)); do customer_record "CUSTOMER$i" ANN "1 MAIN STREET" TOWN ""; done >"$data/names.dat"
    status=0
    (cd "$data" && exec "$batch" --output month.prn --pdf-dir pdfs) 2>"$data/cut.err" &
    run_pid=$!
    runs+=("$run_pid")
    for ((i = 0; i < 100; i++)); do
        (($(find "$data/pdfs" -name '*.pdf' 2>/dev/null | wc -l) >= 50)) && break
        sleep 0.05
    done
    truncate -s "$2" "$data/$1"
    wait "$run_pid" || status=$?
    [[ $status == 3 ]] || fail "status $status, want 3: $(cat "$data/cut.err")"
    grep -q "$3" "$data/cut.err" || fail "$(cat "$data/cut.err")"
    (($(find "$data/pdfs" -name '*.pdf' | wc -l) < 4000)) || fail "every statement was made"
}

case="names.dat cut short while the run goes stops it with the reason, never a statement of zeros"
data=$work/cut
mkdir -p "$data"
transaction_record ANN CUSTOMER1 10 0 0 0 1 ITEM R1 >"$data/master.DAT"
cut_while_running names.dat $((133 * 2000)) \
    "names.dat changed while the run went: record [0-9]* no longer holds the customer it held"

case="master.DAT cut short while the run goes stops it with the reason: no statement is made of what is gone"
data=$work/cut-master
mkdir -p "$data"
for ((i = 1; i <= 4000; i++)); do transaction_record ANN "CUSTOMER$i" 10 0 0 0 1 ITEM "R$i"; done >"$data/master.DAT"
cut_while_running master.DAT $((132 * 2000)) \
    "master.DAT changed while the run went: record [0-9]* no longer holds the transaction of the customer"

case="a mailed line a power cut lost: the sent log says the server took it, so it is not uncertain"
new_shop witness
start_server "$work/w1"
month_end "$data/first.err"
[[ $status == 0 ]] || fail "status $status: $(cat "$data/first.err")"
# What a power cut may take: the lines written since the last flush (the last reply and the end).
last_mailed=$(grep -n $'\tmailed\t' "$data/acctstmt-batch.journal" | tail -1 | cut -d: -f1)
sed -i -e "${last_mailed}d" -e '/\tend\(\t[0-9]*\)\?$/d' "$data/acctstmt-batch.journal"
month_end "$data/second.err"
[[ $status == 0 ]] || fail "status $status: $(cat "$data/second.err")"
(($(smtp_messages "$work/w1") == to_mail)) || fail "$(smtp_messages "$work/w1") messages, want $to_mail"
status=0
"$batch" --dir "$data" --report >/dev/null 2>"$data/report.err" || status=$?
[[ $status == 0 ]] || fail "report: status $status: $(cat "$data/report.err")"
grep -q "25 delivered, 0 open, 0 uncertain" "$data/report.err" || fail "$(cat "$data/report.err")"
smtp_stop

# A shop in $data of N customers alike, one item each, to be printed.
alike_shop() {  # NAME N
    data=$work/$1
    mkdir -p "$data"
    local i
    for ((i = 1; i <= $2; i++)); do customer_record "PAPER$i" ANN "1 MAIN STREET" TOWN ""; done >"$data/names.dat"
    for ((i = 1; i <= $2; i++)); do transaction_record ANN "PAPER$i" 10 0 0 0 1 ITEM "R$i"; done >"$data/master.DAT"
    for ((i = 1; i <= $2; i++)); do echo "print $i"; done >"$data/expect"
    for ((i = 1; i <= $2; i++)); do echo "$i ANN PAPER$i"; done >"$data/expect.names"
}

case="killed with -9 while printing: none missing, and what the continue prints again it names"
alike_shop paper-kill 3000
# The printer stops taking bytes in the middle of the printout, past the journal's first
# flushes: the run waits there for it, and is killed.
stall=$((1536 * 1024))
(cd "$data" && exec "$BIN_DIR/vlpt" -o "$data/first.prn" --stall-after "$stall" -- "$batch") \
    2>"$data/first.err" &
vlpt_pid=$!
runs+=("$vlpt_pid")
for ((i = 0; i < 500; i++)); do
    (($(stat -c %s "$data/first.prn" 2>/dev/null || echo 0) >= stall)) && break
    sleep 0.02
done
run_pid=$(pgrep -P "$vlpt_pid") || fail "the run under vlpt is gone: $(cat "$data/first.err")"
kill -KILL "$run_pid"
wait "$vlpt_pid" || true
grep -qE $'\tend(\t|$)' "$data/acctstmt-batch.journal" && fail "the run had finished before the kill"
status=0
(cd "$data" && "$BIN_DIR/vlpt" -o "$data/second.prn" -- "$batch") 2>"$data/second.err" || status=$?
[[ $status == 0 ]] || fail "status $status: $(cat "$data/second.err")"
grep -q "continuing the run of" "$data/second.err" || fail "$(cat "$data/second.err")"
cat "$data/first.prn" "$data/second.prn" >"$data/month.prn"
"$python" "$lib/count_deliveries.py" --expect "$data/expect" --printout "$data/month.prn" \
    --named "$data/second.err" 2>"$data/count.err" || fail "$(head -5 "$data/count.err")"

# The output file of a run killed at its Nth fsync: strace stops it there, deterministically.
killed_at_fsync() {  # N ERR
    (cd "$data" && exec strace -qq -o /dev/null -e trace=fsync -e inject=fsync:signal=KILL:when="$1" \
        "$batch" --output month.prn) 2>"$2" || true
}

case="--output killed just before and just after the file takes its name: the continue makes it once"
if command -v strace >/dev/null; then
    new_shop output-clean
    # Which fsync puts the file's name on the disk: the one after it takes the name.
    (cd "$data" && strace -qq -o "$data/trace" -e trace=fsync,renameat,renameat2,linkat "$batch" \
        --output month.prn) 2>/dev/null
    clean=$data/month.prn
    after=$(awk '/^fsync/ { n++ } /^(rename|linkat)/ { r = n } END { print r + 1 }' "$data/trace")
    for when in $((after - 1)) "$after"; do
        new_shop "output-$when"
        killed_at_fsync "$when" "$data/killed.err"
        grep -q $'\tplacing\t' "$data/acctstmt-batch.journal" ||
            fail "fsync $when: killed before the file's mark: $(cat "$data/acctstmt-batch.journal")"
        grep -q $'\tprinted$' "$data/acctstmt-batch.journal" && fail "fsync $when: killed too late"
        month_end_output_status=0
        (cd "$data" && "$batch" --output month.prn) 2>"$data/again.err" || month_end_output_status=$?
        ((month_end_output_status == 0)) || fail "fsync $when: status $month_end_output_status: $(cat "$data/again.err")"
        cmp -s "$clean" "$data/month.prn" ||
            fail "fsync $when: the file is not the run's: $(wc -c <"$data/month.prn") bytes, want $(wc -c <"$clean")"
        (cd "$data" && "$batch" --output month.prn) 2>"$data/third.err"
        grep -q "finished .* ago; --new-run" "$data/third.err" || fail "fsync $when: $(cat "$data/third.err")"
    done
else
    echo "skipped: needs strace"
fi

case="a last line cut off by a kill: named, its event not done, and the run goes on as if it were not there"
new_shop cut-line
(cd "$data" && "$batch" --output month.prn) 2>/dev/null
cp "$data/month.prn" "$data/clean.prn"
# The run as a kill in its middle leaves it: no end, the file not in place, a line half written.
sed -i -e '/\t\(placing\|printed\|end\)\(\t\|$\)/d' "$data/acctstmt-batch.journal"
journal_lines=$(wc -l <"$data/acctstmt-batch.journal")
truncate -s -9 "$data/acctstmt-batch.journal"
rm "$data/month.prn"
status=0
"$batch" --dir "$data" --report >/dev/null 2>"$data/report.err" || status=$?
[[ $status == 0 ]] || fail "report of the cut journal: status $status: $(cat "$data/report.err")"
grep -q " 0 delivered, 25 open" "$data/report.err" || fail "$(cat "$data/report.err")"
status=0
(cd "$data" && "$batch" --output month.prn) 2>"$data/again.err" || status=$?
[[ $status == 0 ]] || fail "status $status: $(cat "$data/again.err")"
grep -q "acctstmt-batch.journal:$journal_lines: the last line was cut off by a stop while it was written" \
    "$data/again.err" || fail "not named at line $journal_lines: $(cat "$data/again.err")"
cmp -s "$data/clean.prn" "$data/month.prn" || fail "the continue's file is not the run's"
bad_lines=$(grep -vc -E '^(#|[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9:]{8}'$'\t'')' "$data/acctstmt-batch.journal" || true)
((bad_lines == 0)) || fail "$bad_lines lines of the journal do not begin with their time"
status=0
"$batch" --dir "$data" --report >/dev/null 2>"$data/report.err" || status=$?
[[ $status == 0 ]] || fail "report: status $status: $(cat "$data/report.err")"

finish
