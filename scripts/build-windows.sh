#!/usr/bin/env bash
# Cross-builds build-windows/tolvik.exe, the Windows tests (tolvik_tests.exe) and, where the build
# has it, the installer (target tolvik_setup). Extra arguments go to CMake's configure step.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build-windows -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/mingw-w64.cmake" -DTOLVIK_TESTS=ON "$@" >/dev/null
cmake --build build-windows -j"$(nproc)" --target all
if cmake --build build-windows --target help | grep -qw tolvik_setup; then
  cmake --build build-windows -j"$(nproc)" --target tolvik_setup
fi
