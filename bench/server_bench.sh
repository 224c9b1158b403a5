#!/usr/bin/env bash
# Measures the running server: resident memory when idle, time from exec to the first byte of "/",
# /alive throughput under wrk with 64 keep-alive connections, and (with hyperfine) a second start
# that hands over to the running copy: the probe of "/", one more window, the end of the process.
# Usage: bench/server_bench.sh [path to tolvik]   (runs in a private network namespace when possible)
set -euo pipefail
bin=$(realpath "${1:-build/tolvik}")
if [ -z "${TOLVIK_BENCH_INNER:-}" ] && command -v unshare >/dev/null && unshare -n true 2>/dev/null; then
  exec unshare -n env TOLVIK_BENCH_INNER=1 bash -c 'ip link set lo up && exec "$0" "$1"' "$0" "$bin"
fi
command -v wrk >/dev/null || { echo "wrk is needed (apt-get install wrk)"; exit 1; }
tmp=$(mktemp -d)
trap 'kill $(jobs -p) 2>/dev/null; rm -rf "$tmp"' EXIT
mkdir -p "$tmp/bin"
printf '#!/bin/sh\nexit 0\n' >"$tmp/bin/chromium"
chmod +x "$tmp/bin/chromium"
export HOME=$tmp XDG_CONFIG_HOME=$tmp/config XDG_DATA_HOME=$tmp/data PATH=$tmp/bin:/usr/bin:/bin

echo "exec to first byte of / (20 runs, ms):"
python3 "$(dirname "$0")/first_byte.py" 20 "$bin"

"$bin" &
pid=$!
until curl -s -o /dev/null http://127.0.0.1:47955/alive; do sleep 0.05; done
curl -s -o /dev/null http://127.0.0.1:47955/
sleep 2
echo "idle resident memory: $(awk '/VmRSS/ {print $2, $3}' /proc/$pid/status)"
wrk -t4 -c64 -d10s http://127.0.0.1:47955/alive | grep -E "Requests/sec|Latency|requests in"
echo "resident memory after the load: $(awk '/VmRSS/ {print $2, $3}' /proc/$pid/status)"
if command -v hyperfine >/dev/null; then
  echo "a second start handing over to the running copy:"
  hyperfine -N --warmup 3 --runs 40 "$bin" | grep -E "Time|Range"
fi
