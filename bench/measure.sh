#!/usr/bin/env bash
# The real program on large files: peak memory of a whole statement run, and the start-up time
# to the first prompt.
#
#   bench/measure.sh BIN_DIR DATA_DIR...      (each DATA_DIR made by gen_data)
#
# Runs without a controlling terminal (the console is headless), keys on standard input, the
# printer redirected to /dev/null. Start-up is timed as a run whose input is empty: the program
# starts, shows the first prompt, finds the input at its end and shuts down.
set -euo pipefail
bin=$(realpath "$1"); shift
[ -x /usr/bin/time ] || { echo "needs /usr/bin/time (Debian package time)" >&2; exit 1; }

for dir in "$@"; do
    dir=$(realpath "$dir")
    records=$(( $(stat -c %s "$dir/master.DAT") / 132 ))
    printf '#!/bin/sh\nexit 0\n' >"$dir/INVOICE.exe"
    chmod +x "$dir/INVOICE.exe"
    # Warm the page cache, as for every figure here.
    cat "$dir/names.dat" "$dir/master.DAT" >/dev/null

    peak=$(cd "$dir" && printf 'QUARTERMAINE\rELEANOR\r\rN' |
        ACCTSTMT_LPT1=/dev/null /usr/bin/time -f '%M' setsid -w "$bin/acctstmt" 2>&1 >/dev/null | tail -n 1)

    startup=$(cd "$dir" && python3 - "$bin/acctstmt" <<'PY'
import os, statistics, subprocess, sys, time
runs = []
for _ in range(21):
    t = time.perf_counter()
    subprocess.run([sys.argv[1]], stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL, start_new_session=True,
                   env=dict(os.environ, ACCTSTMT_LPT1="/dev/null"), check=True)
    runs.append(time.perf_counter() - t)
print(f"{statistics.median(runs) * 1000:.2f} ms (min {min(runs) * 1000:.2f})")
PY
)
    rm -f "$dir/INVOICE.exe"
    echo "$records records: peak memory ${peak} KB; start-up to the first prompt and out: $startup"
done
