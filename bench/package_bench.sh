#!/usr/bin/env bash
# The Debian package's figures: its size, and the time from `dpkg -i` to a served main page when
# Tolvik is started as the menu starts it (`gio launch` of its desktop file; without gio, the
# desktop file's Exec line). Each run removes the package, installs it with `dpkg -i` (triggers
# included) and starts it; a stub browser stands in for the window.
# INSTALLS THE PACKAGE ON THIS MACHINE (needs root); removed again at the end unless it was
# installed before. Wants hyperfine.
# Usage: bench/package_bench.sh [path to the .deb]   (default: built by scripts/package.sh)
set -euo pipefail
cd "$(dirname "$0")/.."
if [ -z "${TOLVIK_BENCH_INNER:-}" ]; then
  [ "$(id -u)" -eq 0 ] || { echo "run as root: the benchmark installs the package"; exit 1; }
  command -v hyperfine >/dev/null || { echo "hyperfine is needed (apt-get install hyperfine)"; exit 1; }
  deb=$(realpath "${1:-$(scripts/package.sh | tail -1)}")
  exec unshare -n env TOLVIK_BENCH_INNER=1 bash -c 'ip link set lo up && exec "$0" "$1"' "$0" "$deb"
fi
deb=$1
id=example.tolvik.Tolvik
tmp=$(mktemp -d)
was_installed=$(dpkg-query -W -f='${Status}' tolvik 2>/dev/null | grep -c "install ok installed" || true)
mkdir -p "$tmp/bin" "$tmp/home"
printf '#!/bin/sh\nexit 0\n' >"$tmp/bin/chromium"
chmod +x "$tmp/bin/chromium"
export HOME=$tmp/home XDG_CONFIG_HOME=$tmp/home/config XDG_DATA_HOME=$tmp/home/data TMPDIR=$tmp
export PATH=$tmp/bin:/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin DISPLAY=:0

# wait: until the main page is served; quit: asks a running Tolvik to end and waits for its port.
cat >"$tmp/page.py" <<'PY'
import re, socket, sys, time, urllib.request
main = "http://127.0.0.1:47955/"
def page():
    return urllib.request.urlopen(main, timeout=3).read().decode()
if sys.argv[1] == "wait":
    deadline = time.monotonic() + 20
    while True:
        try:
            if 'data-app="VorlenTolvik"' in page():
                break
        except OSError:
            if time.monotonic() > deadline:
                sys.exit("no main page within 20 s")
            time.sleep(0.002)
else:
    try:
        token = re.search(r'var TOKEN = "([0-9a-f]+)"', page()).group(1)
        request = urllib.request.Request(main + "api/quit", data=b"{}", headers={"X-Token": token})
        urllib.request.urlopen(request, timeout=3).read()
    except OSError:
        pass
    for _ in range(500):
        try:
            socket.create_connection(("127.0.0.1", 47955), timeout=1).close()
            time.sleep(0.01)
        except OSError:
            break
PY
cleanup() {
  python3 "$tmp/page.py" quit
  [ "$was_installed" -gt 0 ] || dpkg -r tolvik >/dev/null 2>&1 || true
  rm -rf "$tmp"
}
trap cleanup EXIT

if command -v gio >/dev/null; then
  launch="gio launch /usr/share/applications/$id.desktop"
else
  launch="$(sed -n 's/^Exec=//p' "installer/linux/$id.desktop")"
fi
echo "package: $(basename "$deb"), $(stat -c %s "$deb") bytes; installed size $(dpkg-deb -f "$deb" Installed-Size) KiB"
echo "started by: $launch"
hyperfine --warmup 1 --runs 10 --shell=bash \
  --prepare "python3 $tmp/page.py quit; dpkg -r tolvik >/dev/null 2>&1" \
  "dpkg -i $deb >/dev/null && $launch && python3 $tmp/page.py wait"
echo "of which starting and serving alone (package installed):"
hyperfine --warmup 1 --runs 10 --shell=bash --prepare "python3 $tmp/page.py quit" \
  "$launch && python3 $tmp/page.py wait"
