#!/usr/bin/env bash
# Sets up, builds every tree and runs every test suite through CTest: the workflow preset "all" of
# CMakePresets.json (build/, with the trees build/asan, build/tsan, build/fuzz and build/windows
# inside it; cmake/trees.cmake). The suites: the C++ tests (also under AddressSanitizer with
# UndefinedBehaviorSanitizer, and under ThreadSanitizer), the fuzz targets' seeds replayed, the
# page modules under two time zones, the browser tests, the Debian package's test, the cross-built
# Windows tests under Wine, and the Windows program with its installer under Wine. Each test runs
# in a network namespace and temporary folder of its own (scripts/isolated.sh), four at once for
# each core, sixteen at most: most of them wait (for a child, a socket, a limit) far more than they compute, and a
# browser test counts as two. Ends with one line "N passed, N failed" (CTest's tests); exits non-zero
# when anything failed. Extra arguments go to CTest (say -R 'browser/' to run some tests again
# after the whole run).
set -uo pipefail
cd "$(dirname "$0")/.."
out=tests/out
mkdir -p "$out"
jobs=$(nproc)
# Tests mostly wait, so four run a core; but never more than 16 at once: on a machine of many cores
# sixty sanitizer processes at a time ran out of memory and time (whole-process tests under
# ThreadSanitizer missed their windows).
tests=$((4 * jobs))
[ "$tests" -gt 16 ] && tests=16
export CMAKE_BUILD_PARALLEL_LEVEL=$jobs CTEST_PARALLEL_LEVEL=$tests

status=0
if [ "$#" -gt 0 ]; then
  ctest --preset all "$@" 2>&1 | tee "$out/ctest.log"
  status=${PIPESTATUS[0]}
elif scripts/setup.sh; then
  cmake --workflow --preset all 2>&1 | tee "$out/ctest.log"
  status=${PIPESTATUS[0]}
else
  status=1
  : >"$out/ctest.log"
fi

# CTest's summary: "97% tests passed, 3 tests failed out of 100".
summary=$(grep -E '^[0-9]+% tests passed, [0-9]+ tests? failed out of [0-9]+' "$out/ctest.log" | tail -1)
if [ -n "$summary" ]; then
  failed=$(sed -E 's/.* ([0-9]+) tests? failed out of.*/\1/' <<<"$summary")
  total=$(sed -E 's/.* out of ([0-9]+).*/\1/' <<<"$summary")
  passed=$((total - failed))
else
  passed=0 failed=0  # the set-up or a build failed: no test ran
fi
[ "$status" -ne 0 ] && [ "$failed" -eq 0 ] && failed=1
echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
