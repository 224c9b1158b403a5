#!/usr/bin/env bash
# Sets up, builds and starts Tolvik.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
scripts/build.sh
exec build/tolvik
