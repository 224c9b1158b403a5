#!/usr/bin/env bash
# Measures `tolvik --remind`, the check at log-in, from exec to the notification sent, on a summary
# at the data model's limits (5,000 items in use, all late, each with a label of 60 and an owner's
# name of 60 characters, made by the page module's own Core.remindSummary): time with hyperfine,
# peak memory with /usr/bin/time -v. The notification goes to the tests' stand-in service in a
# private D-Bus session, told to show no actions, so the check ends once it has sent it.
# Usage: bench/remind_bench.sh [path to tolvik] [path to stub_notifications]
#        (both from a build with -DTOLVIK_TESTS=ON)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bin=$(realpath "${1:-build/tolvik}")
stub=$(realpath "${2:-build/stub_notifications}")
command -v hyperfine >/dev/null || { echo "hyperfine is needed (apt-get install hyperfine)"; exit 1; }
tmp=$(mktemp -d)
trap 'kill "$(cat "$tmp/bus/pid" 2>/dev/null)" 2>/dev/null; rm -rf "$tmp"' EXIT
export HOME=$tmp XDG_CONFIG_HOME=$tmp/config XDG_DATA_HOME=$tmp/data
mkdir -p "$tmp/config/VorlenTolvik" "$tmp/bus"
node -e '
  const Core = require(process.argv[1]);
  const name = (c, k) => (c + String(k)).padEnd(60, c);
  const people = [], items = [];
  for (let k = 0; k < 2000; k++) people.push({ id: "p" + k, name: name("א", k) });
  for (let k = 0; k < 5000; k++)
    items.push({ id: "i" + k, kind: "mezuzah", owner: "p" + (k % 2000), label: name("ב", k), since: "2001-01-01" });
  const d = Core.normalize({ people, items });
  process.stdout.write(JSON.stringify(Core.remindSummary(d)));
' "$root/web/core.js" >"$tmp/config/VorlenTolvik/remind.json"
echo "remind.json: $(stat -c %s "$tmp/config/VorlenTolvik/remind.json") bytes"

env -u DBUS_SESSION_BUS_ADDRESS dbus-run-session -- "$stub" "$tmp/bus" --no-actions 2>/dev/null &
for _ in $(seq 100); do [ -f "$tmp/bus/address" ] && break; sleep 0.05; done
export DBUS_SESSION_BUS_ADDRESS=$(cat "$tmp/bus/address")

reminded=$tmp/config/VorlenTolvik/reminded.json
hyperfine --warmup 3 --runs 50 --prepare "rm -f '$reminded'" "'$bin' --remind"
rm -f "$reminded"
/usr/bin/time -v "$bin" --remind 2>&1 | grep -E 'Maximum resident|Elapsed'
echo "notifications sent: $(wc -l <"$tmp/bus/notify.log")"
