#!/usr/bin/env bash
# Builds the Debian package build/tolvik_<version>_amd64.deb from the install rules
# (cmake/package.cmake) and prints its path. Extra arguments go to CMake's configure step;
# TOLVIK_PACKAGE_BUILD names another build folder. The package is reproducible: every time in it
# is SOURCE_DATE_EPOCH, taken from the last commit when unset (else from the release date).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${TOLVIK_PACKAGE_BUILD:-build}
if [ -z "${SOURCE_DATE_EPOCH:-}" ]; then
  SOURCE_DATE_EPOCH=$(git log -1 --format=%ct 2>/dev/null || true)
  if [ -z "$SOURCE_DATE_EPOCH" ]; then
    release=$(sed -n 's/^set(TOLVIK_RELEASE_DATE "\(.*\)")$/\1/p' cmake/package.cmake)
    SOURCE_DATE_EPOCH=$(date -u -d "$release 12:00" +%s)
  fi
fi
export SOURCE_DATE_EPOCH
# The package test of the whole run takes the tree that run has just built (TOLVIK_PACKAGE_BUILT).
if [ -z "${TOLVIK_PACKAGE_BUILT:-}" ] || [ -n "${TOLVIK_PACKAGE_BUILD:-}" ]; then
  cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release "$@" >/dev/null
  cmake --build "$build" --target tolvik -j"${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}" >/dev/null
fi
(cd "$build" && cpack -G DEB >package.log 2>&1) || { cat "$build/package.log" >&2; exit 1; }
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
deb="$build/tolvik_${version}_$(dpkg --print-architecture).deb"
test -f "$deb"
echo "$deb"
