#!/usr/bin/env bash
# Sets up, builds, and runs every test suite: the C++ tests (also under AddressSanitizer with
# UndefinedBehaviorSanitizer, and under ThreadSanitizer), the fuzz targets for a few seconds each,
# the page module's tests under two time zones, the browser tests, the Debian package's test, the
# cross-built Windows tests under Wine, and the Windows program with its installer under Wine.
# Ends with one line "N passed, N failed" over all suites; exits non-zero when anything failed.
set -uo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
out="$root/tests/out"

if [ -z "${TOLVIK_SUITES_INNER:-}" ]; then
  scripts/setup.sh || exit 1
  scripts/build.sh -DTOLVIK_TESTS=ON || exit 1
  cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DTOLVIK_SANITIZE=ON -DTOLVIK_TESTS=ON >/dev/null || exit 1
  cmake --build build-asan -j"$(nproc)" --target tolvik_tests || exit 1
  cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=Release -DTOLVIK_TSAN=ON -DTOLVIK_TESTS=ON >/dev/null || exit 1
  cmake --build build-tsan -j"$(nproc)" --target tolvik_tests || exit 1
  CXX=clang++ cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=Release -DTOLVIK_FUZZ=ON -DTOLVIK_TESTS=OFF >/dev/null || exit 1
  cmake --build build-fuzz -j"$(nproc)" || exit 1
  scripts/build-windows.sh || exit 1
  # The suites start Tolvik on its fixed port: in a network namespace of their own and with a
  # temporary folder of their own, two runs on one machine (or a Tolvik in use) never meet.
  # Open to every user like /tmp, since some tests run a step as an ordinary user.
  TOLVIK_SUITES_INNER=1 TMPDIR=$(mktemp -d) && chmod 1777 "$TMPDIR" && export TOLVIK_SUITES_INNER TMPDIR
  if command -v unshare >/dev/null && unshare -n true 2>/dev/null; then
    exec unshare -n bash -c 'ip link set lo up && exec "$0"' "$root/scripts/test.sh"
  fi
fi

rm -rf "$out" && mkdir -p "$out"
# Each suite has a time limit well above its usual time, so that a hang fails that suite with a
# message instead of holding up the whole run.
within() {  # seconds, command...
  local limit=$1
  shift
  timeout -k 30 "$limit" "$@"
  local status=$?
  [ "$status" -eq 124 ] && echo "$1 did not finish within $limit s"
  return "$status"
}
passed=0
failed=0
count_suite() {  # name, passed, failed
  echo "== $1: $2 passed, $3 failed"
  passed=$((passed + $2))
  failed=$((failed + $3))
}

# C++: GoogleTest writes a JSON report whose totals we add up.
gtest_suite() {  # name, binary, report, extra args...
  local name=$1 bin=$2 report=$3
  shift 3
  within 1200 "$bin" --gtest_output="json:$report" "$@"
  count_gtest_report "$name" $? "$report"
}
count_gtest_report() {  # name, exit status, report
  local name=$1 status=$2 report=$3
  if [ -f "$report" ]; then
    read -r p f < <(node -e '
      const r = require(process.argv[1]);
      let p = 0, f = 0;
      for (const s of r.testsuites) for (const t of s.testsuite)
        if (t.result !== "SKIPPED" && t.status !== "NOTRUN") (t.failures ? f++ : p++);
      console.log(p, f);' "$report")
    [ "$status" -ne 0 ] && [ "$f" -eq 0 ] && f=1  # crashed or exited badly after its last test
    count_suite "$name" "$p" "$f"
  else
    count_suite "$name" 0 1
  fi
}

gtest_suite "C++ tests" build/tolvik_tests "$out/cpp.json"
# The whole-process tests start the release program; under the sanitizers the units run again.
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  gtest_suite "C++ tests (sanitizers)" build-asan/tolvik_tests "$out/cpp-asan.json" --gtest_filter='-*WholeProcess*'
# Threads: every unit again under ThreadSanitizer; a reported race fails the run.
TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 suppressions=$root/tests/tsan.supp" \
  gtest_suite "C++ tests (threads)" build-tsan/tolvik_tests "$out/cpp-tsan.json" --gtest_filter='-*WholeProcess*'

# Fuzzing: each libFuzzer target a few seconds from its corpus in tests/fuzz/corpus; a crash, a
# sanitizer report or a broken check fails that target. New inputs stay in tests/out.
fuzz_passed=0
fuzz_failed=0
for target in build-fuzz/*_fuzz; do
  name=$(basename "$target" _fuzz)
  mkdir -p "$out/fuzz/$name"
  if "$target" -max_total_time="${TOLVIK_FUZZ_SECONDS:-5}" -print_final_stats=1 \
      -artifact_prefix="$out/fuzz/$name-" "$out/fuzz/$name" "tests/fuzz/corpus/$name" >"$out/fuzz/$name.log" 2>&1; then
    fuzz_passed=$((fuzz_passed + 1))
  else
    echo "fuzz target $name failed:"; tail -40 "$out/fuzz/$name.log"
    fuzz_failed=$((fuzz_failed + 1))
  fi
done
count_suite "fuzzing" "$fuzz_passed" "$fuzz_failed"

# TAP output (node's test runner, the package test), whose closing lines hold the counts.
tap_suite() {  # name, report, command...
  local name=$1 report=$2
  shift 2
  within 1800 "$@" >"$report" 2>&1
  local status=$?
  cat "$report"
  local p f
  p=$(grep -E '^# pass [0-9]+' "$report" | tail -1 | awk '{print $3}')
  f=$(grep -E '^# fail [0-9]+' "$report" | tail -1 | awk '{print $3}')
  p=${p:-0}
  f=${f:-0}
  [ "$status" -ne 0 ] && [ "$f" -eq 0 ] && f=1
  count_suite "$name" "$p" "$f"
}
node_suite() {  # name, report, node args...
  local name=$1 report=$2
  shift 2
  tap_suite "$name" "$report" node --test --test-reporter=tap "$@"
}

if compgen -G "tests/web/*.test.js" >/dev/null; then
  TZ=Asia/Jerusalem node_suite "page module (Asia/Jerusalem)" "$out/web-jerusalem.tap" tests/web/
  TZ=UTC node_suite "page module (UTC)" "$out/web-utc.tap" tests/web/
fi
if compgen -G "tests/browser/*.test.js" >/dev/null; then
  TOLVIK_BIN="$root/build/tolvik" node_suite "browser" "$out/browser.tap" --test-concurrency=1 tests/browser/
fi
# The Debian package: built, checked, unpacked into a throw-away root and started from there.
tap_suite "package" "$out/package.tap" tests/package/package_test.sh

# Windows: the cross-built tests under Wine, in a fresh Wine prefix whose wineserver starts inside a
# network namespace of its own (scripts/wine-run.sh). The report's path is given as Windows sees
# it (Z: is the Unix root). Left out: the test that moves forty mebibytes through a socket, which
# Wine's socket layer makes slow; it runs above on Linux.
wine_report="$out/cpp-windows.json"
scripts/wine-run.sh build-windows/tolvik_tests.exe --gtest_output="json:Z:${wine_report//\//\\}" \
  --gtest_filter='-Server.OversizedBodyGetsTheBadInputMessageNotADroppedConnection'
count_gtest_report "C++ tests (Windows, Wine)" $? "$wine_report"
# The Windows build under Wine: the program with a stub Edge, and its installer.
tap_suite "Windows program (Wine)" "$out/windows-program.tap" tests/windows/wine_test.sh

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
