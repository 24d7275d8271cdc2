#!/usr/bin/env bash
# The journal and the sent log beside the data say what is done (a customer mailed, a run
# finished), so they are believed only as the data's own: one that others may write, or one of
# a user who is neither the operator, root nor of the data's group, is refused before anything
# is done (status 2), saying how to mend it; another operator of the shop's group goes on over
# the files the first one made.
set -euo pipefail
: "${SOURCE_DIR:?SOURCE_DIR must name the source tree}"
# shellcheck source=lib/common.sh
source "$SOURCE_DIR/tests/e2e/lib/common.sh"

batch="$BIN_DIR/acctstmt-batch"
python=/usr/bin/python3
# shellcheck source=lib/smtp.sh
source "$SOURCE_DIR/tests/e2e/lib/smtp.sh"
# shellcheck source=lib/operators.sh
source "$SOURCE_DIR/tests/e2e/lib/operators.sh"
trap 'smtp_stop; remove_operators; rm -rf "$work"; tt_cleanup' EXIT


smtp_certificate
example_files "$work/example"
"$batch" --dir "$work/example" --list --format csv >"$work/listing.csv" 2>/dev/null
# Every customer has an address.
"$python" - "$work/listing.csv" "$work/contacts.csv" <<'EOF'
import csv, sys
with open(sys.argv[2], "w", newline="") as c:
    w = csv.writer(c)
    w.writerow(["last_name", "first_name", "email"])
    for r in csv.DictReader(open(sys.argv[1], newline="")):
        w.writerow([r["last_name"], r["first_name"], "%s.%s@example.com" % (r["first_name"].lower(), r["record"])])
EOF

# The month-end by mail of the shop in $data, as USER (none: as we are), with ARGS; its exit
# status in $status.
month_end() {  # USER ERR ARGS...
    local who=$1 err=$2 settings=$work/mail.conf
    shift 2
    local as=()
    if [[ -n $who ]]; then
        # Each operator's mail settings are theirs alone.
        settings=$work/$who.conf
        cp "$work/mail.conf" "$settings"
        chown "$who" "$settings"
        as=(runuser -u "$who" --)
    fi
    status=0
    "${as[@]}" "$batch" --dir "$data" --mail "$work/contacts.csv" --mail-settings "$settings" \
        --output "$data/month.prn" "$@" 2>"$err" || status=$?
}
# The run again refused for FILE with the words WHY: status 2, nothing mailed or printed.
refused() {  # FILE WHY
    local before
    before=$(smtp_messages "$work"/s*)
    rm -f "$data/month.prn"
    month_end "" "$data/refused.err" --new-run
    [[ $status == 2 ]] || fail "status $status, want 2: $(cat "$data/refused.err")"
    grep -qxF "acctstmt-batch: $1: $2" "$data/refused.err" || fail "$(cat "$data/refused.err")"
    (($(smtp_messages "$work"/s*) == before)) || fail "it mailed"
    [[ ! -e $data/month.prn ]] || fail "it printed"
}

data=$work/shop
example_files "$data"
start_server "$work/s1"
month_end "" "$data/first.err"
[[ $status == 0 ]] || fail "the first run: status $status: $(cat "$data/first.err")"
journal=$data/acctstmt-batch.journal
log=$(find "$data" -name 'acctstmt-mail-*.log')
[[ -s $journal && -s $log ]] || fail "no journal or log: $(ls "$data")"

for file in "$journal" "$log"; do
    case="$(basename "$file") others may write: refused, and chmod o-w says how to mend it"
    chmod o+w "$file"
    refused "$file" \
        "others may write it (mode $(stat -c %04a "$file")), so any user could add lines to it: chmod o-w $file"
    chmod o-w "$file"
done

case="the journal and the log as the run left them are believed again"
month_end "" "$data/again.err" --new-run
[[ $status == 0 ]] || fail "status $status: $(cat "$data/again.err")"
smtp_stop

# Any member of the shop's group can plant a FIFO in the shop's directory: an open that waited
# for a writer would hang the run (the timer's too). Each is refused at once.
planted=$work/planted
example_files "$planted"
for what in journal report contacts settings; do
    case="a FIFO planted as the $what is refused at once"
    contacts=$work/contacts.csv settings=$work/mail.conf fifo=$planted/acctstmt-batch.journal
    case $what in
        contacts) contacts=$planted/fifo.csv fifo=$contacts ;;
        settings) settings=$planted/fifo.conf fifo=$settings ;;
    esac
    command=(--mail "$contacts" --mail-settings "$settings" --output "$planted/month.prn")
    [[ $what != report ]] || command=(--report)  # the journal only looked at
    mkfifo "$fifo"
    status=0
    timeout 10 "$batch" --dir "$planted" "${command[@]}" 2>"$planted/$what.err" || status=$?
    [[ $status == 2 ]] || fail "status $status, want 2 (124: it waited): $(cat "$planted/$what.err")"
    grep -q "not a regular file" "$planted/$what.err" || fail "$(cat "$planted/$what.err")"
    rm -f "$fifo"
done

if [[ $(id -u) == 0 ]] && command -v useradd >/dev/null; then
    shop_group="accttrust$$"
    groupadd "$shop_group"
    # The first operator's primary group is the shop's; the second is listed in it; the
    # outsider is in neither.
    useradd -M -N -g "$shop_group" -s /usr/sbin/nologin "accttr1$$"
    operators+=("accttr1$$")
    useradd -M -N -g nogroup -G "$shop_group" -s /usr/sbin/nologin "accttr2$$"
    operators+=("accttr2$$")
    useradd -M -N -g nogroup -s /usr/sbin/nologin "accttrx$$"
    operators+=("accttrx$$")
    first=${operators[0]} second=${operators[1]} outsider=${operators[2]}
    chmod 711 "$work"
    chmod 644 "$work/contacts.csv" "$work/cert.pem"
    data=$work/operators
    example_files "$data"
    chgrp "$shop_group" "$data" "$data/names.dat" "$data/master.DAT"
    chmod 2770 "$data"
    chmod 660 "$data/names.dat" "$data/master.DAT"

    case="a second operator of the shop's group continues the run the first one stopped"
    start_server "$work/s2" --fail-after 6
    month_end "$first" "$data/first.err"
    [[ $status == 3 ]] || fail "the first operator's run: status $status, want 3: $(cat "$data/first.err")"
    smtp_stop
    start_server "$work/s3"
    month_end "$second" "$data/second.err"
    [[ $status == 0 ]] || fail "the second operator's run: status $status: $(cat "$data/second.err")"
    grep -q "^acctstmt-batch: continuing the run of " "$data/second.err" || fail "$(cat "$data/second.err")"
    (($(smtp_messages "$work/s2" "$work/s3") == 25)) || fail "$(smtp_messages "$work/s2" "$work/s3") messages, want 25"
    journal=$data/acctstmt-batch.journal
    log=$(find "$data" -name 'acctstmt-mail-*.log')
    [[ $(stat -c %U "$journal") == "$first" && $(stat -c %U "$log") == "$first" ]] ||
        fail "the files are not the first operator's: $(stat -c '%U %n' "$journal" "$log")"

    case="a journal of an operator only listed in the shop's group is believed"
    chown "$second" "$journal"
    month_end "" "$data/finished.err"
    [[ $status == 0 ]] || fail "status $status: $(cat "$data/finished.err")"
    grep -q "^acctstmt-batch: the month-end begun .* finished .* ago" "$data/finished.err" ||
        fail "$(cat "$data/finished.err")"

    for file in "$journal" "$log"; do
        case="$(basename "$file") of a user not of the shop's group: refused, and who should own it said"
        chown "$outsider" "$file"
        refused "$file" \
            "it belongs to $outsider, who is neither you, root nor of the data's group $shop_group: give it to you (chown root $file) or to another operator of $shop_group"
        chown "$first" "$file"
    done
    smtp_stop
else
    echo "skipped: needs root to make the shop's users"
fi

finish
