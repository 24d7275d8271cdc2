#!/usr/bin/env bash
# `make install PREFIX=...` puts the programs and their manual pages in place.
set -euo pipefail
SOURCE_DIR=${SOURCE_DIR:?SOURCE_DIR must name the source tree}
BUILD_DIR=${BUILD_DIR:?BUILD_DIR must name the build tree}

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

fail() { echo "FAIL: $*" >&2; exit 1; }

# The make targets build first; one make at a time in a build tree.
install_to() {
    flock "$BUILD_DIR/.make-e2e.lock" env -u MAKEFLAGS -u MFLAGS -u MAKELEVEL \
        make --no-print-directory -C "$SOURCE_DIR" install BUILD="$BUILD_DIR" "$@" \
        >"$tmp/make.log" 2>&1
}
install_to PREFIX="$tmp/prefix" || { cat "$tmp/make.log" >&2; fail "make install failed"; }

for program in acctstmt acctstmt-batch acctstmt-data vlpt; do
    installed=$tmp/prefix/bin/$program
    [[ -f $installed && -x $installed ]] || fail "$installed is missing or not executable"
    cmp -s "$installed" "$BUILD_DIR/bin/$program" || fail "$installed is not the built $program"
done
for page in acctstmt acctstmt-batch acctstmt-data vlpt; do
    installed=$tmp/prefix/share/man/man1/$page.1
    [[ -f $installed && ! -x $installed ]] || fail "$installed is missing or executable"
    cmp -s "$installed" "$SOURCE_DIR/man/$page.1" || fail "$installed differs from man/$page.1"
    # The page is well-formed roff: it renders with its name section and no warnings.
    if command -v man >/dev/null; then
        rendered=$(MANWIDTH=80 man --warnings -l "$installed" 2>"$tmp/warnings")
        [[ $rendered == *NAME*$page* ]] || fail "$page.1 renders without its NAME section"
        [[ ! -s $tmp/warnings ]] || { cat "$tmp/warnings" >&2; fail "$page.1 renders with warnings"; }
    fi
done
# Nothing else lands in the prefix.
count=$(find "$tmp/prefix" -type f | wc -l)
(( count == 8 )) || { find "$tmp/prefix" -type f >&2; fail "$count files installed, 8 expected"; }

# DESTDIR stages the same layout below another root.
install_to PREFIX=/opt/shop DESTDIR="$tmp/stage" || { cat "$tmp/make.log" >&2; fail "staged install failed"; }
[[ -x $tmp/stage/opt/shop/bin/acctstmt && -f $tmp/stage/opt/shop/share/man/man1/vlpt.1 ]] ||
    fail "DESTDIR install is incomplete"
echo "install: ok"
