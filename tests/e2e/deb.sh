#!/usr/bin/env bash
# `make deb` builds a Debian package with the programs and manual pages under /usr, the
# version of the build, and dependencies worked out from the shared libraries; lintian, when
# it is there, finds no errors in it.
set -euo pipefail
SOURCE_DIR=${SOURCE_DIR:?SOURCE_DIR must name the source tree}
BUILD_DIR=${BUILD_DIR:?BUILD_DIR must name the build tree}
PROJECT_VERSION=${PROJECT_VERSION:?PROJECT_VERSION must give the version}

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

# shellcheck source=lib/build_tree.sh
source "$SOURCE_DIR/tests/e2e/lib/build_tree.sh"
make_in_build deb >"$tmp/make.log" 2>&1 ||
    { cat "$tmp/make.log" >&2; fail "make deb failed"; }
deb=$(find "$BUILD_DIR/package" -maxdepth 1 -name "acctstmt_${PROJECT_VERSION}_*.deb" | head -n 1)
[[ -n $deb ]] || fail "no package for version $PROJECT_VERSION: $(ls "$BUILD_DIR/package")"

field() { dpkg-deb -f "$deb" "$1"; }
[[ $(field Package) == acctstmt ]] || fail "Package: $(field Package)"
[[ $(field Version) == "$PROJECT_VERSION" ]] || fail "Version: $(field Version)"
[[ $(field Maintainer) == *@* ]] || fail "Maintainer: $(field Maintainer)"
[[ -n $(field Description) ]] || fail "no Description"
depends=$(field Depends)
for lib in libc6 libstdc++6 libncursesw6 libtinfo6 libcairo2; do
    [[ $depends == *"$lib "* || $depends == *"$lib" ]] || fail "Depends lacks $lib: $depends"
done

contents=$(dpkg-deb -c "$deb" | awk '{ print $6 }' | grep -v '/$' | sort)
expected=$(printf '%s\n' ./usr/bin/acctstmt ./usr/bin/acctstmt-batch ./usr/bin/acctstmt-data \
    ./usr/bin/vlpt ./usr/share/doc/acctstmt/changelog.gz ./usr/share/doc/acctstmt/copyright \
    ./usr/share/man/man1/acctstmt-batch.1.gz ./usr/share/man/man1/acctstmt-data.1.gz \
    ./usr/share/man/man1/acctstmt.1.gz ./usr/share/man/man1/vlpt.1.gz | sort)
[[ $contents == "$expected" ]] || fail "contents:
$(diff <(printf '%s\n' "$expected") <(printf '%s\n' "$contents"))"

# The programs in it are the ones built, stripped, and run.
dpkg-deb -x "$deb" "$tmp/root"
file "$tmp/root/usr/bin/acctstmt" | grep -q 'not stripped' && fail "the programs are not stripped"
[[ $("$tmp/root/usr/bin/acctstmt-data" --version) == "acctstmt-data $PROJECT_VERSION" ]] || fail "acctstmt-data --version"

if command -v lintian >/dev/null; then
    lintian --no-tag-display-limit "$deb" >"$tmp/lintian.log" 2>&1 || true
    if grep -q '^E:' "$tmp/lintian.log"; then
        cat "$tmp/lintian.log" >&2
        fail "lintian reports errors"
    fi
fi
echo "deb: ok"
