#!/usr/bin/env bash
# Builds the Windows game into build-windows/: the pictures and sounds from the
# native generator first, the libraries once (cached, scripts/windows-libs.sh),
# then the exe, its unit suite, the zip and the installer. Arguments go to
# CMake (./test adds -DSG_WERROR=ON).
set -euo pipefail
cd "$(dirname "$0")/.."
jobs="$(nproc)"
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo > /dev/null
cmake --build build -j"$jobs" --target sg_assets
prefix="$(scripts/windows-libs.sh)"
# Libraries found in another prefix stay in CMake's cache: start afresh.
if ! grep -qxF "SG_WIN_PREFIX:UNINITIALIZED=$prefix" build-windows/CMakeCache.txt 2>/dev/null &&
   ! grep -qxF "SG_WIN_PREFIX:PATH=$prefix" build-windows/CMakeCache.txt 2>/dev/null; then
  rm -f build-windows/CMakeCache.txt
fi
cmake -S . -B build-windows -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/mingw-w64.cmake" -DCMAKE_BUILD_TYPE=Release \
  -DSG_WIN_PREFIX="$prefix" -DSG_NATIVE_GAME_DIR="$PWD/build/game" -DSG_BENCH=OFF "$@" > /dev/null
cmake --build build-windows -j"$jobs"
