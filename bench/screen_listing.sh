#!/usr/bin/env bash
# What drawing the screen listing costs: one statement of about 10,000 listed lines, timed
# headless (no controlling terminal) and in a real terminal (tmux, 80x25), same keys, same
# files. Prints both medians and the ratio.
#
#   bench/screen_listing.sh BIN_DIR [SCRATCH_PARENT]      (RUNS=7 by default)
set -euo pipefail
bin=$(realpath "$1")
scratch=$(mktemp -d "${2:-${TMPDIR:-/tmp}}/screen_listing.XXXXXX")
socket="screen-listing-$$-$RANDOM"
cleanup() {
    tmux -L "$socket" kill-server >/dev/null 2>&1 || true
    rm -rf "$scratch"
}
trap cleanup EXIT

# 10,700 of the customer's records among 100,000: about 10,000 of them are listed.
"$bin/gen_data" --customers 1000 --transactions 100000 --chosen 10700 "$scratch" >/dev/null
printf '#!/bin/sh\nexit 0\n' >"$scratch/INVOICE.exe"
chmod +x "$scratch/INVOICE.exe"
printf 'QUARTERMAINE\rELEANOR\r\rN' >"$scratch/keys"
cat "$scratch/names.dat" "$scratch/master.DAT" >/dev/null

# One timed run: keys from the file (the screen still goes to the terminal, if there is one),
# the printer to /dev/null, the elapsed nanoseconds to the file named by $1.
{
    echo '#!/bin/bash'
    echo "cd $(printf %q "$scratch")"
    echo 'start=$(date +%s%N)'
    echo "ACCTSTMT_LPT1=/dev/null $(printf %q "$bin/acctstmt") <keys >/dev/null 2>&1"
    echo 'end=$(date +%s%N)'
    echo 'echo $(( end - start )) >"$1"'
} >"$scratch/timed.sh"
chmod +x "$scratch/timed.sh"

median() { sort -n | awk '{ a[NR] = $1 } END { print a[int((NR + 1) / 2)] }'; }
runs=${RUNS:-7}

for i in $(seq "$runs"); do
    setsid -w "$scratch/timed.sh" "$scratch/headless.$i"
    cat "$scratch/headless.$i"
done | median >"$scratch/headless"

tmux -L "$socket" -f /dev/null new-session -d -s listing -x 80 -y 25 "sleep 600"
tmux -L "$socket" set -g status off
for i in $(seq "$runs"); do
    tmux -L "$socket" respawn-pane -k -t listing "$scratch/timed.sh $scratch/tmux.$i; sleep 600"
    for _ in $(seq 600); do
        [ -s "$scratch/tmux.$i" ] && break
        sleep 0.1
    done
    cat "$scratch/tmux.$i"
done | median >"$scratch/tmux"

listed=$(python3 - "$scratch/master.DAT" <<'PY'
import sys
d = open(sys.argv[1], 'rb').read()
print(sum(1 for i in range(0, len(d), 132)
          if d[i + 18:i + 30] == b'QUARTERMAINE' and d[i:i + 7] == b'ELEANOR'
          and d[i + 81:i + 88] != b'CLEARED'))
PY
)
awk -v h="$(cat "$scratch/headless")" -v t="$(cat "$scratch/tmux")" -v n="$listed" 'BEGIN {
    printf "%d listed lines: headless %.1f ms, in tmux %.1f ms, ratio %.3f (+%.1f%%)\n",
           n, h / 1e6, t / 1e6, t / h, (t / h - 1) * 100 }'
