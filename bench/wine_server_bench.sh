#!/usr/bin/env bash
# Measures the Windows build under Wine: time from exec to the first byte of "/" (with wineserver
# already running, as on Windows the system is), the idle resident memory of the process and after
# the main window's first requests, a second
# start handing over to the running copy, and the sizes of the stripped program and the installer.
# Usage: bench/wine_server_bench.sh [path to tolvik.exe]   (its own network namespace and Wine prefix)
set -euo pipefail
exe=$(realpath "${1:-build-windows/tolvik.exe}")
if [ -z "${TOLVIK_BENCH_INNER:-}" ]; then
  exec unshare -n env TOLVIK_BENCH_INNER=1 bash -c 'ip link set lo up && exec "$0" "$1"' "$0" "$exe"
fi
tmp=$(mktemp -d)
export WINEPREFIX=$tmp/prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" HOME=$tmp/home
mkdir -p "$HOME"
trap 'kill $(jobs -p) 2>/dev/null; wineserver -k 2>/dev/null; wineserver -w 2>/dev/null; rm -rf "$tmp"' EXIT
mkdir -p "$WINEPREFIX"
wineserver -p  # stays up between the runs
wineboot -i >/dev/null 2>&1

echo "exec to first byte of / under Wine (10 runs, ms):"
python3 "$(dirname "$0")/first_byte.py" 10 wine "$exe"

wine "$exe" >/dev/null 2>&1 &
until curl -s -o /dev/null http://127.0.0.1:47955/alive; do sleep 0.05; done
curl -s -o /dev/null http://127.0.0.1:47955/
sleep 3
# This prefix's processes only (other Wine runs may share the machine).
ours() {
  for p in $(pgrep -f "$1"); do
    tr '\0' '\n' <"/proc/$p/environ" 2>/dev/null | grep -qx "WINEPREFIX=$WINEPREFIX" && echo "$p"
  done
}
for p in $(ours 'tolvik\.exe'); do echo "idle resident memory of tolvik.exe: $(awk '/VmRSS/ {print $2, $3}' "/proc/$p/status")"; done
for p in $(ours wineserver); do echo "wineserver: $(awk '/VmRSS/ {print $2, $3}' "/proc/$p/status")"; done
# The main window's first requests, the site unreachable in this namespace: the site check runs in
# a child of its own, so the server maps no HTTP client.
token=$(curl -s http://127.0.0.1:47955/ | sed -n 's/.*var TOKEN = "\([0-9a-f]*\)".*/\1/p' | head -1)
curl -s -o /dev/null -H "X-Token: $token" http://127.0.0.1:47955/api/state
curl -s -o /dev/null -H "X-Token: $token" http://127.0.0.1:47955/api/news
sleep 2
for p in $(ours 'tolvik\.exe'); do
  echo "after the window's first requests (/, /api/state, /api/news): $(awk '/VmRSS/ {print $2, $3}' "/proc/$p/status"), $(awk '/^Pss:/ {print $2, $3}' "/proc/$p/smaps_rollup") PSS"
done
if command -v hyperfine >/dev/null; then
  echo "a second start handing over to the running copy:"
  hyperfine -N --warmup 2 --runs 15 "wine $exe" | grep -E "Time|Range"
fi
# The sizes the installer ships (made by the target tolvik_setup beside the program).
build=$(dirname "$exe")
if [ -f "$build/tolvik-setup.exe" ]; then
  echo "tolvik.exe stripped: $(stat -c %s "$build/installer-files/tolvik.exe") bytes; tolvik-setup.exe: $(stat -c %s "$build/tolvik-setup.exe") bytes"
fi
