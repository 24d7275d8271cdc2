#!/usr/bin/env bash
# A data file cut or rewritten in place under a running month-end stops it with the reason
# (status 3), never as a run of statements of zeros and never as a finished run: its journal has
# no end, and the same command then goes on. Under acctstmt-data, the same change stops the
# command (status 2) instead of listing what the file no longer holds. Each change is made while
# the program is held still (SIGSTOP) at a point it has been seen to reach, and before its end.
set -euo pipefail
: "${SOURCE_DIR:?SOURCE_DIR must name the source tree}"
# shellcheck source=lib/common.sh
source "$SOURCE_DIR/tests/e2e/lib/common.sh"

batch="$BIN_DIR/acctstmt-batch"
tool="$BIN_DIR/acctstmt-data"
runs=()
# Every process of the script ended; one held still is let go first, or it never sees the signal.
cleanup() {
    local pid
    for pid in "${runs[@]}"; do kill -CONT "$pid" 2>/dev/null || true; done
    stop_processes "${runs[@]}"
    rm -rf "$work"
    tt_cleanup
}
trap cleanup EXIT

customers=1000
mkdir "$work/shop"
"$BIN_DIR/gen_data" --distinct --customers "$customers" --transactions 400000 "$work/shop" >/dev/null
names_bytes=$(stat -c %s "$work/shop/names.dat")
master_bytes=$(stat -c %s "$work/shop/master.DAT")

# The bytes process PID has read so far; 0 once it is gone.
read_so_far() {  # PID
    local key value
    while read -r key value; do
        [[ $key == rchar: ]] && echo "$value" && return
    done 2>/dev/null <"/proc/$1/io"
    echo 0
}

# The statements the journal in $data says were handed over.
handed() { grep -c $'\thanded\t' "$data/acctstmt-batch.journal" 2>/dev/null || true; }

# Holds the run PID still once it has read BYTES, while it has not handed over every
# statement: it has not yet made its last read. False when it ended or went past that first.
hold_at() {  # PID BYTES
    local i
    for ((i = 0; i < 6000; i++)); do
        kill -STOP "$1" 2>/dev/null || return 1
        if (($(read_so_far "$1") >= $2)); then
            (($(handed) < customers)) && return 0
            kill -CONT "$1"
            return 1
        fi
        kill -CONT "$1"
        sleep 0.001
    done
    return 1
}

# A fresh copy of the shop in $data, and a copy of its data files beside them.
new_shop() {  # NAME
    data=$work/$1
    mkdir -p "$data"
    cp "$work/shop/names.dat" "$work/shop/master.DAT" "$data/"
    cp "$data/names.dat" "$data/names.copy"
    cp "$data/master.DAT" "$data/master.copy"
}

# The month-end in $data, held once it has read BYTES, changed there by CHANGE...; then it must
# stop with status 3 and say REASON, leave its run unfinished, and the same command must go on
# with it and finish it.
changed_under_the_run() {  # BYTES REASON CHANGE...
    local bytes=$1 reason=$2 run_pid status=0
    shift 2
    (cd "$data" && exec "$batch" --output month.prn) 2>"$data/first.err" &
    run_pid=$!
    runs+=("$run_pid")
    if ! hold_at "$run_pid" "$bytes"; then
        wait "$run_pid" || true
        fail "the run was not held before its last read: $(cat "$data/first.err")"
        return
    fi
    (cd "$data" && "$@")
    kill -CONT "$run_pid"
    wait "$run_pid" || status=$?
    [[ $status == 3 ]] || fail "status $status, want 3: $(cat "$data/first.err")"
    grep -q "^acctstmt-batch: $reason" "$data/first.err" || fail "$(cat "$data/first.err")"
    grep -q "statements printed" "$data/first.err" || fail "no summary: $(cat "$data/first.err")"
    grep -qE $'\tend(\t|$)' "$data/acctstmt-batch.journal" && fail "the journal ends the run"
    status=0
    (cd "$data" && "$batch" --output month.prn) 2>"$data/again.err" || status=$?
    [[ $status == 0 ]] || fail "the same command again: status $status: $(cat "$data/again.err")"
    grep -q "^acctstmt-batch: continuing the run of " "$data/again.err" ||
        fail "the same command again did not go on: $(cat "$data/again.err")"
    grep -qE $'\tend(\t|$)' "$data/acctstmt-batch.journal" || fail "the run is not finished"
}

changed="changed while the run went: "
whole="its length or times are no longer what they were when the run began"

# Held a few megabytes into the walk over master.DAT (on a machine so fast that the walk is
# over by then, among the statements: the reason is the same).
in_the_walk=$((names_bytes + (1 << 20)))
# Held once the walk has read all of master.DAT, while the statements go.
after_the_walk=$((names_bytes + master_bytes))

case="master.DAT written again in place while the run walks it (the same bytes): stopped, not finished"
new_shop rewritten
changed_under_the_run "$in_the_walk" "master.DAT $changed$whole" sh -c 'cat master.copy >master.DAT'

case="master.DAT cut short while the run walks it: stopped at what is gone, never a statement of zeros"
new_shop cut
changed_under_the_run "$in_the_walk" "master.DAT $changed" truncate -s $((132 * 1000)) master.DAT

case="master.DAT emptied while the statements go: stopped at the first record gone"
new_shop emptied
changed_under_the_run "$after_the_walk" "master.DAT $changed" truncate -s 0 master.DAT

case="names.dat written again in place while the statements go: stopped, not finished"
new_shop names
changed_under_the_run "$after_the_walk" "names.dat $changed$whole" sh -c 'cat names.copy >names.dat'

# acctstmt-data's listing, held by the reader of its rows (a pipe that is full), master.DAT cut
# under it: the rows go as far as the file went, then the command stops and says why.
for command in "list transactions" "export transactions"; do
    case="acctstmt-data $command of a file cut under it stops with status 2 and the reason"
    new_shop "tool-${command// /-}"
    mkfifo "$data/rows"
    # shellcheck disable=SC2086 # the command's words
    "$tool" --dir "$data" $command --format csv >"$data/rows" 2>"$data/tool.err" &
    tool_pid=$!
    runs+=("$tool_pid")
    exec 3<"$data/rows"
    head -c 1000 <&3 >/dev/null  # its first rows: it read the file's first pieces
    truncate -s $((132 * 10)) "$data/master.DAT"
    rows=$(wc -l <&3)
    exec 3<&-
    status=0
    wait "$tool_pid" || status=$?
    [[ $status == 2 ]] || fail "status $status, want 2: $(cat "$data/tool.err")"
    grep -qx "acctstmt-data: master.DAT changed while it was read: record [0-9]* no longer holds all the bytes it held when it was opened" \
        "$data/tool.err" || fail "$(cat "$data/tool.err")"
    ((rows < 400000)) || fail "every record listed: $rows rows"
done

finish
