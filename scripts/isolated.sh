#!/usr/bin/env bash
# Runs one test command in a network namespace of its own, so that Tolvik's fixed port is its
# alone and tests can run side by side, with a fresh home and temporary folder (a short name: a
# long one breaks Chromium's socket path) that every user may write to, as some tests run a step
# as an ordinary user. Exits with the command's status. Where namespaces are not allowed the command
# runs as it is.
set -uo pipefail
if [ "$#" -lt 1 ]; then
  echo "usage: scripts/isolated.sh command [arguments...]" >&2
  exit 2
fi
if [ -z "${TOLVIK_ISOLATED:-}" ] && command -v unshare >/dev/null && unshare -n true 2>/dev/null; then
  TOLVIK_ISOLATED=1 exec unshare -n bash -c 'ip link set lo up && exec "$0" "$@"' "$0" "$@"
fi
tmp=$(mktemp -d /tmp/t.XXXXXX) && chmod 1777 "$tmp" && mkdir "$tmp/home" || exit 1
TMPDIR=$tmp HOME=$tmp/home "$@"
status=$?
rm -rf "$tmp"
exit "$status"
