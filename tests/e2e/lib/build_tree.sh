# shellcheck shell=bash
# `make` on the build tree the tests were built in, one at a time (the tests run in parallel),
# without the make flags of the ctest run around it.
#
#   source "$SOURCE_DIR/tests/e2e/lib/build_tree.sh"
#   make_in_build install PREFIX=...

: "${BUILD_DIR:?BUILD_DIR must name the build tree}"
: "${SOURCE_DIR:?SOURCE_DIR must name the source tree}"

make_in_build() {
    flock "$BUILD_DIR/.make-e2e.lock" env -u MAKEFLAGS -u MFLAGS -u MAKELEVEL \
        make --no-print-directory -C "$SOURCE_DIR" BUILD="$BUILD_DIR" "$@"
}
