#!/usr/bin/env bash
# Cross-builds build-windows/tolvik.exe, the Windows tests (tolvik_tests.exe), the stub browser of the
# Wine tests and the installer build-windows/tolvik-setup.exe (all part of the default target).
# Extra arguments go to CMake's configure step.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build-windows -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/mingw-w64.cmake" -DTOLVIK_TESTS=ON "$@" >/dev/null
cmake --build build-windows -j"$(nproc)" --target all
