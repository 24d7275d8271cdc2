# shellcheck shell=bash
# The start every end-to-end script of the real programs shares. Source it first:
#
#   source "$SOURCE_DIR/tests/e2e/lib/common.sh"
#
# It checks BIN_DIR and SOURCE_DIR, brings in the record helpers (records.sh) and the terminal
# helpers (terminal.sh), and gives:
#   work                    a scratch directory, removed at exit together with the terminal's
#   case                    the name of the case under way, for the messages
#   fail MESSAGE            says what failed in the current case and counts it
#   check COMMAND...        runs the command; counts a failure when it fails
#   RULE                    the rule line, 80 "="
#   one_customer_files DIR  names.dat and master.DAT of SMITH JOHN with one purchase
#   new_runs                the path of acctstmt-batch that begins a new run each time
#   finish                  the closing line and the exit status of the script

: "${BIN_DIR:?BIN_DIR must name the built binaries}"
: "${SOURCE_DIR:?SOURCE_DIR must name the source tree}"

# shellcheck source=records.sh
source "$SOURCE_DIR/tests/e2e/lib/records.sh"
# shellcheck source=terminal.sh
source "$SOURCE_DIR/tests/e2e/lib/terminal.sh"

work=$(mktemp -d)
trap 'rm -rf "$work"; tt_cleanup' EXIT
failures=0
case=""
RULE=$(printf '=%.0s' {1..80})
export RULE

fail() {
    echo "FAIL [${case:-main}]: $*" >&2
    failures=$((failures + 1))
}

check() { "$@" || fail "$*"; }

one_customer_files() {  # DIR
    customer_record SMITH JOHN "12 HIGH STREET" SPRINGFIELD "IL 62701" >"$1/names.dat"
    transaction_record JOHN SMITH 15.25 1.25 1.50 0 2 WIDGET A1001 >"$1/master.DAT"
}

# example_files DIR: a new directory holding the example shop's data files.
example_files() {
    mkdir "$1"
    cp "$SOURCE_DIR/examples/names.dat" "$SOURCE_DIR/examples/master.DAT" "$1/"
}

# new_runs: the path of acctstmt-batch with --new-run, for scripts whose every case is a run of
# its own: a finished run of an earlier case in the same data must not keep it from sending.
new_runs() {
    local path=$work/acctstmt-batch-new-run
    if [[ ! -x $path ]]; then
        printf '#!/bin/sh\nexec "%s" --new-run "$@"\n' "$BIN_DIR/acctstmt-batch" >"$path"
        chmod +x "$path"
    fi
    printf '%s\n' "$path"
}

# Waits until process PID has written BYTES (its wchar), at most 5 s: a stop that must come in
# the middle of a run, whatever the machine's speed.
wait_written() {  # PID BYTES
    local written
    for _ in $(seq 500); do
        written=$(awk '$1 == "wchar:" { print $2 }' "/proc/$1/io" 2>/dev/null || echo 0)
        ((${written:-0} >= $2)) && return 0
        sleep 0.01
    done
}

# stop_processes PID...: each of the script's background processes ended and reaped.
stop_processes() {
    local pid
    for pid in "$@"; do
        kill "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    done
}

finish() {
    local name
    name=$(basename "$0")
    if ((failures > 0)); then
        echo "$name: $failures failure(s)" >&2
        exit 1
    fi
    echo "$name: ok"
}
