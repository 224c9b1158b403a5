# Sourced by the benchmarks that start Tolvik: a throw-away home in $tmp (removed, with the
# script's background jobs, when it ends) and a stand-in browser on PATH that opens no window.
# BENCH_BROWSER, when set, is the stand-in's script (a printf format).
tmp=$(mktemp -d)
trap 'kill $(jobs -p) 2>/dev/null || true; rm -rf "$tmp"' EXIT
mkdir -p "$tmp/bin"
# shellcheck disable=SC2059
printf "${BENCH_BROWSER:-#!/bin/sh\\nexit 0\\n}" >"$tmp/bin/chromium"
chmod +x "$tmp/bin/chromium"
export HOME=$tmp XDG_CONFIG_HOME=$tmp/config XDG_DATA_HOME=$tmp/data PATH=$tmp/bin:/usr/bin:/bin
