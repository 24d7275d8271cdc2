#!/usr/bin/env bash
# `make install PREFIX=... [DESTDIR=...]` puts the programs (stripped), their manual pages
# (compressed, with the version), the package documents and the demo shop (examples) in
# place; `make uninstall` with the same PREFIX and DESTDIR takes them away again, and the
# directories it made, also when the build tree is gone.
set -euo pipefail
SOURCE_DIR=${SOURCE_DIR:?SOURCE_DIR must name the source tree}
BUILD_DIR=${BUILD_DIR:?BUILD_DIR must name the build tree}
PROJECT_VERSION=${PROJECT_VERSION:?PROJECT_VERSION must give the version}

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

fail() { echo "FAIL: $*" >&2; exit 1; }

# shellcheck source=lib/build_tree.sh
source "$SOURCE_DIR/tests/e2e/lib/build_tree.sh"
# The make targets build first.
make_quietly() { make_in_build "$@" >"$tmp/make.log" 2>&1; }
make_quietly install PREFIX="$tmp/prefix" || { cat "$tmp/make.log" >&2; fail "make install failed"; }

for program in acctstmt acctstmt-batch acctstmt-data vlpt; do
    installed=$tmp/prefix/bin/$program
    [[ -f $installed && -x $installed ]] || fail "$installed is missing or not executable"
    file "$installed" | grep -q 'not stripped' && fail "$installed is not stripped"
done
for program in acctstmt-batch acctstmt-data; do
    [[ $("$tmp/prefix/bin/$program" --version) == "$program $PROJECT_VERSION" ]] || fail "$program --version"
done
for page in acctstmt acctstmt-batch acctstmt-data vlpt; do
    installed=$tmp/prefix/share/man/man1/$page.1.gz
    [[ -f $installed && ! -x $installed ]] || fail "$installed is missing or executable"
    zcat "$installed" | cmp -s - <(sed "s/@PROJECT_VERSION@/$PROJECT_VERSION/" "$SOURCE_DIR/man/$page.1") ||
        fail "$installed is not man/$page.1 with the version"
    zcat "$installed" | head -n 1 | grep -q "\"acctstmt $PROJECT_VERSION\"" || fail "$page.1 has no version"
    # The page is well-formed roff: it renders with its name section and no warnings, also
    # in the C locale, where troff has only its own names for glyphs beyond ASCII.
    if command -v man >/dev/null; then
        for locale in C C.UTF-8; do
            rendered=$(LC_ALL=$locale MANWIDTH=80 man --warnings -l "$installed" 2>"$tmp/warnings")
            [[ $rendered == *NAME*$page* ]] || fail "$page.1 renders without its NAME section"
            [[ $rendered == *"acctstmt $PROJECT_VERSION"* ]] || fail "$page.1 has no version in its footer"
            [[ ! -s $tmp/warnings ]] || { cat "$tmp/warnings" >&2; fail "$page.1 renders with warnings in $locale"; }
        done
    fi
done
[[ -f $tmp/prefix/share/doc/acctstmt/copyright && -f $tmp/prefix/share/doc/acctstmt/changelog.gz ]] ||
    fail "the package documents are missing"
for f in names.dat master.DAT; do
    cmp -s "$tmp/prefix/share/doc/acctstmt/examples/$f" "$SOURCE_DIR/examples/$f" || fail "example $f"
done
[[ -x $tmp/prefix/share/doc/acctstmt/examples/INVOICE.exe ]] || fail "the example menu program"
# Nothing else lands in the prefix but the record of what did.
count=$(find "$tmp/prefix" -type f | wc -l)
for unit in acctstmt-month-end@.service acctstmt-month-end@.timer acctstmt-month-end-failed@.service; do
    [[ -f $tmp/prefix/lib/systemd/system/$unit ]] || fail "$unit is not under the prefix"
done
[[ -x $tmp/prefix/libexec/acctstmt/month-end-failed ]] || fail "the failure notice's script is missing"
grep -qx "ExecStart=/.*/libexec/acctstmt/month-end-failed %i" \
    "$tmp/prefix/lib/systemd/system/acctstmt-month-end-failed@.service" || fail "the failure notice does not start its script"
[[ -f $tmp/prefix/share/doc/acctstmt/README.md && -f $tmp/prefix/share/doc/acctstmt/examples/month-end.conf ]] ||
    fail "the README or the month-end's example settings are missing"
(( count == 20 )) || { find "$tmp/prefix" -type f >&2; fail "$count files installed, 20 expected"; }
[[ -f $tmp/prefix/share/acctstmt/installed-files ]] || fail "no record of the install"

# DESTDIR stages the same layout below another root.
make_quietly install PREFIX=/opt/shop DESTDIR="$tmp/stage" || { cat "$tmp/make.log" >&2; fail "staged install failed"; }
[[ -x $tmp/stage/opt/shop/bin/acctstmt && -f $tmp/stage/opt/shop/share/man/man1/vlpt.1.gz ]] ||
    fail "DESTDIR install is incomplete"

# Uninstalling removes exactly what that install put there, and the directories it made,
# with no build tree left to ask; another install stays. A directory that was there before
# stays too.
rm -rf "$tmp/stage"
mkdir -p "$tmp/stage/opt/shop/bin"
touch "$tmp/stage/opt/shop/bin/the-shops-own"
make_quietly install PREFIX=/opt/shop DESTDIR="$tmp/stage" || { cat "$tmp/make.log" >&2; fail "second staged install failed"; }
env -u MAKEFLAGS -u MFLAGS -u MAKELEVEL make --no-print-directory -C "$SOURCE_DIR" BUILD="$tmp/no-build" \
    uninstall PREFIX=/opt/shop DESTDIR="$tmp/stage" >"$tmp/make.log" 2>&1 ||
    { cat "$tmp/make.log" >&2; fail "make uninstall failed"; }
[[ $(cd "$tmp/stage" && find . | sort | tr '\n' ' ') == ". ./opt ./opt/shop ./opt/shop/bin ./opt/shop/bin/the-shops-own " ]] ||
    fail "uninstall left: $(cd "$tmp/stage" && find . | sort | tr '\n' ' ')"
[[ ! -e $tmp/no-build ]] || fail "uninstall made a build tree"
[[ -x $tmp/prefix/bin/acctstmt ]] || fail "uninstall removed another install's files"
# Asked to take away what is not there, it says so.
if make_in_build uninstall PREFIX="$tmp/nothing" >"$tmp/make.log" 2>&1; then fail "uninstall of nothing succeeded"; fi
grep -q "Nothing was installed under $tmp/nothing" "$tmp/make.log" || fail "uninstall of nothing: $(cat "$tmp/make.log")"
echo "install: ok"
