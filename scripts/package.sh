#!/usr/bin/env bash
# Builds the Debian package build/tolvik_<version>_amd64.deb from the install rules
# (cmake/package.cmake) and prints its path. Extra arguments go to CMake's configure step.
set -euo pipefail
cd "$(dirname "$0")/.."
# The package test of the whole run takes the tree that run has just built.
[ -n "${TOLVIK_PACKAGE_BUILT:-}" ] || scripts/build.sh "$@"
(cd build && cpack -G DEB >package.log 2>&1) || { cat build/package.log >&2; exit 1; }
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' build/CMakeCache.txt)
deb="build/tolvik_${version}_$(dpkg --print-architecture).deb"
test -f "$deb"
echo "$deb"
