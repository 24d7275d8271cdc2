#!/usr/bin/env bash
# What following print jobs costs vlpt, against the tests' private CUPS scheduler (a raw queue
# whose backend keeps each job in a file):
#   - a month-end of about 200 and of about 800 statements to a stopped queue (the jobs wait;
#     vlpt is told not to wait for them): the time of the whole run, and the scheduler's
#     requests (its access log) for each job;
#   - a month-end of about 1,200 statements printed on a started queue of CUPS' default limits
#     (500 active jobs): vlpt's own processor time, its threads', sampled from /proc until it
#     ends (the month-end run's and the scheduler's are not in it).
#
#   bench/vlpt_queue.sh BIN_DIR
set -euo pipefail
BIN_DIR=$(realpath "$1")
SOURCE_DIR=$(cd "$(dirname "$0")/.." && pwd)
export BIN_DIR SOURCE_DIR
# shellcheck source=../tests/e2e/lib/common.sh
source "$SOURCE_DIR/tests/e2e/lib/common.sh"
# shellcheck source=../tests/e2e/lib/cups.sh
source "$SOURCE_DIR/tests/e2e/lib/cups.sh"
trap 'cups_stop; rm -rf "$work"; tt_cleanup' EXIT
chmod 755 "$work"
cups_start "$work/cups"
cups_setting "AccessLogLevel all"
cups_queue q

requests() { wc -l <"$CUPS_DIR/log/access_log"; }
ticks=$(getconf CLK_TCK)

# Month-ends of the given customer counts; each data directory made once.
shop() {  # CUSTOMERS
    [[ -d $work/shop$1 ]] && return
    mkdir "$work/shop$1"
    "$BIN_DIR/gen_data" --customers "$1" --transactions "$(($1 * 10))" "$work/shop$1" >/dev/null
}

cupsdisable q
for customers in 250 1040; do
    shop "$customers"
    before=$(requests)
    start=$(date +%s.%N)
    (cd "$work/shop$customers" && "$BIN_DIR/vlpt" -o "$work/out.prn" --wait 0 --queue q -- \
        "$BIN_DIR/acctstmt-batch" --new-run 2>"$work/err") || true
    end=$(date +%s.%N)
    jobs=$(sed -n 's/^acctstmt-batch: \([0-9]*\) statements printed.*/\1/p' "$work/err")
    asked=$(($(requests) - before))
    awk -v s="$start" -v e="$end" -v j="$jobs" -v r="$asked" \
        'BEGIN { printf "stopped queue: %d statements in %.2f s, %.1f requests a job\n", j, e - s, r / j }'
    cancel -a q
done
cupsenable q

shop 2000
(cd "$work/shop2000" && exec "$BIN_DIR/vlpt" -o "$work/out.prn" --wait 600 --queue q -- \
    "$BIN_DIR/acctstmt-batch" --new-run 2>"$work/err") &
printer=$!
start=$(date +%s.%N)
cpu=0
while kill -0 "$printer" 2>/dev/null; do
    # utime and stime, fields 14 and 15: the process's own threads, not its children.
    if read -ra stat <"/proc/$printer/stat" 2>/dev/null; then cpu=$((stat[13] + stat[14])); fi
    sleep 0.05
done
wait "$printer" || echo "vlpt: status $?: $(tail -3 "$work/err")"
end=$(date +%s.%N)
jobs=$(sed -n 's/^acctstmt-batch: \([0-9]*\) statements printed.*/\1/p' "$work/err")
awk -v c="$cpu" -v t="$ticks" -v j="$jobs" -v s="$start" -v e="$end" \
    'BEGIN { printf "started queue: %d jobs in %.1f s, vlpt itself %.2f s of processor time\n", j, e - s, c / t }'
grep "^vlpt: queue" "$work/err"
