#!/usr/bin/env bash
# Installs the Debian packages the game and its tests need, when missing.
set -euo pipefail

# What building the game needs (its pictures are drawn at build time with these
# fonts; PipeWire's headers for its own stream, the library being opened at run time).
packages=(
  build-essential cmake pkg-config
  libsdl2-dev libsdl2-ttf-dev libfontconfig-dev zlib1g-dev libpipewire-0.3-dev
  fonts-dejavu-core fonts-dejavu-extra
)
# The Windows build (./play --windows, and in ./test): the cross compiler,
# the installer's maker, Wine to try it, dpkg-source for the libraries' sources.
windows=(g++-mingw-w64-x86-64-posix nsis wine wine64 dpkg-dev)
# The browser version (./play --web, and in ./test): the compiler, the
# optimiser that shrinks its program, the font subsetter, and brotli for the
# compressed copies a host may serve.
web=(emscripten binaryen python3-fonttools brotli)
# What the tests need besides: GoogleTest, the fuzzers' compiler, a real X
# server to play in, the tools that make and check the Debian package, and
# for the browser version's tests two browsers and npm; the browser version's
# compiler, its optimiser and the font subsetter; the Windows build.
case "${1:-}" in
  --play) ;;
  --web) packages+=("${web[@]}") ;;
  --windows) packages+=("${windows[@]}") ;;
  --quick) packages+=(libgtest-dev libgmock-dev python3 python3-fonttools) ;;
  *) packages+=(libgtest-dev libgmock-dev libbenchmark-dev
       clang libclang-rt-dev xvfb xdotool imagemagick x11-utils openbox python3
       dpkg-dev lintian appstream weston chromium firefox-esr npm "${web[@]}" "${windows[@]}")
     sound=yes ;;
esac
# The benchmark's own: clicks sent through XTest, a load on every core, and
# rtkit with the polkit it asks and a bus to ask on, for the rows run as an
# ordinary user.
if [ "${1:-}" = "--benchmark" ]; then
  packages+=(libxtst-dev stress-ng rtkit polkitd dbus-daemon dbus-bin procps)
fi

# A need counts as met by an installed package of that name or by one that
# provides it: sdl2-compat provides libsdl2-dev, and installing the classic
# package over it would take the player's SDL away.
have="$(dpkg-query -W -f='${db:Status-Abbrev} ${Package} ${Provides}\n' 2>/dev/null |
  awk '$1 ~ /^.i/ { $1 = ""; gsub(/\([^)]*\)/, ""); gsub(/,/, " "); print }' | tr -s ' ' '\n' | sort -u)"
# Sound servers that the tests and the benchmark run privately: PipeWire with
# its session manager and PulseAudio server, and plain PulseAudio. A desktop
# keeps the one it has: pipewire-pulse's and PulseAudio's user services
# conflict, so there the other's cases are skipped.
if [ "${sound:-}" = yes ]; then
  packages+=(dbus-daemon pipewire wireplumber pulseaudio-utils)
  grep -qxF pulseaudio <<< "$have" || packages+=(pipewire-pulse)
  grep -qxF pipewire-pulse <<< "$have" || packages+=(pulseaudio)
fi
missing=()
for p in "${packages[@]}"; do
  if ! grep -qxF "$p" <<< "$have"; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
sudo=()
if [ "$(id -u)" -ne 0 ]; then
  # Started without a terminal (./play from a file manager), sudo has nowhere
  # to ask for the password; the desktop's own prompt has.
  if [ ! -t 0 ] && command -v pkexec > /dev/null; then sudo=(pkexec); else sudo=(sudo); fi
fi
# Never take away what the system has; stop instead, naming the conflict.
"${sudo[@]}" env DEBIAN_FRONTEND=noninteractive sh -c \
  'apt-get update -qq && apt-get install -y -qq --no-install-recommends --no-remove "$@"' apt "${missing[@]}"
