#!/usr/bin/env bash
# Measures a large register through HTTP (see bench/register_bench.py): a 30 MB save, the first of
# a day and a later one, against dd conv=fsync of the same bytes in the same run; /api/state of
# 30 MB against Node reading, parsing and writing the same file; the replies of three queued PDF
# exports; resident memory with 30 clients that ask for a 10 MB /api/state and never read.
# The server runs on two processors (taskset -c 0,1).
# Usage: bench/register_bench.sh [path to tolvik]   (runs in a private network namespace when possible)
set -euo pipefail
bin=$(realpath "${1:-build/tolvik}")
here=$(cd "$(dirname "$0")" && pwd)
if [ -z "${TOLVIK_BENCH_INNER:-}" ] && command -v unshare >/dev/null && unshare -n true 2>/dev/null; then
  exec unshare -n env TOLVIK_BENCH_INNER=1 bash -c 'ip link set lo up && exec "$0" "$1"' "$0" "$bin"
fi
tmp=$(mktemp -d /tmp/trb-XXXXXX)
trap 'kill $(jobs -p) 2>/dev/null || true; rm -rf "$tmp"' EXIT
mkdir -p "$tmp/bin"
# A browser that opens windows at once and, asked for a PDF, takes a second to print one.
cat >"$tmp/bin/chromium" <<'STUB'
#!/bin/sh
for a in "$@"; do case "$a" in --print-to-pdf=*) out=${a#--print-to-pdf=};; esac; done
[ -z "$out" ] && exit 0
sleep 1
head -c 994 /dev/zero > "$out"; printf '%%%%EOF\n' >> "$out"
STUB
chmod +x "$tmp/bin/chromium"
export HOME=$tmp XDG_CONFIG_HOME=$tmp/config XDG_DATA_HOME=$tmp/data PATH=$tmp/bin:/usr/bin:/bin TMPDIR=$tmp
ulimit -n "$(ulimit -Hn)"
taskset -c 0,1 "$bin" &
until curl -s -o /dev/null http://127.0.0.1:47955/alive; do sleep 0.05; done
python3 "$here/register_bench.py" "$!" "$tmp"
