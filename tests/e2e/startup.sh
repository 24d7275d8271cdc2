#!/usr/bin/env bash
# Start-up of the real program without any terminal, keys on standard input: missing data
# files are created empty and nothing else; upper-case names from an old system are used as
# they are; the end of the input ends the program with status 0 wherever it stands;
# --version or --help alone is answered without touching any file.
set -uo pipefail
# shellcheck source=lib/common.sh
source "${SOURCE_DIR:?SOURCE_DIR must name the source tree}/tests/e2e/lib/common.sh"

# The entries of DIR, sorted, each followed by a blank.
names_in() { find "$1" -mindepth 1 -maxdepth 1 -printf '%f\n' | LC_ALL=C sort | tr '\n' ' '; }

# run DIR KEYS: the program in DIR with KEYS on standard input, no terminal; prints the status.
run() {
    (cd "$1" && printf '%b' "$2" | setsid -w "$BIN_DIR/vlpt" -o "$work/printed.prn" -- \
        "$BIN_DIR/acctstmt" >"$work/stdout" 2>"$work/stderr")
    echo $?
}

# An empty directory: both files appear, empty, and nothing else does.
mkdir "$work/empty"
[ "$(run "$work/empty" '')" = 0 ] || fail "empty input: status not 0"
[ "$(names_in "$work/empty")" = "master.DAT names.dat " ] ||
    fail "empty directory now holds: $(ls -A "$work/empty")"
if [ -s "$work/empty/names.dat" ] || [ -s "$work/empty/master.DAT" ]; then fail "created files not empty"; fi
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
[ "$(names_in "$work/old")" = "MASTER.DAT NAMES.DAT " ] ||
    fail "old directory now holds: $(ls -A "$work/old")"
grep -q "STATEMENT OF:" "$work/printed.prn" || fail "old files: the customer was not found"
grep -q "WIDGET" "$work/printed.prn" || fail "old files: the transaction was not listed"

# Asked what it is: answered, and the directory stays empty. Anything more is the menu
# program's, and the program runs as ever.
for asked in --version --help; do
    mkdir "$work/asked$asked"
    (cd "$work/asked$asked" && "$BIN_DIR/acctstmt" "$asked" >"$work/stdout" 2>"$work/stderr" </dev/null)
    status=$?
    case=$asked
    [ "$status" = 0 ] || fail "status $status"
    [ -z "$(names_in "$work/asked$asked")" ] || fail "the directory now holds: $(ls -A "$work/asked$asked")"
    [ ! -s "$work/stderr" ] || fail "wrote '$(cat "$work/stderr")' on stderr"
done
case=--version
(cd "$work" && "$BIN_DIR/acctstmt" --version) | grep -qx "acctstmt ${PROJECT_VERSION:-[0-9.]*}" ||
    fail "--version says: $(cd "$work" && "$BIN_DIR/acctstmt" --version)"
case=--help
(cd "$work" && "$BIN_DIR/acctstmt" --help) | grep -q "man acctstmt" || fail "--help does not point to the manual page"
case="--version with more"
mkdir "$work/more"
(cd "$work/more" && setsid -w "$BIN_DIR/acctstmt" --version more </dev/null >"$work/stdout" 2>&1)
[ "$(names_in "$work/more")" = "master.DAT names.dat " ] ||
    fail "the program did not run: $(ls -A "$work/more")"
finish
