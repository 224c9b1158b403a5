#!/usr/bin/env bash
# Runs a Windows program (say build-windows/tolvik_tests.exe) under Wine in a fresh Wine prefix and
# a network namespace of its own, so it never meets a Tolvik or another run on this machine. Wine's
# sockets live in wineserver, so the server is started inside the namespace and ended afterwards.
# Exits with the program's status; a program still running after TOLVIK_WINE_TIMEOUT seconds (900 by
# default) is ended with everything else in its prefix, and the status is 124. WINEDEBUG is passed on
# when set, else Wine is kept quiet. Unix paths in its arguments are not translated: give Windows
# ones ("Z:\tmp\report.json" names /tmp/report.json).
set -uo pipefail
if [ "$#" -lt 1 ]; then
  echo "usage: scripts/wine-run.sh program.exe [arguments...]" >&2
  exit 2
fi
if [ -z "${TOLVIK_WINE_INNER:-}" ]; then
  TOLVIK_WINE_INNER=1 exec unshare -n bash -c 'ip link set lo up && exec "$0" "$@"' "$0" "$@"
fi
# A crash ends the program at once (status 5) rather than leaving it in Wine's debugger until the
# time-out.
prefix=$(mktemp -d "${TMPDIR:-/tmp}/tolvik-wine-XXXXXX")
export WINEPREFIX="$prefix/prefix" WINEDEBUG=${WINEDEBUG:--all} WINEDLLOVERRIDES="mscoree,mshtml=;winedbg.exe=d" HOME="$prefix/home"
mkdir -p "$HOME"
wineboot -i >/dev/null 2>&1
# Wine's null display driver: windows can be made (the reminder's hidden window, say) without a
# display, as on a real Windows. It takes effect when the prefix's processes start again.
wine reg add 'HKCU\Software\Wine\Drivers' /v Graphics /d null /f >/dev/null 2>&1
wineserver -k 2>/dev/null
wineserver -w 2>/dev/null
timeout -k 10 "${TOLVIK_WINE_TIMEOUT:-900}" wine "$@"
status=$?
[ "$status" -eq 124 ] && echo "wine-run.sh: $1 did not end within ${TOLVIK_WINE_TIMEOUT:-900} s" >&2
wineserver -k 2>/dev/null
wineserver -w 2>/dev/null
rm -rf "$prefix"
exit "$status"
