#!/usr/bin/env bash
# The month-end's systemd units as an administrator wants them: the service hardened as far as
# the run allows (systemd-analyze security 4.0 or lower with the operator's drop-in, the shop's
# directory writable and the printer devices allowed, its system-call filter letting through
# every call a run makes), after the network is up, and its failure noticed: the failed run's
# last lines in the journal and in root's mail where a sendmail is installed.
set -euo pipefail
: "${SOURCE_DIR:?SOURCE_DIR must name the source tree}"
: "${BUILD_DIR:?BUILD_DIR must name the build tree}"
# shellcheck source=lib/common.sh
source "$SOURCE_DIR/tests/e2e/lib/common.sh"
# shellcheck source=lib/smtp.sh
source "$SOURCE_DIR/tests/e2e/lib/smtp.sh"
trap 'smtp_stop; rm -rf "$work"; tt_cleanup' EXIT

command -v systemd-analyze >/dev/null || { echo "skipped: no systemd-analyze"; finish; exit; }
batch="$BIN_DIR/acctstmt-batch"
service=$BUILD_DIR/systemd/acctstmt-month-end@.service
notice=$BUILD_DIR/systemd/acctstmt-month-end-failed@.service
units=$work/units

# The units as installed, against the built programs, for the shop in /srv/shop run by its
# operator (the drop-in of the README).
mkdir -p "$units/acctstmt-month-end@srv-shop.service.d"
sed "s|^ExecStart=[^ ]*/acctstmt-batch|ExecStart=$batch|" "$service" >"$units/acctstmt-month-end@.service"
sed "s|^ExecStart=[^ ]*/month-end-failed|ExecStart=$SOURCE_DIR/systemd/month-end-failed|" "$notice" \
    >"$units/acctstmt-month-end-failed@.service"
cp "$SOURCE_DIR/systemd/acctstmt-month-end@.timer" "$units/"
printf '[Service]\nUser=alice\nGroup=shop\n' >"$units/acctstmt-month-end@srv-shop.service.d/override.conf"
analyze() { SYSTEMD_UNIT_PATH="$units:" systemd-analyze "$@"; }
# A property of the service as systemd reads it: its lines KEY=... (all of them).
setting() { sed -n "s/^$1=//p" "$units/acctstmt-month-end@.service"; }

case="the units hold together"
mkdir -p "$work/man/man1"
cp "$SOURCE_DIR/man/acctstmt-batch.1" "$work/man/man1/"
MANPATH=$work/man analyze verify acctstmt-month-end@srv-shop.service acctstmt-month-end@srv-shop.timer \
    acctstmt-month-end-failed@srv-shop.service >"$work/verify.log" 2>&1 ||
    fail "systemd-analyze verify: $(cat "$work/verify.log")"

case="the service's security exposure is 4.0 or lower"
analyze security --offline=yes acctstmt-month-end@srv-shop.service >"$work/security.log" 2>&1 ||
    fail "systemd-analyze security: $(tail -n 3 "$work/security.log")"
exposure=$(sed -n 's/.*Overall exposure level for [^:]*: \([0-9.]*\) .*/\1/p' "$work/security.log")
[[ -n $exposure ]] || fail "no exposure level: $(tail -n 3 "$work/security.log")"
awk -v e="${exposure:-99}" 'BEGIN { exit !(e <= 4.0) }' ||
    fail "exposure $exposure: $(grep '✗' "$work/security.log")"

case="what the run needs stays open: the shop's directory, the printer devices, the servers"
[[ $(setting ReadWritePaths) == %f && $(setting WorkingDirectory) == %f ]] ||
    fail "ReadWritePaths=$(setting ReadWritePaths) WorkingDirectory=$(setting WorkingDirectory)"
[[ $(setting ProtectSystem) == strict && $(setting ProtectHome) == read-only ]] ||
    fail "ProtectSystem=$(setting ProtectSystem) ProtectHome=$(setting ProtectHome)"
for device in char-lp char-usb char-ttyS; do
    setting DeviceAllow | grep -qx "$device rw" || fail "the printer devices $device are not allowed"
done
[[ $(setting RestrictAddressFamilies) == "AF_UNIX AF_INET AF_INET6" ]] ||
    fail "RestrictAddressFamilies=$(setting RestrictAddressFamilies)"

case="the run at boot waits for the network"
[[ $(setting Wants) == network-online.target && $(setting After) == network-online.target ]] ||
    fail "Wants=$(setting Wants) After=$(setting After)"
[[ $(setting OnFailure) == 'acctstmt-month-end-failed@%i.service' ]] || fail "OnFailure=$(setting OnFailure)"

# The system calls of a group of systemd's filter, its groups within it opened up.
calls_of() {
    local entry
    local -a within
    for entry in "$@"; do
        case $entry in
            @*)
                read -r -d '' -a within < <(systemd-analyze syscall-filter "$entry" | sed -n '2,$p' | sed 's/#.*//') || true
                calls_of "${within[@]}"
                ;;
            *) printf '%s\n' "$entry" ;;
        esac
    done
}
mapfile -t filters < <(setting SystemCallFilter)
if ((${#filters[@]} != 2)) || [[ ${filters[1]} != '~'* ]]; then fail "SystemCallFilter=${filters[*]}"; fi
# shellcheck disable=SC2086 # each filter is a list of words
calls_of ${filters[0]} | sort -u >"$work/allowed"
# shellcheck disable=SC2086
calls_of ${filters[1]#\~} | sort -u >"$work/denied"
# Runs as the service would make them, traced: every call they make is let through.
traced() {  # NAME ARGS...
    local name=$1
    shift
    (cd "$shop" && strace -f -qq -o "$work/$name.trace" "$batch" "$@" >/dev/null 2>"$work/$name.err") || true
    sed -E 's/^[0-9]+ +//; s/^([a-z0-9_]+)\(.*/\1/' "$work/$name.trace" | grep -E '^[a-z0-9_]+$' |
        sort -u >"$work/$name.calls"
    local refused
    refused=$(comm -23 "$work/$name.calls" "$work/allowed"; comm -12 "$work/$name.calls" "$work/denied")
    [[ -z $refused ]] || fail "$name: the filter refuses $(echo "$refused" | tr '\n' ' ')"
    (($(wc -l <"$work/$name.calls") > 20)) || fail "$name: too few calls traced: $(cat "$work/$name.err")"
    # MemoryDenyWriteExecute= refuses memory both writable and executable.
    ! grep -q 'PROT_WRITE|PROT_EXEC' "$work/$name.trace" || fail "$name: maps memory writable and executable"
}
if command -v strace >/dev/null; then
    case="the system-call filter lets every call of a run through"
    shop=$work/shop
    example_files "$shop"
    traced paper --output month.prn --pdf-dir mail
    traced report --report
    smtp_certificate
    start_server "$work/smtp"
    "$batch" --dir "$shop" --list --format csv 2>/dev/null |
        awk -F, 'NR == 1 { print "last_name,first_name,email"; next } { print $2 "," $3 ",x" NR "@example.com" }' \
            >"$shop/contacts.csv"
    traced mail --new-run --mail contacts.csv --mail-settings "$work/mail.conf" --output month.prn
    smtp_stop
    (($(smtp_messages "$work/smtp") > 0)) || fail "the traced mail run mailed nothing: $(cat "$work/mail.err")"
fi

# --- The notice of a failed run ---------------------------------------------------------------

# A run that fails: a statement that overflows cannot be made (exit status 1).
failing=$work/failing
mkdir "$failing"
customer_record SMITH JOHN "12 HIGH STREET" SPRINGFIELD "IL 62701" >"$failing/names.dat"
transaction_record JOHN SMITH 1E39 0 0 0 1 "TOO LARGE" B2 >"$failing/master.DAT"
status=0
(cd "$failing" && "$batch" --output month.prn 2>"$work/failed-run.log") || status=$?
[[ $status == 1 ]] || fail "the failing run: status $status, want 1: $(cat "$work/failed-run.log")"

# The system's journal and sendmail stand-ins: the journal gives the failed run's lines for its
# invocation; sendmail keeps what it was given.
fake=$work/fake
mkdir "$fake"
cat >"$fake/journalctl" <<EOF
#!/bin/sh
printf '%s\n' "\$*" >>"$work/journalctl.args"
cat "$work/failed-run.log"
EOF
cat >"$fake/sendmail" <<EOF
#!/bin/sh
printf '%s\n' "\$*" >"$work/sendmail.args"
cat >"$work/sendmail.in"
EOF
chmod +x "$fake/journalctl" "$fake/sendmail"
ln -s "$(command -v systemd-escape)" "$fake/systemd-escape"
# The notice as systemd starts it after the failure (OnFailure=, with the failed run's
# invocation): its ExecStart with the instance.
notice_run() {  # PATH
    local -a exec
    read -r -a exec < <(sed -n 's/^ExecStart=//p' "$units/acctstmt-month-end-failed@.service")
    status=0
    env -i PATH="$1" MONITOR_INVOCATION_ID=0123abcd MONITOR_SERVICE_RESULT=exit-code \
        MONITOR_EXIT_STATUS=1 "${exec[@]//%i/srv-shop}" >"$work/notice.out" 2>&1 || status=$?
}

case="the failure notice writes the failed run's lines to the journal and mails them to root"
notice_run "$fake:/usr/bin:/bin"
[[ $status == 0 ]] || fail "status $status: $(cat "$work/notice.out")"
grep -qx '.*_SYSTEMD_INVOCATION_ID=0123abcd' "$work/journalctl.args" || fail "journalctl $(cat "$work/journalctl.args")"
grep -q "^The month-end run of the shop in /srv/shop failed (exit-code, exit status 1)" "$work/notice.out" ||
    fail "$(cat "$work/notice.out")"
grep -qF "$(grep Overflow "$work/failed-run.log")" "$work/notice.out" || fail "the run's lines are not in: $(cat "$work/notice.out")"
[[ $(cat "$work/sendmail.args" 2>/dev/null) == "-oi root" ]] || fail "sendmail $(cat "$work/sendmail.args" 2>/dev/null)"
for line in 'To: root' 'Subject: The month-end run of /srv/shop failed on ' "$(grep Overflow "$work/failed-run.log")"; do
    grep -qF "$line" "$work/sendmail.in" 2>/dev/null || fail "the mail lacks '$line': $(cat "$work/sendmail.in" 2>/dev/null)"
done

case="without a sendmail the notice is the journal's alone"
rm "$fake/sendmail" "$work/sendmail.in"
notice_run "$fake:/usr/bin:/bin"
[[ $status == 0 ]] || fail "status $status: $(cat "$work/notice.out")"
grep -qF "$(grep Overflow "$work/failed-run.log")" "$work/notice.out" || fail "$(cat "$work/notice.out")"
[[ ! -e $work/sendmail.in ]] || fail "it mailed"

finish
