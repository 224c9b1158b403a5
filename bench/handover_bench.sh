#!/usr/bin/env bash
# Measures a second start that hands over to a running copy: the probe of "/", then one more
# window on the running copy, then the end of the process.
# Usage: bench/handover_bench.sh [path to tolvik]   (runs in a private network namespace when possible)
set -euo pipefail
bin=$(realpath "${1:-build/tolvik}")
if [ -z "${TOLVIK_BENCH_INNER:-}" ] && command -v unshare >/dev/null && unshare -n true 2>/dev/null; then
  exec unshare -n env TOLVIK_BENCH_INNER=1 bash -c 'ip link set lo up && exec "$0" "$1"' "$0" "$bin"
fi
command -v hyperfine >/dev/null || { echo "hyperfine is needed (apt-get install hyperfine)"; exit 1; }
tmp=$(mktemp -d)
trap 'kill $(jobs -p) 2>/dev/null; rm -rf "$tmp"' EXIT
mkdir -p "$tmp/bin"
printf '#!/bin/sh\nexit 0\n' >"$tmp/bin/chromium"
chmod +x "$tmp/bin/chromium"
export HOME=$tmp XDG_CONFIG_HOME=$tmp/config XDG_DATA_HOME=$tmp/data PATH=$tmp/bin:/usr/bin:/bin

"$bin" &
until curl -s -o /dev/null http://127.0.0.1:47955/alive; do sleep 0.05; done
hyperfine -N --warmup 3 --runs 40 "$bin"
