#!/usr/bin/env bash
# /alive under wrk for two builds taking turns (three rounds): 64 keep-alive connections, and 16
# clients opening a new connection for each request ("Connection: close"), where the work done
# for each accepted connection shows.
# Usage: bench/alive_compare.sh <tolvik A> <tolvik B>   (runs in a private network namespace when possible)
set -euo pipefail
a=$(realpath "$1")
b=$(realpath "$2")
if [ -z "${TOLVIK_BENCH_INNER:-}" ] && command -v unshare >/dev/null && unshare -n true 2>/dev/null; then
  exec unshare -n env TOLVIK_BENCH_INNER=1 bash -c 'ip link set lo up && exec "$0" "$1" "$2"' "$0" "$a" "$b"
fi
command -v wrk >/dev/null || { echo "wrk is needed (apt-get install wrk)"; exit 1; }
. "$(dirname "$(realpath "$0")")/bench_home.sh"

rate() { wrk "$@" http://127.0.0.1:47955/alive | awk '/Requests\/sec/ {print $2}'; }
for round in 1 2 3; do
  for bin in "$a" "$b"; do
    "$bin" &
    pid=$!
    until curl -s -o /dev/null http://127.0.0.1:47955/alive; do sleep 0.05; done
    keep=$(rate -t4 -c64 -d5s)
    fresh=$(rate -t4 -c16 -d5s -H "Connection: close")
    echo "round $round $bin: keep-alive $keep requests/s, a connection each $fresh requests/s"
    kill "$pid"
    wait "$pid" 2>/dev/null || true
    rm -f "$tmp"/config/VorlenTolvik/port
  done
done
