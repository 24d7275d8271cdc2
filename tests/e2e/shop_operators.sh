#!/usr/bin/env bash
# A shop of two operators whose shop group is a supplementary one, as the README sets it up:
# the menu program is started as the file it was checked as, however another operator swaps
# names in the shop's directory meanwhile; and whatever one operator's runs make or replace
# (printouts, PDFs, the directory of PDFs) keeps the shop's group, so the other can read it.
set -euo pipefail
: "${SOURCE_DIR:?SOURCE_DIR must name the source tree}"
# shellcheck source=lib/common.sh
source "$SOURCE_DIR/tests/e2e/lib/common.sh"

if [[ $(id -u) != 0 ]] || ! command -v useradd >/dev/null; then
    echo "skipped: needs root to make the shop's users"
    finish
    exit
fi

# shellcheck source=lib/operators.sh
source "$SOURCE_DIR/tests/e2e/lib/operators.sh"
swapper=""
# The swapping operator's process stopped before its user goes.
trap '[[ -z $swapper ]] || stop_processes "$swapper"; remove_operators; rm -rf "$work"; tt_cleanup' EXIT

shop_group="acctshop$$"
groupadd "$shop_group"
# Each operator has a primary group of their own; the shop's is listed (usermod -a -G).
for who in "acctal$$" "acctbo$$"; do
    useradd -M -U -G "$shop_group" -s /usr/sbin/nologin "$who"
    operators+=("$who")
done
alice=${operators[0]} bob=${operators[1]}
chmod 711 "$work"
shop=$work/shop
example_files "$shop"
chgrp "$shop_group" "$shop" "$shop/names.dat" "$shop/master.DAT"
chmod 2770 "$shop"
chmod 660 "$shop/names.dat" "$shop/master.DAT"
marks=$work/marks
mkdir -m 777 "$marks"
# As the operator, in the same process (a signal to it reaches the command).
as() {
    local who=$1
    shift
    setpriv --reuid="$who" --regid="$who" --init-groups -- "$@"
}

# --- The menu program swapped between its check and its start ------------------------------

case="another operator exchanging INVOICE.exe with a script of theirs never runs it as alice"
cat >"$shop/INVOICE.exe" <<EOF
#!/bin/sh
echo menu >>$marks/menu
exit 42
EOF
chmod 755 "$shop/INVOICE.exe"
cat >"$shop/bobs.exe" <<EOF
#!/bin/sh
id -un >>$marks/swapped
exit 43
EOF
chown "$bob" "$shop/bobs.exe"
chmod 755 "$shop/bobs.exe"
# Bob exchanges the two names as fast as he can (renameat2 RENAME_EXCHANGE), counting.
setpriv --reuid="$bob" --regid="$bob" --init-groups -- /usr/bin/python3 -c '
import ctypes, os, sys
libc = ctypes.CDLL(None, use_errno=True)
os.chdir(sys.argv[1])
n = 0
while True:
    if libc.renameat2(-100, b"INVOICE.exe", -100, b"bobs.exe", 2) != 0:
        sys.exit("renameat2: " + os.strerror(ctypes.get_errno()))
    n += 1
    if n % 100 == 0:
        with open(sys.argv[2] + ".new", "w") as f: f.write(str(n))
        os.replace(sys.argv[2] + ".new", sys.argv[2])
' "$shop" "$marks/exchanges" &
swapper=$!
refused=0
for _ in $(seq 150); do
    status=0
    (cd "$shop" && printf 'X\rN' | as "$alice" "$BIN_DIR/acctstmt" >/dev/null 2>"$marks/err") || status=$?
    case $status in
        42 | 43) ;;  # the menu program, or (counted below) bob's
        0) grep -q "is not started: it belongs to $bob" "$marks/err" && refused=$((refused + 1)) ;;
        *) fail "acctstmt: status $status: $(cat "$marks/err")"; break ;;
    esac
done
stop_processes "$swapper"
swapper=""
[[ ! -e $marks/swapped ]] || fail "bob's script ran $(wc -l <"$marks/swapped") times, as $(sort -u "$marks/swapped")"
started=0
[[ ! -e $marks/menu ]] || started=$(wc -l <"$marks/menu")
((started > 0 && refused > 0 && started + refused == 150)) ||
    fail "of 150: the menu program started $started times, bob's refused $refused times"
exchanges=$(cat "$marks/exchanges" 2>/dev/null || true)
((${exchanges:-0} >= 150)) || fail "bob exchanged ${exchanges:-no} times: too few to race"
rm -f "$shop/bobs.exe" "$shop/INVOICE.exe"

# --- Each operator replacing the other's files ------------------------------------------------

# Every file and directory below the shop is of the shop's group, none for others, and each
# operator reads each file; the first that is not is said.
expect_shop_group() {
    local path
    while IFS= read -r -d '' path; do
        [[ $(stat -c %G "$path") == "$shop_group" ]] ||
            { fail "$(stat -c '%U:%G %a' "$path") ${path#"$shop"/}"; return; }
        [[ $(stat -c %A "$path") == *--- ]] ||
            { fail "others may use ${path#"$shop"/}: $(stat -c %A "$path")"; return; }
        if [[ -d $path ]]; then
            [[ $(stat -c %A "$path") == ??????s* ]] ||
                { fail "${path#"$shop"/} is not set-group-ID"; return; }
        else
            for who in "$alice" "$bob"; do
                as "$who" cat -- "$path" >/dev/null 2>&1 ||
                    { fail "$who cannot read ${path#"$shop"/}"; return; }
            done
        fi
    done < <(find "$shop" -mindepth 1 -print0)
}
month_end() {  # WHO
    status=0
    (cd "$shop" && as "$1" "$BIN_DIR/acctstmt-batch" --new-run --output month.prn --pdf-dir mail \
        2>"$marks/batch.err" >/dev/null) || status=$?
    [[ $status == 0 ]] || fail "$1's run: status $status: $(cat "$marks/batch.err")"
}

case="alice's run makes the PDFs' directory and the printout"
month_end "$alice"
pdfs=$(find "$shop/mail" -name '*.pdf' | wc -l)
((pdfs == 25)) || fail "$pdfs PDFs"
expect_shop_group
case="bob's run replaces alice's files"
month_end "$bob"
[[ $(stat -c %U "$shop/month.prn") == "$bob" ]] || fail "month.prn was not replaced"
expect_shop_group
case="alice's run replaces bob's files"
month_end "$alice"
expect_shop_group

# A directory of PDFs from before, not set-group-ID: the files made and replaced in it still
# take the shop's group, not the maker's own.
case="a PDFs' directory without the set-group-ID bit"
mkdir "$shop/old"
chgrp "$shop_group" "$shop/old"
chmod 0770 "$shop/old"
chmod g-s "$shop/old"  # a directory made in the shop's has the bit, and chmod 0770 keeps it
for who in "$alice" "$bob"; do
    (cd "$shop" && as "$who" "$BIN_DIR/acctstmt-batch" --new-run --output month.prn --pdf-dir old \
        2>"$marks/batch.err" >/dev/null) || fail "$who's run: $(cat "$marks/batch.err")"
    for pdf in "$shop"/old/*.pdf; do
        [[ $(stat -c '%U %G %a' "$pdf") == "$who $shop_group 660" ]] ||
            { fail "after $who's run: $(stat -c '%U:%G %a' "$pdf") ${pdf#"$shop"/}"; break; }
        as "$alice" cat -- "$pdf" >/dev/null 2>&1 ||
            { fail "alice cannot read ${pdf#"$shop"/} of $who's run"; break; }
    done
done

finish
