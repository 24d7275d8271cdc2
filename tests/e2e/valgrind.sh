#!/usr/bin/env bash
# The real program under valgrind on the demo data, keys on standard input, printing through
# vlpt: no memory errors in any run, no leaks when it shuts down (after a failure report, a
# break, the end of the input), and at the hand-off nothing of it left open in the menu program.
set -u

# shellcheck source=lib/common.sh
source "${SOURCE_DIR:?SOURCE_DIR must name the source tree}/tests/e2e/lib/common.sh"
BIN=$BIN_DIR
SRC=$SOURCE_DIR
command -v valgrind >/dev/null || { echo "valgrind is not installed" >&2; exit 1; }

cp "$SRC/examples/names.dat" "$SRC/examples/master.DAT" "$work/"

# The first customer of the demo data, typed as it stands in names.dat.
last="$(head -c 18 "$work/names.dat" | sed 's/ *$//')"
first="$(head -c 36 "$work/names.dat" | tail -c 18 | sed 's/ *$//')"

# A menu program that records which descriptors it was given.
cat >"$work/INVOICE.exe" <<'EOF'
#!/bin/sh
ls -l /proc/$$/fd >"$FD_LIST"
EOF
chmod +x "$work/INVOICE.exe"

# shellcheck disable=SC2054  # valgrind takes the kinds as one comma-separated value
vg_flags=(--error-exitcode=99 --leak-check=full --show-leak-kinds=definite,indirect
          --errors-for-leak-kinds=definite,indirect --track-origins=yes)

# run_vg NAME KEYS: one run under valgrind without a controlling terminal.
run_vg() {
    local name=$1 keys=$2 status
    (cd "$work" && printf '%b' "$keys" |
        FD_LIST="$work/$name.fds" timeout 240 setsid -w "$BIN/vlpt" -o "$work/$name.prn" -- \
            valgrind "${vg_flags[@]}" --log-file="$work/$name.vg" "$BIN/acctstmt" \
            >"$work/$name.out" 2>&1)
    status=$?
    if grep -qE 'Invalid (read|write|free)|uninitialised|Mismatched free|definitely lost: [1-9]|indirectly lost: [1-9]|Syscall param' "$work/$name.vg"; then
        fail "$name: valgrind reports:"
        sed -n '1,60p' "$work/$name.vg" >&2
    fi
    return $status
}

# Ends through the shutdown: valgrind's leak check runs and its status counts.
for case in \
    "statement_then_end_of_input|$last\\r$first\\rTHANK YOU\\r" \
    "break|${last:0:3}\\003" \
    "failure_report|$last\\r$first\\r\\rN\\rN"; do
    name=${case%%|*} keys=${case#*|}
    [ "$name" = failure_report ] && mv "$work/INVOICE.exe" "$work/INVOICE.hidden"
    run_vg "$name" "$keys"
    status=$?
    [ "$name" = failure_report ] && mv "$work/INVOICE.hidden" "$work/INVOICE.exe"
    [ "$status" -eq 0 ] || fail "$name: exit status $status (99: valgrind found errors or leaks)"
    grep -q 'LEAK SUMMARY\|All heap blocks were freed' "$work/$name.vg" ||
        fail "$name: valgrind did not see the program end"
done
grep -q 'File not found' "$work/failure_report.out" || fail "failure_report: no report"
grep -q '\*Break\*' "$work/break.out" || fail "break: no break report"
[ -s "$work/statement_then_end_of_input.prn" ] || fail "the statement was not printed"

# The hand-off: the menu program replaces the process, so valgrind's summary never comes;
# errors before it are in the log, and the descriptors the menu program inherits must be the
# same as when it is started on its own (but for valgrind's own log file and the script itself).
run_vg handoff "$last\\r$first\\r\\rN"
status=$?
[ "$status" -eq 0 ] || fail "handoff: exit status $status"
[ -s "$work/handoff.fds" ] || fail "handoff: the menu program did not run"
(cd "$work" && FD_LIST="$work/alone.fds" setsid -w ./INVOICE.exe </dev/null >/dev/null 2>&1)
fd_numbers() {  # the descriptor numbers of an `ls -l` listing, valgrind's log left out
    awk -v vglog="$work/handoff.vg" '$(NF-1) == "->" && $NF != vglog { print $(NF-2) }' "$1" |
        sort -n | tr '\n' ' '
}
case "$(fd_numbers "$work/alone.fds")" in
"0 1 2 "*) ;;
*) fail "handoff: the descriptor listing of the menu program cannot be read" ;;
esac
# The script is started from the file that was checked, its interpreter reading it through
# /dev/fd/N: that descriptor, of the menu program itself, is the one it has more.
menu_files() { grep -c -- "-> $work/INVOICE.exe\$" "$1"; }
alone_fds=$(fd_numbers "$work/alone.fds" | wc -w)
handoff_fds=$(fd_numbers "$work/handoff.fds" | wc -w)
if [ "$handoff_fds" -ne $((alone_fds + 1)) ] ||
    [ "$(menu_files "$work/handoff.fds")" -ne $(($(menu_files "$work/alone.fds") + 1)) ]; then
    fail "handoff: the menu program inherits descriptors it would not have on its own"
    echo "started alone:" >&2; cat "$work/alone.fds" >&2
    echo "after the hand-off:" >&2; cat "$work/handoff.fds" >&2
fi

finish
