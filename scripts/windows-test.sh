#!/usr/bin/env bash
# The Windows game's tests: the build, the unit suite under Wine, the
# play-through and the installer under Wine in Xvfb.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/windows-build.sh -DSG_WERROR=ON
# The Linux game too: the Windows frames are checked against its own.
cmake --build build -j"$(nproc)" --target shooting-gallery
prefix="$PWD/build-windows/wine"
# The prefix is made once, before tests start Wine side by side; its server
# is stopped at the end, so no Wine stays tied to a display that is gone.
trap 'WINEPREFIX="$prefix" wineserver -k 2> /dev/null || true' EXIT
scripts/wine-run.sh "$prefix" cmd /c exit > /dev/null 2>&1
# The play-through cases start from a copy taken once Wine has written the
# prefix out, not from the prefix the unit suite writes into meanwhile.
WINEPREFIX="$prefix" wineserver -w
rm -rf "$prefix-template"
cp -a "$prefix" "$prefix-template"
ctest --test-dir build-windows --output-on-failure -j"$(nproc)"
