#!/usr/bin/env bash
# Installs the Debian packages the game and its tests need, when missing.
set -euo pipefail

# What building the game needs (its pictures are drawn at build time with these fonts).
packages=(
  build-essential cmake pkg-config
  libsdl2-dev libsdl2-mixer-dev libsdl2-ttf-dev libfontconfig-dev zlib1g-dev
  fonts-dejavu-core fonts-dejavu-extra
  libgtest-dev libgmock-dev libbenchmark-dev
)
# What the tests need besides: the fuzzers' compiler and a real X server to play in.
if [ "${1:-}" != "--play" ]; then
  packages+=(clang libclang-rt-14-dev xvfb xdotool imagemagick x11-utils openbox python3)
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
sudo=""
if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
