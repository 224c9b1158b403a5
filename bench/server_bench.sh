#!/usr/bin/env bash
# Measures the running server: resident memory when idle, time from exec to the first byte of "/",
# and /alive throughput under wrk with 64 keep-alive connections.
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
for i in $(seq 20); do
  start=$(date +%s%N)
  "$bin" &
  pid=$!
  until curl -s -o /dev/null --max-time 1 http://127.0.0.1:47955/ 2>/dev/null; do :; done
  end=$(date +%s%N)
  echo $(((end - start) / 1000))
  kill -9 $pid; wait $pid 2>/dev/null || true
done | sort -n | awk '{a[NR]=$1/1000} END {printf "  min %.1f  median %.1f  max %.1f\n", a[1], a[int((NR+1)/2)], a[NR]}'

"$bin" &
pid=$!
until curl -s -o /dev/null http://127.0.0.1:47955/alive; do sleep 0.05; done
curl -s -o /dev/null http://127.0.0.1:47955/
sleep 2
echo "idle resident memory: $(awk '/VmRSS/ {print $2, $3}' /proc/$pid/status)"
wrk -t4 -c64 -d10s http://127.0.0.1:47955/alive | grep -E "Requests/sec|Latency|requests in"
echo "resident memory after the load: $(awk '/VmRSS/ {print $2, $3}' /proc/$pid/status)"
