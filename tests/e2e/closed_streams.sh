#!/usr/bin/env bash
# Programs started with standard streams closed: nothing they say lands in a file they write,
# and a command run by vlpt starts with its three streams open. Signals that would end vlpt go
# to its command, and the printout is kept whole.
set -euo pipefail
: "${SOURCE_DIR:?SOURCE_DIR must name the source tree}"
# shellcheck source=lib/common.sh
source "$SOURCE_DIR/tests/e2e/lib/common.sh"

data="$work/data"
mkdir "$data"
{
    customer_record SMITH JOHN "12 HIGH STREET" SPRINGFIELD "IL 62701"
    customer_record DOE JANE "3 LOW ROAD" SHELBYVILLE "IL 62565"
} >"$data/names.dat"
{
    transaction_record JOHN SMITH 15.25 1.25 1.50 0 2 WIDGET A1001
    transaction_record JANE DOE 1E39 0 0 0 1 "TOO LARGE" B2
} >"$data/master.DAT"

case="acctstmt-batch with standard error closed"
status=0
(cd "$data" && "$BIN_DIR/acctstmt-batch" --output "$work/out.prn" 2>&-) || status=$?
[[ $status == 1 ]] || fail "status $status, want 1 (one customer fails)"
grep -q 'acctstmt-batch' "$work/out.prn" && fail "a diagnostic was written into the printout"
[[ $(grep -c $'\f' "$work/out.prn") == 1 ]] || fail "the printout is not SMITH JOHN's statement alone"

case="vlpt with standard error closed, and with all three"
# shellcheck disable=SC2016  # expanded by the command's shell
cmd='echo oops >&2; for fd in 0 1 2; do [ -e /proc/self/fd/$fd ] || echo "closed $fd" >>"$0"; done; printf x >"$ACCTSTMT_LPT1"'
status=0
"$BIN_DIR/vlpt" -o "$work/v.prn" -- sh -c "$cmd" "$work/closed" 2>&- || status=$?
[[ $status == 0 ]] || fail "status $status"
[[ $(cat "$work/v.prn") == x ]] || fail "capture: $(cat -A "$work/v.prn")"
status=0
"$BIN_DIR/vlpt" -o "$work/v3.prn" -- sh -c "$cmd" "$work/closed" <&- >&- 2>&- || status=$?
[[ $status == 0 ]] || fail "all closed: status $status"
[[ $(cat "$work/v3.prn") == x ]] || fail "all closed: capture: $(cat -A "$work/v3.prn")"
[[ ! -e $work/closed ]] || fail "the command started with $(cat "$work/closed")"

case="acctstmt-data with its input and error closed"
status=0
(cd "$data" && "$BIN_DIR/acctstmt-data" check <&- 2>&- >"$work/check.out") || status=$?
[[ $status == 1 ]] || fail "status $status, want 1 (an amount too large)"
grep -q 'TOO LARGE\|1E39' "$work/check.out" || fail "check said: $(cat "$work/check.out")"

# A command whose work is what it writes refuses to start without standard output (it would
# be /dev/null's), saying so: status 2, nothing done.
journal_before=$(cksum <"$data/acctstmt-batch.journal")
while IFS='|' read -r name args; do
    case="$name with standard output closed"
    status=0
    # shellcheck disable=SC2086  # the arguments are words
    (cd "$data" && "$BIN_DIR/$name" $args >&- 2>"$work/closed.err") || status=$?
    [[ $status == 2 ]] || fail "$args: status $status, want 2"
    grep -q "standard output is closed" "$work/closed.err" || fail "$args said: $(cat "$work/closed.err")"
done <<'CASES'
acctstmt-data|export transactions
acctstmt-data|list customers
acctstmt-data|check
acctstmt-batch|--list
acctstmt-batch|--report
CASES
[[ $(cksum <"$data/acctstmt-batch.journal") == "$journal_before" ]] || fail "a refused run wrote the journal"

case="a signal to vlpt goes to its command"
# INT and QUIT too, sent to vlpt alone (from the keys they reach the command themselves).
for sig in USR1 USR2 ALRM INT QUIT; do
    rm -f "$work/sig.prn"
    # shellcheck disable=SC2016  # expanded by the command's shell
    # A script's background job starts with INT and QUIT ignored: these are given back.
    env --default-signal=INT,QUIT "$BIN_DIR/vlpt" -o "$work/sig.prn" -- sh -c 'trap "printf done >\"\$ACCTSTMT_LPT1\"; exit 7" '"$sig"'; printf start >"$ACCTSTMT_LPT1"; while :; do sleep 0.05; done' &
    pid=$!
    for _ in $(seq 50); do [[ -s $work/sig.prn ]] && break; sleep 0.1; done
    kill "-$sig" "$pid"
    for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    if kill -0 "$pid" 2>/dev/null; then
        fail "$sig: vlpt and its command go on"
        for child in $(ps -o pid= --ppid "$pid"); do kill -9 "$child"; done
        kill -9 "$pid"
    fi
    status=0
    wait "$pid" || status=$?
    [[ $status == 7 ]] || fail "$sig: status $status, want the command's 7"
    [[ $(cat "$work/sig.prn") == startdone ]] || fail "$sig: capture: $(cat "$work/sig.prn")"
    pgrep -f 'while :; do sleep 0.05' >/dev/null && fail "$sig: the command was left running"
done

case="a child of the command that still prints when the command ends is waited for"
rm -f "$work/late.prn"
# shellcheck disable=SC2016  # expanded by the command's shell
"$BIN_DIR/vlpt" -o "$work/late.prn" -- sh -c 'exec 3>"$ACCTSTMT_LPT1"; (sleep 1; printf late >&3) & printf early >&3; exit 0' ||
    fail "status $?"
[[ $(cat "$work/late.prn") == earlylate ]] || fail "capture: $(cat "$work/late.prn")"

finish
