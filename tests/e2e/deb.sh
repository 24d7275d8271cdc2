#!/usr/bin/env bash
# `make deb` builds the Debian package as a Debian developer would (dpkg-buildpackage with
# debhelper): the programs hardened and stripped, their debug symbols in the -dbgsym package,
# the manual pages, the package documents and the demo shop as examples, the version of the
# build, dependencies from the shared libraries; lintian (-I --pedantic) has nothing to say,
# and a second build of the same tree elsewhere gives the same bytes; the README's site set-up
# works as pasted in a clean Debian root.
set -euo pipefail
SOURCE_DIR=${SOURCE_DIR:?SOURCE_DIR must name the source tree}
BUILD_DIR=${BUILD_DIR:?BUILD_DIR must name the build tree}
PROJECT_VERSION=${PROJECT_VERSION:?PROJECT_VERSION must give the version}

tmp=$(mktemp -d)
again_pid=
trap '[[ -n $again_pid ]] && kill "$again_pid" 2>/dev/null; wait; rm -rf "$tmp"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

# shellcheck source=lib/build_tree.sh
source "$SOURCE_DIR/tests/e2e/lib/build_tree.sh"
# The second build, to show the bytes are the same, goes on beside the first: it has a tree
# of its own, so it needs no turn at the build tree.
env -u MAKEFLAGS -u MFLAGS -u MAKELEVEL make --no-print-directory -C "$SOURCE_DIR" \
    BUILD="$tmp/again" deb >"$tmp/again.log" 2>&1 &
again_pid=$!
make_in_build deb >"$tmp/make.log" 2>&1 ||
    { cat "$tmp/make.log" >&2; fail "make deb failed"; }
package=$BUILD_DIR/package
deb=$package/acctstmt_${PROJECT_VERSION}_amd64.deb
dbgsym=$package/acctstmt-dbgsym_${PROJECT_VERSION}_amd64.deb
changes=$package/acctstmt_${PROJECT_VERSION}_amd64.changes
for f in "$deb" "$dbgsym" "$changes"; do
    [[ -f $f ]] || fail "no $(basename "$f"): $(ls "$package")"
done

field() { dpkg-deb -f "$deb" "$1"; }
[[ $(field Package) == acctstmt ]] || fail "Package: $(field Package)"
[[ $(field Version) == "$PROJECT_VERSION" ]] || fail "Version: $(field Version)"
[[ $(field Section) == utils ]] || fail "Section: $(field Section)"
[[ $(field Maintainer) == *@* ]] || fail "Maintainer: $(field Maintainer)"
[[ -n $(field Description) ]] || fail "no Description"
[[ $(field Suggests) == "cups, cups-client" ]] || fail "Suggests: $(field Suggests)"
depends=$(field Depends)
for lib in fonts-dejavu-core libc6 libstdc++6 libncursesw6 libtinfo6 libcairo2 libcups2 libcurl4; do
    [[ $depends == *"$lib "* || $depends == *"$lib" || $depends == *"$lib,"* ]] ||
        fail "Depends lacks $lib: $depends"
done

contents=$(dpkg-deb -c "$deb" | awk '{ print $6 }' | grep -v '/$' | sort)
doc=./usr/share/doc/acctstmt
expected=$(printf '%s\n' ./usr/bin/acctstmt ./usr/bin/acctstmt-batch ./usr/bin/acctstmt-data \
    ./usr/bin/vlpt $doc/changelog.gz $doc/copyright $doc/README.md.gz $doc/examples/INVOICE.exe \
    $doc/examples/master.DAT $doc/examples/names.dat $doc/examples/month-end.conf \
    ./lib/systemd/system/acctstmt-month-end@.service ./lib/systemd/system/acctstmt-month-end@.timer \
    ./lib/systemd/system/acctstmt-month-end-failed@.service ./usr/libexec/acctstmt/month-end-failed \
    ./usr/share/man/man1/acctstmt-batch.1.gz ./usr/share/man/man1/acctstmt-data.1.gz \
    ./usr/share/man/man1/acctstmt.1.gz ./usr/share/man/man1/vlpt.1.gz | sort)
[[ $contents == "$expected" ]] || fail "contents:
$(diff <(printf '%s\n' "$expected") <(printf '%s\n' "$contents"))"

# The programs in it are the ones built: hardened, stripped to the bone, and they run; their
# symbols are in the -dbgsym package under their build ids.
dpkg-deb -x "$deb" "$tmp/root"
dpkg-deb -x "$dbgsym" "$tmp/dbg"

# The month-end's units hold together as systemd reads them, for a shop in /srv/shop: against
# the package's own program and manual page.
mkdir "$tmp/units"
for unit in acctstmt-month-end@.service acctstmt-month-end-failed@.service; do
    sed "s|=/usr/|=$tmp/root/usr/|" "$tmp/root/lib/systemd/system/$unit" >"$tmp/units/$unit"
done
cp "$tmp/root/lib/systemd/system/acctstmt-month-end@.timer" "$tmp/units/"
grep -qx "ExecStart=/usr/bin/acctstmt-batch \$OPTIONS" "$tmp/root/lib/systemd/system/acctstmt-month-end@.service" ||
    fail "the service starts: $(grep ExecStart "$tmp/root/lib/systemd/system/acctstmt-month-end@.service")"
grep -qx "ExecStart=/usr/libexec/acctstmt/month-end-failed %i" "$tmp/root/lib/systemd/system/acctstmt-month-end-failed@.service" ||
    fail "the failure notice starts: $(grep ExecStart "$tmp/root/lib/systemd/system/acctstmt-month-end-failed@.service")"
SYSTEMD_UNIT_PATH="$tmp/units:" MANPATH="$tmp/root/usr/share/man" systemd-analyze verify \
    acctstmt-month-end@srv-shop.service acctstmt-month-end@srv-shop.timer \
    acctstmt-month-end-failed@srv-shop.service >"$tmp/verify.log" 2>&1 ||
    fail "systemd-analyze verify: $(cat "$tmp/verify.log")"
for program in acctstmt acctstmt-batch acctstmt-data vlpt; do
    bin=$tmp/root/usr/bin/$program
    file "$bin" | grep -q 'not stripped' && fail "$program is not stripped"
    [[ $(readelf -S "$bin") != *.comment* ]] || fail "$program keeps its .comment section"
    [[ $(readelf -d "$bin") == *BIND_NOW* ]] || fail "$program is not linked with -z now"
    [[ $(readelf -l "$bin") == *GNU_RELRO* ]] || fail "$program has no RELRO segment"
    symbols=$(readelf --dyn-syms -W "$bin")
    grep -E ' __[a-z]+_chk(@| |$)' <<<"$symbols" | grep -qv __stack_chk || fail "$program is not fortified"
    grep -q ' __stack_chk_fail' <<<"$symbols" || fail "$program has no stack protector"
    id=$(readelf -n "$bin" | sed -n 's/.*Build ID: //p')
    [[ -f $tmp/dbg/usr/lib/debug/.build-id/${id:0:2}/${id:2}.debug ]] ||
        fail "no debug symbols for $program (build id $id)"
done
[[ $("$tmp/root/usr/bin/acctstmt-data" --version) == "acctstmt-data $PROJECT_VERSION" ]] ||
    fail "acctstmt-data --version"
[[ $("$tmp/root/usr/bin/acctstmt" --version) == "acctstmt $PROJECT_VERSION" ]] || fail "acctstmt --version"
# The demo shop starts a site: its menu program can be copied and run.
[[ -x $tmp/root/$doc/examples/INVOICE.exe ]] || fail "the example menu program is not executable"

# The README's site set-up, pasted into a clean Debian root as it stands (as root only: it
# makes a root of its own).
# shellcheck source=lib/site.sh
source "$SOURCE_DIR/tests/e2e/lib/site.sh"
if (( EUID == 0 )); then
    site_steps "$SOURCE_DIR/README.md" "$deb" "$tmp"
else
    echo "deb: the site set-up needs root: not run"
fi

# Lintian at its most particular finds nothing; its temporary files stay in ours.
mkdir "$tmp/lintian"
TMPDIR=$tmp/lintian lintian -I --pedantic --tag-display-limit 0 "$changes" >"$tmp/lintian.log" 2>&1 || true
if grep -E '^[EWIPX]: ' "$tmp/lintian.log" >/dev/null; then
    cat "$tmp/lintian.log" >&2
    fail "lintian has tags to report"
fi

# Reproducible: the same tree built again in another place gives the same packages.
status=0
wait "$again_pid" || status=$?
again_pid=
[[ $status == 0 ]] || { cat "$tmp/again.log" >&2; fail "the second make deb failed"; }
for f in "$deb" "$dbgsym"; do
    cmp -s "$f" "$tmp/again/package/$(basename "$f")" || fail "$(basename "$f") differs between two builds"
done
echo "deb: ok"
