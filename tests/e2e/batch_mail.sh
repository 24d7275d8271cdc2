#!/usr/bin/env bash
# The month-end run by mail, against a real mail server on loopback (STARTTLS or implicit TLS
# on a certificate made here, a login): every message parsed back and its PDF compared with
# the PDF directory's, every customer mailed or printed exactly once, through a dry run, a
# server that fails part way and a run again with the log, a refused address, a wrong
# password, a stop while the server has not yet greeted and a settings file others can read.
set -euo pipefail
: "${SOURCE_DIR:?SOURCE_DIR must name the source tree}"
# shellcheck source=lib/common.sh
source "$SOURCE_DIR/tests/e2e/lib/common.sh"

# Each case is a run of its own.
batch=$(new_runs)
python=/usr/bin/python3
lib="$SOURCE_DIR/tests/e2e/lib"
# shellcheck source=lib/smtp.sh
source "$SOURCE_DIR/tests/e2e/lib/smtp.sh"
trap 'smtp_stop; rm -rf "$work"; tt_cleanup' EXIT

# A server in DIR with the test's login, and ARGS; its port in $port.
start_server() { smtp_start "$1" --user shop --password 'pa55 word#1' "${@:2}"; }
# The distinct client connections a server saw.
connections() { if [[ -f $1/connections ]]; then sort -u "$1/connections" | wc -l; else echo 0; fi; }

smtp_certificate

data="$work/data"
example_files "$data"
"$batch" --dir "$data" --list --format csv >"$work/listing.csv" 2>/dev/null
# Two customers in three have an address; the contacts file is the listing plus a column.
"$python" - "$work/listing.csv" "$work/contacts.csv" "$work/expect" <<'EOF'
import csv, sys
rows = list(csv.DictReader(open(sys.argv[1], newline="")))
with open(sys.argv[2], "w", newline="") as c, open(sys.argv[3], "w") as e:
    w = csv.writer(c)
    w.writerow(["record", "last_name", "first_name", "email"])
    for i, r in enumerate(rows):
        address = "" if i % 3 == 2 else "%s.%s@example.com" % (r["first_name"].lower(), r["record"])
        w.writerow([r["record"], r["last_name"], r["first_name"], address])
        e.write("mail %s %s\n" % (r["record"], address) if address else "print %s\n" % r["record"])
EOF
grep -c ^mail "$work/expect" >"$work/to_mail"
to_mail=$(cat "$work/to_mail")

settings() {  # URL FILE
    printf '%s\n' '# the test server' "url = $1" 'user = shop' 'password = pa55 word#1' \
        'from = Shop Billing <billing@shop.example>' "ca-file = $work/cert.pem" >"$2"
    chmod 600 "$2"
}
# Nothing the run said or wrote shows the password.
no_password() {
    if grep -rqF 'pa55 word' "$@" 2>/dev/null; then fail "the password shows in $*"; fi
}
# The run by mail of the test's data and contacts, its standard error in ERR; its exit status in
# $status.
mail_run() {  # SETTINGS LOG ERR ARGS...
    local settings=$1 log=$2 err=$3
    shift 3
    status=0
    "$batch" --dir "$data" --mail "$work/contacts.csv" --mail-settings "$settings" \
        --mail-log "$log" "$@" 2>"$err" || status=$?
}
check_mail() {  # PRINTOUT SERVER_DIR...
    local printout=$1
    shift
    "$python" "$lib/check_mail.py" --listing "$work/listing.csv" --expect "$work/expect" \
        --pdf-dir "$work/pdfs" --printout "$printout" "$@" || fail "the messages or the printout"
}

case="a mixed run: the customers with an address mailed, the others printed, each once"
start_server "$work/s1"
settings "smtp://127.0.0.1:$port" "$work/mail.conf"
# The shop's operators share the data (the README's 660): another of them can continue the run.
chmod 660 "$data/names.dat"
mail_run "$work/mail.conf" "$work/sent.log" "$work/mixed.err" \
    --output "$work/month.prn" --pdf-dir "$work/pdfs"
[[ $status == 0 ]] || fail "status $status: $(cat "$work/mixed.err")"
check_mail "$work/month.prn" "$work/s1"
(($(smtp_messages "$work/s1") == to_mail)) || fail "$(smtp_messages "$work/s1") messages, want $to_mail"
(($(connections "$work/s1") == 1)) || fail "$(connections "$work/s1") connections, want 1"
if ! grep -q '^tls yes' "$work/s1/001.envelope" || ! grep -q '^auth yes' "$work/s1/001.envelope"; then
    fail "not sent over TLS after a login: $(cat "$work/s1/001.envelope")"
fi
grep -qx "acctstmt-batch: $((25 - to_mail)) statements printed, $to_mail mailed, 0 customers skipped, 0 failed, [0-9]* bytes printed, 25 PDFs written" \
    "$work/mixed.err" || fail "summary: $(cat "$work/mixed.err")"
(($(grep -vc '^#' "$work/sent.log") == to_mail)) || fail "the log: $(cat "$work/sent.log")"
[[ $(stat -c %a "$work/sent.log") == 660 ]] || fail "the log's mode $(stat -c %a "$work/sent.log"), names.dat's 660"
grep -q $'\t2\tBALDWIN\tTHOMAS\tthomas.2@example.com\t<[^>]*@shop.example>\t250 ' "$work/sent.log" ||
    fail "a line of the log: $(grep BALDWIN "$work/sent.log")"
no_password "$work/mixed.err" "$work/sent.log"

case="the same run again with the log: nothing is mailed twice"
mail_run "$work/mail.conf" "$work/sent.log" "$work/again.err" --output "$work/again.prn"
[[ $status == 0 ]] || fail "status $status: $(cat "$work/again.err")"
(($(smtp_messages "$work/s1") == to_mail)) || fail "$(smtp_messages "$work/s1") messages now"
grep -q "0 mailed, $to_mail customers skipped ($to_mail mailed before, in $work/sent.log)" \
    "$work/again.err" || fail "summary: $(cat "$work/again.err")"
cmp -s "$work/month.prn" "$work/again.prn" || fail "the paper customers are not printed as before"

case="a dry run sends, prints and writes nothing, and says what would become of each"
rm -rf "$work/pdfs.dry"
mail_run "$work/mail.conf" "$work/dry.log" "$work/dry.err" --output "$work/dry.prn" \
    --pdf-dir "$work/pdfs.dry" --dry-run --format csv >"$work/dry.csv"
[[ $status == 0 ]] || fail "status $status: $(cat "$work/dry.err")"
[[ ! -e $work/dry.log && ! -e $work/dry.prn && ! -e $work/pdfs.dry ]] || fail "it wrote a file"
(($(smtp_messages "$work/s1") == to_mail)) || fail "it sent"
[[ $(sed -n 1p "$work/dry.csv") == $'record,last_name,first_name,action,detail\r' ]] ||
    fail "header: $(sed -n 1p "$work/dry.csv")"
grep -qx $'2,BALDWIN,THOMAS,mail,thomas.2@example.com\r' "$work/dry.csv" || fail "$(cat "$work/dry.csv")"
grep -qx $'3,CASTELLANO,RITA,print,no address\r' "$work/dry.csv" || fail "$(cat "$work/dry.csv")"
grep -q "statements to print, $to_mail to mail, .*; nothing was printed, mailed or written" \
    "$work/dry.err" || fail "summary: $(cat "$work/dry.err")"
# With the log of the mixed run, the dry run says who was mailed before.
mail_run "$work/mail.conf" "$work/sent.log" /dev/null --dry-run --format csv >"$work/dry2.csv"
[[ $status == 0 ]] || fail "status $status"
grep -q "^2,BALDWIN,THOMAS,skip,mailed: $work/sent.log:[0-9]*"$'\r$' "$work/dry2.csv" ||
    fail "$(grep BALDWIN "$work/dry2.csv")"
smtp_stop

case="the server fails after 3 messages: exit 3 and the hint; a run again sends the rest once"
start_server "$work/s2" --fail-after 3
settings "smtp://127.0.0.1:$port" "$work/fail.conf"
rm -rf "$work/pdfs"
mail_run "$work/fail.conf" "$work/resume.log" "$work/fail.err" \
    --output "$work/resume.prn" --pdf-dir "$work/pdfs"
[[ $status == 3 ]] || fail "status $status, want 3"
grep -q "mail server smtp://127.0.0.1:$port: .*451 4.3.0 try again later.*run again with --mail-log $work/resume.log" \
    "$work/fail.err" || fail "message: $(cat "$work/fail.err")"
[[ ! -e $work/resume.prn ]] || fail "the printout of a stopped run was put in place"
(($(grep -vc '^#' "$work/resume.log") == 3)) || fail "the log: $(cat "$work/resume.log")"
smtp_stop
start_server "$work/s3"
settings "smtp://127.0.0.1:$port" "$work/fail.conf"
mail_run "$work/fail.conf" "$work/resume.log" "$work/resume.err" \
    --output "$work/resume.prn" --pdf-dir "$work/pdfs"
[[ $status == 0 ]] || fail "status $status: $(cat "$work/resume.err")"
check_mail "$work/resume.prn" "$work/s2" "$work/s3"
(($(grep -vc '^#' "$work/resume.log") == to_mail)) || fail "the log: $(cat "$work/resume.log")"
smtp_stop

case="an address the server refuses for good: said, and that customer printed instead"
start_server "$work/s4" --refuse thomas.2@example.com
settings "smtp://127.0.0.1:$port" "$work/refuse.conf"
mail_run "$work/refuse.conf" "$work/refuse.log" "$work/refuse.err" \
    --output "$work/refuse.prn" --pdf-dir "$work/pdfs"
[[ $status == 1 ]] || fail "status $status, want 1"
grep -qx 'acctstmt-batch: names.dat:2: BALDWIN THOMAS: the server refused thomas.2@example.com: 550 5.1.1 <thomas.2@example.com>: no such mailbox here; printed instead' \
    "$work/refuse.err" || fail "message: $(cat "$work/refuse.err")"
sed 's/^mail 2 .*/print 2/' "$work/expect" >"$work/expect.refused"
"$python" "$lib/check_mail.py" --listing "$work/listing.csv" --expect "$work/expect.refused" \
    --pdf-dir "$work/pdfs" --printout "$work/refuse.prn" "$work/s4" || fail "messages or printout"
! grep -q BALDWIN "$work/refuse.log" || fail "the refused message is in the log"

case="a wrong password: said clearly, nothing sent or printed"
sed -i 's/^password = .*/password = not the one/' "$work/refuse.conf"
mail_run "$work/refuse.conf" "$work/wrong.log" "$work/wrong.err" --output "$work/wrong.prn"
[[ $status == 3 ]] || fail "status $status, want 3"
grep -qx "acctstmt-batch: mail server smtp://127.0.0.1:$port: the server refused the user name or password (535 5.7.8 Authentication credentials invalid); nothing was sent" \
    "$work/wrong.err" || fail "message: $(cat "$work/wrong.err")"
[[ ! -e $work/wrong.prn ]] || fail "something was printed"
! grep -q 'not the one' "$work/wrong.err" || fail "the password shows"
smtp_stop

case="implicit TLS (smtps://)"
start_server "$work/s5" --smtps
settings "smtps://127.0.0.1:$port" "$work/smtps.conf"
mail_run "$work/smtps.conf" "$work/smtps.log" "$work/smtps.err" \
    --output "$work/smtps.prn" --pdf-dir "$work/pdfs"
[[ $status == 0 ]] || fail "status $status: $(cat "$work/smtps.err")"
check_mail "$work/smtps.prn" "$work/s5"
smtp_stop

case="a subject of 900 characters is folded: every message goes, its subject whole"
start_server "$work/s6" --smtps
settings "smtps://127.0.0.1:$port" "$work/long.conf"
long=$(printf 'statement%d ' $(seq 75))
long=${long% }
echo "subject = $long" >>"$work/long.conf"
mail_run "$work/long.conf" "$work/long.log" "$work/long.err" --output "$work/long.prn"
[[ $status == 0 ]] || fail "status $status: $(cat "$work/long.err")"
(($(smtp_messages "$work/s6") == to_mail)) || fail "$(smtp_messages "$work/s6") messages, want $to_mail"
"$python" - "$work/s6" "$long" <<'PY' || fail "the subjects as the server got them"
import email, email.policy, glob, sys
for name in glob.glob(sys.argv[1] + "/*.eml"):
    raw = open(name, "rb").read()
    head = raw.split(b"\r\n\r\n", 1)[0]
    lines = head.split(b"\r\n")
    assert all(len(line) <= 998 for line in lines), name
    at = next(i for i, line in enumerate(lines) if line.startswith(b"Subject: "))
    ours = [lines[at]] + [line for line in lines[at + 1:]]
    ours = ours[:1 + next((i for i, line in enumerate(ours[1:]) if not line.startswith(b" ")), len(ours) - 1)]
    assert len(ours) > 1 and all(len(line) <= 78 for line in ours), ours
    subject = email.message_from_bytes(raw, policy=email.policy.default)["Subject"]
    assert subject == sys.argv[2], (name, subject)
PY
smtp_stop

case="a SIGINT while the server has taken the connection but not greeted: a stop, nothing sent"
start_server "$work/s7" --delay-greeting 60
settings "smtp://127.0.0.1:$port" "$work/greet.conf"
"$batch" --dir "$data" --mail "$work/contacts.csv" --mail-settings "$work/greet.conf" \
    --mail-log "$work/greet.log" --output "$work/greet.prn" 2>"$work/greet.err" &
run_pid=$!
# The server notes each connection as it takes it: then the run waits for the greeting.
for ((i = 0; i < 200; i++)); do
    [[ -s $work/s7/connections ]] && break
    sleep 0.1
done
[[ -s $work/s7/connections ]] || fail "the run did not connect: $(cat "$work/greet.err")"
kill -INT "$run_pid"
status=0
wait "$run_pid" || status=$?
[[ $status == 130 ]] || fail "status $status, want 130: $(cat "$work/greet.err")"
grep -qx "acctstmt-batch: stopped; nothing was sent" "$work/greet.err" || fail "$(cat "$work/greet.err")"
(($(smtp_messages "$work/s7") == 0)) || fail "it mailed"
[[ ! -e $work/greet.prn ]] || fail "it printed"
smtp_stop

case="a settings file others can read is refused before anything is done"
chmod 644 "$work/smtps.conf"
mail_run "$work/smtps.conf" "$work/open.log" "$work/open.err" --output "$work/open.prn"
[[ $status == 2 ]] || fail "status $status, want 2"
grep -qx "acctstmt-batch: $work/smtps.conf: others may read or change it (mode 0644): it holds a password; make it its owner's alone with chmod 600 (or root's, its group's to read: chmod 640)" \
    "$work/open.err" || fail "message: $(cat "$work/open.err")"
[[ ! -e $work/open.log && ! -e $work/open.prn ]] || fail "it wrote a file"

case="a contacts file without an email column is refused"
cut -d, -f1-3 "$work/contacts.csv" >"$work/no_email.csv"
chmod 600 "$work/smtps.conf"
status=0
"$batch" --dir "$data" --mail "$work/no_email.csv" --mail-settings "$work/smtps.conf" --dry-run \
    >/dev/null 2>"$work/no_email.err" || status=$?
[[ $status == 2 ]] || fail "status $status, want 2"
grep -qx "acctstmt-batch: $work/no_email.csv:1: the columns last_name, first_name and email are needed" \
    "$work/no_email.err" || fail "message: $(cat "$work/no_email.err")"

finish
