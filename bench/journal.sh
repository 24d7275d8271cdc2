#!/usr/bin/env bash
# What the month-end journal costs: the same runs by a build without it (OLD_BIN_DIR, e.g. of
# the commit before the journal) and by this one (BIN_DIR), alternated, medians of 5.
#
#   bench/journal.sh BIN_DIR OLD_BIN_DIR
#   OLD_ARGS=--new-run bench/journal.sh BIN_DIR OLD_BIN_DIR   # an old build with a journal of
#                                                            # its own begins each run anew too
#
# A printer run (the printer on /dev/null) of gen_data's default shop (100,000 customer
# records, 1,791 customers, 1,000,000 transactions) and of its 100,000-transaction cut, and a
# mail run of 1,000 customers each with an address, through a mail server on loopback (the
# tests' aiosmtpd server). The data and the journal are on the disk of the work directory,
# where each journal line that must be on the disk costs an fdatasync.
set -euo pipefail
bin=$(realpath "$1")
old=$(realpath "$2")
top=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d "${TMPDIR:-/var/tmp}/journal-bench.XXXXXX")
server=
trap '[[ -n $server ]] && kill "$server" 2>/dev/null; rm -rf "$work"' EXIT
[ -x /usr/bin/time ] || { echo "needs /usr/bin/time (Debian package time)" >&2; exit 1; }

# shellcheck source=bench/lib.sh
source "$top/bench/lib.sh"
ratio() { awk -v n="$1" -v o="$2" 'BEGIN { printf "%.2f", n / o }'; }
read -ra old_args <<<"${OLD_ARGS:-}"

for shop in t1000000 t100000; do
    mkdir -p "$work/$shop"
    "$bin/gen_data" --transactions "${shop#t}" "$work/$shop" >/dev/null
    # Each build keeps its own journal: an older one may not read the lines of a newer one.
    cp -R "$work/$shop" "$work/$shop-new"
    for _ in 1 2 3 4 5; do
        (cd "$work/$shop" && ACCTSTMT_LPT1=/dev/null timed "$work/$shop.old" "$old/acctstmt-batch" "${old_args[@]}")
        (cd "$work/$shop-new" && ACCTSTMT_LPT1=/dev/null timed "$work/$shop.new" "$bin/acctstmt-batch" --new-run)
    done
    o=$(median <"$work/$shop.old")
    n=$(median <"$work/$shop.new")
    echo "printer run, ${shop#t} transactions: without the journal $o s, with it $n s ($(ratio "$n" "$o") times)"
done

mail_shop "$bin" "$work"
cp -R "$work/mail" "$work/mail-new"
for i in 1 2 3 4 5; do
    (cd "$work/mail" && timed "$work/mail.old" "$old/acctstmt-batch" "${old_args[@]}" --mail "$work/contacts.csv" \
        --mail-settings "$work/mail.conf" --mail-log "old$i.log" --output old.prn)
    (cd "$work/mail-new" && timed "$work/mail.new" "$bin/acctstmt-batch" --new-run --mail \
        "$work/contacts.csv" --mail-settings "$work/mail.conf" --mail-log "new$i.log" --output new.prn)
done
o=$(median <"$work/mail.old")
n=$(median <"$work/mail.new")
echo "mail run, 1,000 messages: without the journal $o s, with it $n s ($(ratio "$n" "$o") times)"
