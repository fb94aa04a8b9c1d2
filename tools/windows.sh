#!/usr/bin/env bash
# Installs what the Windows build needs, cross-compiles Vantrelix for 64-bit
# Windows with mingw-w64 into build-windows/, and runs its tests under Wine
# (in build-windows/wineprefix) on a headless X server of its own.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/deps.sh windows
jobs=$(nproc)

cmake -S . -B build-windows -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake \
      -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVANTRELIX_TESTS=ON
cmake --build build-windows -j"$jobs"
# xvfb-run picks a free display (-a) and ends its server when ctest ends.
xvfb-run -a -s "-screen 0 1024x768x24" \
  ctest --test-dir build-windows --output-on-failure --no-tests=error -j"$jobs"
