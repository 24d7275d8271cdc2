#!/usr/bin/env bash
# vlpt's output file: a link planted at its name is replaced, never written through; a file
# that cannot take more stops vlpt taking bytes from the printer line, so that the program's
# printer fails and says so, and vlpt says why; the command's own failure is vlpt's status.
set -euo pipefail
: "${SOURCE_DIR:?SOURCE_DIR must name the source tree}"
# shellcheck source=lib/common.sh
source "$SOURCE_DIR/tests/e2e/lib/common.sh"

vlpt="$BIN_DIR/vlpt"
batch="$BIN_DIR/acctstmt-batch"
example_files "$work/data"

case="a link at the output's name is replaced, its target left alone"
echo "someone else's" >"$work/target"
ln -s "$work/target" "$work/sym.prn"
ln "$work/target" "$work/hard.prn"
for out in sym.prn hard.prn; do
    (cd "$work/data" && "$vlpt" -o "$work/$out" -- "$batch" --new-run --start-at 25 2>/dev/null) ||
        fail "$out: status $?"
    [[ $(cat "$work/target") == "someone else's" ]] || fail "$out: written through to its target"
    [[ -f $work/$out && ! -L $work/$out ]] || fail "$out: not a file of its own"
    grep -q "YOUNGBLOOD" "$work/$out" || fail "$out: the printout is not in it"
done

case="in a shop's directory, what vlpt makes is as private as the data"
chmod 640 "$work/data/names.dat"
(cd "$work/data" && "$vlpt" -o "$work/private.prn" --pdf "$work/private.pdf" -- "$batch" --new-run --start-at 25 2>/dev/null) ||
    fail "status $?"
[[ $(stat -c %a "$work/private.prn") == 640 && $(stat -c %a "$work/private.pdf") == 640 ]] ||
    fail "modes $(stat -c %a "$work/private.prn") $(stat -c %a "$work/private.pdf"), names.dat's 640"
chmod 644 "$work/data/names.dat"

case="an output file that cannot take more: the program's printer fails, vlpt says why"
# More than the printer line holds, so that the program meets the stop.
mkdir "$work/big"
"$BIN_DIR/gen_data" --customers 2000 --transactions 20000 --chosen 20 "$work/big" >/dev/null
status=0
# The limit is vlpt's alone: the run's journal must not meet it first.
(ulimit -S -f 8 && cd "$work/big" && "$vlpt" -o "$work/full.prn" -- \
    bash -c 'ulimit -S -f unlimited && exec "$0"' "$batch" 2>"$work/full.err") ||
    status=$?
# The month-end run's own status: its printer stopped taking bytes.
[[ $status == 3 ]] || fail "status $status, want 3: $(cat "$work/full.err")"
grep -q "^acctstmt-batch: printer: Device timeout in the statement of names.dat record [0-9]*" "$work/full.err" ||
    fail "$(cat "$work/full.err")"
grep -qx "vlpt: $work/full.prn: cannot write the output: File too large" "$work/full.err" ||
    fail "$(cat "$work/full.err")"
(($(stat -c %s "$work/full.prn") <= 8192)) || fail "$(stat -c %s "$work/full.prn") bytes"

case="the output's disk fills in the middle: the same, with the disk's own reason"
# A small disk of its own, where one can be made (root); elsewhere the size limit above stands
# for it.
mkdir "$work/small"
if mount -t tmpfs -o size=64k tmpfs "$work/small" 2>/dev/null; then
    trap 'umount "$work/small" 2>/dev/null || true; rm -rf "$work"; tt_cleanup' EXIT
    status=0
    (cd "$work/big" && "$vlpt" -o "$work/small/full.prn" -- "$batch" --new-run 2>"$work/disk.err") || status=$?
    [[ $status == 3 ]] || fail "status $status, want 3: $(tail -3 "$work/disk.err")"
    grep -q "^acctstmt-batch: printer: Device timeout in the statement of names.dat record [0-9]*" "$work/disk.err" ||
        fail "$(cat "$work/disk.err")"
    grep -qx "vlpt: $work/small/full.prn: cannot write the output: No space left on device" "$work/disk.err" ||
        fail "$(cat "$work/disk.err")"
    umount "$work/small"
else
    echo "skipped: no disk of its own can be made here"
fi

finish
