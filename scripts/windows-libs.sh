#!/usr/bin/env bash
# Cross-builds the libraries the Windows game links from Debian's own source
# packages, once, into a folder of the user's cache named after their
# versions and this recipe. Prints that folder.
#
# The sources are the machine's own Debian release's, so that the game draws
# its texts with the same libraries as on the desktop. They come through a
# private apt set-up in the cache: the machine's own sources and lists are
# never touched.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cache="${XDG_CACHE_HOME:-$HOME/.cache}/shooting-gallery"
jobs="$(nproc)"
suite="$(. /etc/os-release && echo "${VERSION_CODENAME:-bookworm}")"
packages=(zlib freetype harfbuzz libsdl2 libsdl2-ttf googletest)

# The mirror the machine itself names, else Debian's own.
mirror="$(grep -hs -E '^(URIs:|deb )' /etc/apt/sources.list /etc/apt/sources.list.d/*.sources /etc/apt/sources.list.d/*.list |
  grep -o -E 'https?://[^ ]*/debian/?' | head -n1 || true)"
mirror="${mirror:-http://deb.debian.org/debian}"

apt_dir="$cache/apt-$suite"
mkdir -p "$apt_dir/sources.list.d" "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial"
echo "deb-src [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] $mirror $suite main" \
  > "$apt_dir/sources.list.d/sources.list"
apt_opts=(-o Dir::Etc::SourceList=/dev/null -o "Dir::Etc::SourceParts=$apt_dir/sources.list.d"
  -o "Dir::State::Lists=$apt_dir/lists" -o "Dir::Cache=$apt_dir/cache" -o Debug::NoLocking=1)
if [ "$(id -u)" -ne 0 ]; then apt_opts+=(-o APT::Sandbox::User="$(id -un)"); fi
if ! ls "$apt_dir/lists/"*Sources* > /dev/null 2>&1; then
  apt-get "${apt_opts[@]}" -qq update >&2
fi

# The folder's name: SDL's versions, and a digest of every source version
# and of how they are built.
versions=()
for p in "${packages[@]}"; do
  v="$(apt-cache "${apt_opts[@]}" showsrc --only-source "$p" | awk '/^Version:/ { print $2; exit }')"
  [ -n "$v" ] || { echo "No source package $p in $suite" >&2; exit 1; }
  versions+=("$p $v")
done
upstream() { printf '%s\n' "${versions[@]}" | awk -v p="$1" '$1 == p { v = $2; sub(/^[0-9]+:/, "", v); sub(/[+-].*/, "", v); print v }'; }
digest="$( (printf '%s\n' "${versions[@]}"; cat "$0" "$root/cmake/mingw-w64.cmake") | sha256sum | cut -c1-10)"
prefix="$cache/win64-sdl2-$(upstream libsdl2)-ttf-$(upstream libsdl2-ttf)-$digest"
if [ -f "$prefix/.complete" ]; then
  echo "$prefix"
  exit 0
fi

work="$cache/work-$$"
# Kept on failure, to read its logs.
rm -rf "$prefix"
mkdir -p "$work" "$prefix"
echo "Cross-building the Windows libraries into $prefix" >&2
# Only the upstream tarballs are built, so a mirror that lacks Debian's own
# files for a version still serves.
(cd "$work" && apt-get "${apt_opts[@]}" -qq source --download-only "${packages[@]}" > /dev/null 2>&1) || true
for p in "${packages[@]}"; do
  t="$(ls "$work/$p"_*.orig.tar.{gz,xz,bz2} 2> /dev/null | head -n1 || true)"
  [ -n "$t" ] || { echo "The source of $p could not be fetched" >&2; exit 1; }
  mkdir "$work/$p"
  tar -C "$work/$p" --strip-components=1 -xf "$t"
done

src() { echo "$work/$1"; }
toolchain="$root/cmake/mingw-w64.cmake"
build() {  # build <source folder> <cmake options...>
  local s="$1"; shift
  cmake -S "$s" -B "$s/build-win64" -G "Unix Makefiles" -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DSG_WIN_PREFIX="$prefix" -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_CROSSCOMPILING_EMULATOR= "$@" > "$s/configure.log" 2>&1 ||
    { tail -n 40 "$s/configure.log" >&2; exit 1; }
  cmake --build "$s/build-win64" -j"$jobs" > "$s/build.log" 2>&1 || { tail -n 40 "$s/build.log" >&2; exit 1; }
  cmake --install "$s/build-win64" > /dev/null
}

# zlib: its static target only (the DLL target wants a resource file the
# Debian tarball lacks).
z="$(src zlib)"
cmake -S "$z" -B "$z/build-win64" -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release > /dev/null
cmake --build "$z/build-win64" -j"$jobs" --target zlibstatic > /dev/null
mkdir -p "$prefix/include" "$prefix/lib"
cp "$z/zlib.h" "$z/build-win64/zconf.h" "$prefix/include/"
cp "$z/build-win64/libzlibstatic.a" "$prefix/lib/libz.a"

build "$(src freetype)" -DBUILD_SHARED_LIBS=OFF -DFT_DISABLE_ZLIB=ON -DFT_DISABLE_BZIP2=ON \
  -DFT_DISABLE_PNG=ON -DFT_DISABLE_HARFBUZZ=ON -DFT_DISABLE_BROTLI=ON
build "$(src harfbuzz)" -DBUILD_SHARED_LIBS=OFF -DHB_HAVE_FREETYPE=ON -DHB_HAVE_GLIB=OFF \
  -DHB_HAVE_ICU=OFF -DHB_HAVE_GOBJECT=OFF -DHB_BUILD_SUBSET=OFF -DHB_BUILD_UTILS=OFF -DHB_BUILD_TESTS=OFF
build "$(src libsdl2)" -DSDL_SHARED=ON -DSDL_STATIC=OFF -DSDL_TEST=OFF -DSDL2_DISABLE_INSTALL_DOCS=ON
# HarfBuzz is C++: linked statically, the DLL needs no libstdc++, libgcc or
# winpthread DLL beside it.
build "$(src libsdl2-ttf)" -DBUILD_SHARED_LIBS=ON -DSDL2TTF_HARFBUZZ=ON -DSDL2TTF_VENDORED=OFF \
  -DSDL2TTF_SAMPLES=OFF -DCMAKE_SHARED_LINKER_FLAGS="-static"
build "$(src googletest)" -DBUILD_SHARED_LIBS=OFF -DBUILD_GMOCK=ON -DINSTALL_GTEST=ON

printf '%s\n' "${versions[@]}" > "$prefix/.complete"
rm -rf "$work"
echo "$prefix"
