#!/usr/bin/env bash
# Builds the program and its tests (not the benchmarks) into build-asan/ with
# AddressSanitizer and UndefinedBehaviorSanitizer, and runs every test under
# them. Arguments go to ctest.
#
# The tests start the real vorozo (and the test programs) as children and do
# not always look at how they end. So every report of AddressSanitizer and
# LeakSanitizer, from the test programs or any child, is written to a file
# under build-asan/sanitizer/, and any file there fails the stage. The
# UndefinedBehaviorSanitizer of this compiler writes to standard error
# whatever log_path says: the whole ctest output is kept in
# build-asan/sanitizer/ctest.log, and a "runtime error:" in it fails the
# stage too. Any report also ends its program with status 86, which fails a
# test that looks at the status.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
dir=build-asan

if [ ! -f $dir/build.ninja ]; then
  werror=OFF
  [ "${VOROZO_WARNINGS_AS_ERRORS:-0}" = 1 ] && werror=ON
  # -O1 keeps the slow parts of the tests (the X11 ones, the children)
  # close to their usual speed; -g1 is enough for file and line in reports.
  cmake -S . -B $dir -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g1" \
    -DVOROZO_SANITIZE=ON -DVOROZO_BUILD_BENCHMARKS=OFF -DVOROZO_WARNINGS_AS_ERRORS=$werror >/dev/null
fi
cmake --build $dir -- --quiet

reports=$root/$dir/sanitizer
rm -rf "$reports"
mkdir -p "$reports"
common="halt_on_error=1:exitcode=86:log_path=$reports/report:print_stacktrace=1"
export ASAN_OPTIONS="$common:detect_leaks=1:detect_stack_use_after_return=1:check_initialization_order=1"
export UBSAN_OPTIONS="$common"
export LSAN_OPTIONS="suppressions=$root/tools/lsan.supp:print_suppressions=0"

# One test uses up every file descriptor on purpose; the sanitizers' own
# memory probe needs a pipe, so under them it reports a false fault. It runs
# in the plain build.
log=$reports/ctest.log
ctest --test-dir $dir --output-on-failure -V -j2 -E '^SingleInstance\.KeepsItsSocketWhenDescriptorsRunOut$' "$@" \
  >"$log" 2>&1 && status=0 || status=$?
# The progress lines and the summary; the rest is in the log.
grep -E '^ *[0-9]+/[0-9]+ Test |% tests passed|^The following tests FAILED|^[[:space:]]+[0-9]+ - |^Total Test' "$log" || true

failed=0
shopt -s nullglob
for report in "$reports"/report.*; do
  echo "=== sanitizer report ${report##*/}:" >&2
  cat "$report" >&2
  failed=1
done
if grep -q 'runtime error:' "$log"; then
  echo "=== undefined behaviour (see $log):" >&2
  grep -A12 'runtime error:' "$log" >&2
  failed=1
fi
if [ $failed = 1 ]; then
  echo "sanitize: sanitizer reports, in $reports" >&2
  exit 1
fi
[ $status = 0 ] || echo "sanitize: tests failed; their output is in $log" >&2
exit $status
