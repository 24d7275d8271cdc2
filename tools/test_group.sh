#!/usr/bin/env bash
# Runs one group of tests with ctest and says in a few lines how it went: a line when it
# starts, the output of every test that failed in full, and ctest's closing lines.
#
#   tools/test_group.sh "what the group is" BUILD_DIR [ctest options...]
set -uo pipefail
name=$1
dir=$2
shift 2
log="$dir/ctest.log"
# The system's programs the tests start (cupsd, lpadmin, useradd) are in the sbin directories,
# which an ordinary user's PATH leaves out.
for sbin in /usr/local/sbin /usr/sbin /sbin; do
    [[ :$PATH: == *:$sbin:* ]] || PATH=$PATH:$sbin
done
export PATH
total=$(ctest --test-dir "$dir" -N "$@" 2>/dev/null | sed -n 's/^Total Tests: //p')
echo "test: $name (${total:-?} tests) ..."
ctest --test-dir "$dir" --output-on-failure "$@" >"$log" 2>&1
status=$?
# The status lines of passed tests are noise; a failed test's own output stands in full.
awk '
    /^ *Start +[0-9]+: / { next }
    /^ *[0-9]+\/[0-9]+ Test +#[0-9]+: .* Passed +[0-9.]+ sec$/ { next }
    /^ *[0-9]+\/[0-9]+ Test +#[0-9]+: .*Skipped/ { next }
    /^Test project / || /^Internal ctest changing/ { next }
    /^Label Time Summary:/ { skip = 1 }
    skip && /^$/ { skip = 0; next }
    skip { next }
    /^Total Test time/ { next }
    NF { print }
' "$log"
exit "$status"
