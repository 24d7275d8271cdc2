#!/usr/bin/env bash
# Start-up of the real program without any terminal, keys on standard input: missing data
# files are created empty and nothing else; upper-case names from an old system are used as
# they are; the end of the input ends the program with status 0 wherever it stands.
set -uo pipefail
: "${BIN_DIR:?BIN_DIR must name the built binaries}"
: "${SOURCE_DIR:?SOURCE_DIR must name the source tree}"
source "$SOURCE_DIR/tests/e2e/records.sh"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0
fail() { echo "FAIL: $*" >&2; failed=1; }

# run DIR KEYS: the program in DIR with KEYS on standard input, no terminal; prints the status.
run() {
    (cd "$1" && printf '%b' "$2" | setsid -w "$BIN_DIR/vlpt" -o "$work/printed.prn" -- \
        "$BIN_DIR/acctstmt" >"$work/stdout" 2>"$work/stderr")
    echo $?
}

# An empty directory: both files appear, empty, and nothing else does.
mkdir "$work/empty"
[ "$(run "$work/empty" '')" = 0 ] || fail "empty input: status not 0"
[ "$(cd "$work/empty" && ls -A | tr '\n' ' ')" = "master.DAT names.dat " ] ||
    fail "empty directory now holds: $(ls -A "$work/empty")"
[ ! -s "$work/empty/names.dat" ] && [ ! -s "$work/empty/master.DAT" ] || fail "created files not empty"
[ ! -s "$work/printed.prn" ] || fail "something was printed"

# The input running out in the middle of an entry, and at the question.
for keys in 'SMI' 'SMITH\rJOHN\r' 'X\r' 'SMITH\rJOHN\r\r'; do
    [ "$(run "$work/empty" "$keys")" = 0 ] || fail "input '$keys': status not 0"
    [ ! -s "$work/stdout" ] || fail "input '$keys': wrote '$(cat "$work/stdout")' on stdout"
done

# Files from an old system, in upper case: found, read, and no lower-case twin is created.
mkdir "$work/old"
customer_record SMITH JOHN "1 MAIN STREET" SPRINGFIELD "IL 62701" >"$work/old/NAMES.DAT"
transaction_record JOHN SMITH 10 0 0 0 1 WIDGET R1 >"$work/old/MASTER.DAT"
[ "$(run "$work/old" 'SMITH\rJOHN\r\r')" = 0 ] || fail "old files: status not 0"
[ "$(cd "$work/old" && ls -A | tr '\n' ' ')" = "MASTER.DAT NAMES.DAT " ] ||
    fail "old directory now holds: $(ls -A "$work/old")"
grep -q "STATEMENT OF:" "$work/printed.prn" || fail "old files: the customer was not found"
grep -q "WIDGET" "$work/printed.prn" || fail "old files: the transaction was not listed"

exit "$failed"
