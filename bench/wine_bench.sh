#!/usr/bin/env bash
# The Windows build under Wine: file sizes (tolvik.exe stripped as the installer holds it, the
# installer), time from exec to the first byte of "/", resident memory when idle, and (with
# hyperfine) a second start that hands over to the running copy. Against a stub msedge.exe in a
# throw-away Wine prefix; the first start in a fresh prefix is left out.
# Usage: bench/wine_bench.sh [build folder]   (after scripts/build-windows.sh; runs in a private
# network namespace when possible)
set -euo pipefail
build=$(realpath "${1:-build-windows}")
if [ -z "${TOLVIK_BENCH_INNER:-}" ] && command -v unshare >/dev/null && unshare -n true 2>/dev/null; then
  exec unshare -n env TOLVIK_BENCH_INNER=1 bash -c 'ip link set lo up && exec "$0" "$1"' "$0" "$build"
fi
tmp=$(mktemp -d)
export WINEPREFIX=$tmp/prefix HOME=$tmp/home XDG_CONFIG_HOME=$tmp/home/.config
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
unset DISPLAY WAYLAND_DISPLAY
mkdir -p "$HOME" "$WINEPREFIX"
trap 'kill $(jobs -p) 2>/dev/null; wineserver -k >/dev/null 2>&1; rm -rf "$tmp"' EXIT

echo "tolvik.exe stripped: $(stat -c %s "$build/installer-files/tolvik.exe") bytes; tolvik-setup.exe: $(stat -c %s "$build/tolvik-setup.exe") bytes"

wineserver -p >/dev/null 2>&1
wineboot -i >/dev/null 2>&1
edge_dir="$WINEPREFIX/drive_c/Program Files (x86)/Microsoft/Edge/Application"
mkdir -p "$edge_dir" && cp "$build/tests/windows/msedge.exe" "$edge_dir/"
program="$build/tolvik.exe"

echo "exec to first byte of / (10 runs after one to warm the prefix, ms):"
python3 - "$program" <<'PY'
import socket, subprocess, sys, time
runs = []
for i in range(11):
    start = time.perf_counter()
    proc = subprocess.Popen(["wine", sys.argv[1]], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    while True:
        try:
            s = socket.create_connection(("127.0.0.1", 47955), timeout=1)
            s.sendall(b"GET / HTTP/1.1\r\nHost: 127.0.0.1:47955\r\n\r\n")
            if s.recv(1):
                break
        except OSError:
            time.sleep(0.001)
    if i:
        runs.append((time.perf_counter() - start) * 1000)
    s.close()
    proc.kill()
    proc.wait()
    while True:  # until the port is free again
        try:
            socket.create_connection(("127.0.0.1", 47955), timeout=1).close()
            time.sleep(0.01)
        except OSError:
            break
runs.sort()
print("  min %.1f  median %.1f  max %.1f" % (runs[0], runs[len(runs) // 2], runs[-1]))
PY

wine "$program" >/dev/null 2>&1 &
pid=$!
until curl -s -o /dev/null http://127.0.0.1:47955/alive; do sleep 0.05; done
curl -s -o /dev/null http://127.0.0.1:47955/
sleep 5
# This prefix's wineserver is the one in this network namespace.
server=
for p in $(pgrep wineserver); do [ "$(readlink /proc/$p/ns/net)" = "$(readlink /proc/self/ns/net)" ] && server=$p; done
echo "idle resident memory of tolvik.exe: $(awk '/VmRSS/ {print $2, $3}' /proc/$pid/status); of this prefix's wineserver: $(awk '/VmRSS/ {print $2, $3}' /proc/$server/status)"
if command -v hyperfine >/dev/null; then
  echo "a second start handing over to the running copy:"
  hyperfine -N --warmup 2 --runs 15 "wine $program" | grep -E "Time|Range"
fi
