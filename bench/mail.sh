#!/usr/bin/env bash
# The month-end run by mail against the same run with --pdf-dir: 1,000 customers, each with an
# address, through the tests' mail server on loopback; the same statements and PDFs either
# way. Alternated, medians of 5.
#
#   bench/mail.sh BIN_DIR
set -euo pipefail
bin=$(realpath "$1")
top=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d "${TMPDIR:-/var/tmp}/mail-bench.XXXXXX")
server=
trap '[[ -n $server ]] && kill "$server" 2>/dev/null; rm -rf "$work"' EXIT
[ -x /usr/bin/time ] || { echo "needs /usr/bin/time (Debian package time)" >&2; exit 1; }
# shellcheck source=bench/lib.sh
source "$top/bench/lib.sh"
mail_shop "$bin" "$work"
for i in 1 2 3 4 5; do
    (cd "$work/mail" && timed "$work/mail.times" "$bin/acctstmt-batch" --new-run --mail \
        "$work/contacts.csv" --mail-settings "$work/mail.conf" --mail-log "sent$i.log" --output mail.prn)
    (cd "$work/mail" && timed "$work/pdfs.times" "$bin/acctstmt-batch" --new-run --pdf-dir "pdfs$i" --output pdfs.prn)
done
sent=$(cat "$work/server"/*.eml 2>/dev/null | grep -c '^Message-ID:' || true)
m=$(median <"$work/mail.times")
p=$(median <"$work/pdfs.times")
echo "1,000 statements ($sent messages taken by the server in 5 runs): by mail $m s, with --pdf-dir $p s ($(awk -v m="$m" -v p="$p" 'BEGIN { printf "%.2f", m / p }') times)"
