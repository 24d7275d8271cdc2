#!/usr/bin/env bash
# vlpt, the virtual printer: bytes through unchanged, exit status passed on, usage errors,
# a stalled printer holding up its writer.
set -u

# shellcheck source=lib/common.sh
source "${SOURCE_DIR:?SOURCE_DIR must name the source tree}/tests/e2e/lib/common.sh"
VLPT="$BIN_DIR/vlpt"

# Every run is bounded so that a hanging vlpt fails the test instead of the whole CI job.
run() { timeout 60 "$VLPT" "$@"; }

expect_status() {  # expected actual what
    [ "$1" = "$2" ] || fail "$3: exit status $2, expected $1"
}

# All 256 byte values, made without vlpt, checked to be what they should be.
all_bytes="$work/all_bytes"
# shellcheck disable=SC2059  # each byte is made by its own escape
for i in $(seq 0 255); do printf "\\$(printf %03o "$i")"; done >"$all_bytes"
[ "$(od -An -v -tu1 "$all_bytes" | tr -s ' \n' '\n' | sed '/^$/d' | tr '\n' ' ')" = "$(seq -s ' ' 0 255) " ] ||
    fail "the reference file does not hold the bytes 0 to 255"

# 1. Written in one go and written one byte per write: exactly those bytes arrive.
run -o "$work/out1" -- sh -c 'cat "$1" >"$ACCTSTMT_LPT1"' sh "$all_bytes"
expect_status 0 $? "cat of all bytes"
cmp -s "$all_bytes" "$work/out1" || fail "all bytes in one write: output differs"

run -o "$work/out2" -- bash -c '
    exec 3>"$ACCTSTMT_LPT1"
    for i in $(seq 0 255); do printf "\\$(printf %03o "$i")" >&3; done'
expect_status 0 $? "byte-by-byte writer"
cmp -s "$all_bytes" "$work/out2" || fail "all bytes one by one: output differs"

# 2. The device is a character device; several opens and a command that replaces itself by
#    exec all land in the one file, in order.
run -o "$work/out3" -- sh -c '
    [ -c "$ACCTSTMT_LPT1" ] || exit 3
    printf "ab\r\n" >"$ACCTSTMT_LPT1"
    printf "cd" >"$ACCTSTMT_LPT1"
    exec sh -c "printf \"\\014ef\" >\"\$ACCTSTMT_LPT1\""'
expect_status 0 $? "several opens and exec"
printf 'ab\r\ncd\014ef' | cmp -s - "$work/out3" || fail "several opens and exec: output differs"

# 3. Bytes reach the file while the command still runs.
OUT="$work/out4" run -o "$work/out4" -- sh -c '
    printf "early" >"$ACCTSTMT_LPT1"
    for _ in $(seq 1 200); do
        [ "$(wc -c <"$OUT")" -eq 5 ] && exit 0
        sleep 0.05
    done
    exit 9'
expect_status 0 $? "bytes written as they come"

# 4. Exit status passes through; a killed command gives 128 + the signal.
run -o "$work/out5" -- sh -c 'exit 7'
expect_status 7 $? "exit 7"
run -o "$work/out5" -- true
expect_status 0 $? "true"
run -o "$work/out5" -- sh -c 'kill -TERM $$'
expect_status 143 $? "killed by SIGTERM"

# 5. Standard input, standard output and the controlling terminal are the command's as
#    they were vlpt's; the pseudo-terminal is not the command's terminal.
got="$(printf 'keys\n' | run -o "$work/out6" -- cat)"
expect_status 0 $? "cat through vlpt"
[ "$got" = "keys" ] || fail "standard input did not reach the command (got '$got')"
own_tty="$(awk '{print $7}' /proc/$$/stat)"
child_tty="$(run -o "$work/out6" -- sh -c 'awk "{print \$7}" /proc/$$/stat')"
[ "$own_tty" = "$child_tty" ] || fail "controlling terminal changed: $own_tty -> $child_tty"

# 6. Usage errors exit 2 with a one-line message; a command that cannot start exits 127.
for args in "-x -- true" "--stall-after -- true" "--stall-after abc -- true" "-o" "--" "-o $work/out7"; do
    # shellcheck disable=SC2086
    run $args >/dev/null 2>"$work/err"
    expect_status 2 $? "vlpt $args"
    # One line that says what is wrong, and where the usage is.
    if [ "$(wc -l <"$work/err")" != 2 ] || ! grep -qx "Try 'vlpt --help'." "$work/err"; then
        fail "vlpt $args: not a one-line usage error: $(cat "$work/err")"
    fi
done
run -o "$work/out8" -- "$work/no-such-command" 2>"$work/err"
expect_status 127 $? "missing command"
grep -q "no-such-command" "$work/err" || fail "missing command: no message on stderr"
run -o "$work/no-such-dir/out" -- true 2>"$work/err"
status=$?
[ "$status" -ne 0 ] || fail "unwritable output file reported as success"

# 7. A printer that stops reading holds up its writer; vlpt still ends with the command and
#    keeps exactly the bytes it took. The same writer without the stall runs to its end.
run -o "$work/out9" --stall-after 10 -- sh -c \
    'timeout 2 dd if=/dev/zero bs=1000 count=1000 status=none of="$ACCTSTMT_LPT1"'
expect_status 124 $? "stalled writer"
[ "$(wc -c <"$work/out9")" -eq 10 ] || fail "stall after 10: $(wc -c <"$work/out9") bytes kept"
run -o "$work/out10" -- sh -c \
    'timeout 20 dd if=/dev/zero bs=1000 count=1000 status=none of="$ACCTSTMT_LPT1"'
expect_status 0 $? "writer without stall"
[ "$(wc -c <"$work/out10")" -eq 1000000 ] || fail "without stall: $(wc -c <"$work/out10") bytes kept"

finish
