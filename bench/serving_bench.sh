#!/usr/bin/env bash
# Measures the server under hostile and heavy use (see bench/serving_bench.py): the heartbeat and a
# save while 8 PDF exports wait for a browser, resident memory while 100 unauthenticated clients
# announce 40 MiB bodies, and 2,000 keep-alive connections idle for 12 s.
# Usage: bench/serving_bench.sh [path to tolvik]   (runs in a private network namespace when possible)
set -euo pipefail
bin=$(realpath "${1:-build/tolvik}")
here=$(cd "$(dirname "$0")" && pwd)
if [ -z "${TOLVIK_BENCH_INNER:-}" ] && command -v unshare >/dev/null && unshare -n true 2>/dev/null; then
  exec unshare -n env TOLVIK_BENCH_INNER=1 bash -c 'ip link set lo up && exec "$0" "$1"' "$0" "$bin"
fi
# A browser that opens windows at once and, asked for a PDF, waits 60 s without printing.
BENCH_BROWSER='#!/bin/sh\ncase "$*" in *--print-to-pdf=*) exec sleep 60;; esac\nexit 0\n'
. "$here/bench_home.sh"
ulimit -n "$(ulimit -Hn)"  # the clients' side needs its descriptors too
"$bin" &
until curl -s -o /dev/null http://127.0.0.1:47955/alive; do sleep 0.05; done
python3 "$here/serving_bench.py" "$!"
