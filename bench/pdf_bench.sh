#!/usr/bin/env bash
# Wall time of one PDF export (/api/pdf) of the sample household's checklist, all nine items,
# with the system's Chromium doing the headless run. Reports hyperfine's mean and median.
# Usage: bench/pdf_bench.sh [path to tolvik] [runs]   (runs in a private network namespace when possible)
set -euo pipefail
bin=$(realpath "${1:-build/tolvik}")
runs=${2:-10}
repo=$(cd "$(dirname "$0")/.." && pwd)
if [ -z "${TOLVIK_BENCH_INNER:-}" ] && command -v unshare >/dev/null && unshare -n true 2>/dev/null; then
  exec unshare -n env TOLVIK_BENCH_INNER=1 bash -c 'ip link set lo up && exec "$0" "$1" "$2"' "$0" "$bin" "$runs"
fi
command -v hyperfine >/dev/null || { echo "hyperfine is needed (apt-get install hyperfine)"; exit 1; }
tmp=$(mktemp -d)
trap 'kill $(jobs -p) 2>/dev/null || true; rm -rf "$tmp"' EXIT
mkdir -p "$tmp/bin" "$tmp/tmp"
# Application windows and desktop calls do nothing; the headless runs go to the real browser.
cat >"$tmp/bin/chromium" <<'SH'
#!/bin/sh
for a in "$@"; do case "$a" in --headless*) exec /usr/bin/chromium "$@";; esac; done
exit 0
SH
printf '#!/bin/sh\nexit 0\n' >"$tmp/bin/xdg-open"
chmod +x "$tmp/bin/chromium" "$tmp/bin/xdg-open"
export HOME=$tmp XDG_CONFIG_HOME=$tmp/config XDG_DATA_HOME=$tmp/data TMPDIR=$tmp/tmp PATH=$tmp/bin:/usr/bin:/bin

node -e '
const C = require(process.argv[1]); const d = C.sample();
process.stdout.write(JSON.stringify({ name: "רשימה לסופר", data: { data: d, ids: d.items.map((i) => i.id) }, parts: [] }));
' "$repo/web/core.js" >"$tmp/body.json"

"$bin" &
until curl -s -o /dev/null http://127.0.0.1:47955/alive; do sleep 0.05; done
token=$(curl -s http://127.0.0.1:47955/ | grep -o 'var TOKEN = "[0-9a-f]*"' | cut -d'"' -f2)
export TOKEN=$token BODY=$tmp/body.json
# A failed export fails the run.
hyperfine --warmup 1 --runs "$runs" --export-json "$tmp/times.json" \
  'curl -s -f -o /dev/null -H "X-Token: $TOKEN" --data-binary @"$BODY" http://127.0.0.1:47955/api/pdf'
python3 -c 'import json,sys; r=json.load(open(sys.argv[1]))["results"][0]; print("median %.3f s over %d runs" % (r["median"], len(r["times"])))' "$tmp/times.json"
echo "PDF files written: $(ls "$tmp/Documents/Tolvik" | grep -c '\.pdf$')"
