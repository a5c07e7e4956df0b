#!/usr/bin/env bash
# Builds the browser version: build-web/site/ (a static site: index.html and
# its files) and build-web/shooting-gallery.html (one page that plays when
# opened straight from disk).
# --checked: builds them into build-web-checked/ instead, with emscripten's
# and Asyncify's run-time checks (tests/web/checked.sh).
#
# SDL2, SDL2_ttf and FreeType come from Debian's own source packages, built
# once with emscripten into a sysroot cached outside the checkout, keyed by
# their versions and the recipe. Emscripten's SDL "ports" would download at
# build time.
set -euo pipefail
cd "$(dirname "$0")/.."
root="$PWD"
out=build-web checks=OFF
case "${1:-}" in
  "") ;;
  --checked) out=build-web-checked checks=ON ;;
  *) echo "usage: scripts/web.sh [--checked]" >&2; exit 2 ;;
esac
scripts/deps.sh --web

# Debian's emscripten runs its JavaScript tools with the machine's node,
# which may not be Debian's own build: point it at Debian's modules.
[ -d /usr/share/nodejs ] && export NODE_PATH="/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}"
jobs="$(nproc)"
cache="${XDG_CACHE_HOME:-$HOME/.cache}/shooting-gallery"
note() { echo "web: $*" >&2; }

# ---- the libraries' sources, through a sources list of our own ----------------
# The machine's apt set-up is left as it is; the mirror is the one it names.
# The release is the machine's own, so that the page draws its texts with the
# same libraries as the desktop game.
suite="$(. /etc/os-release && echo "${VERSION_CODENAME:-bookworm}")"
apt_dir="$cache/apt-web-$suite"
mkdir -p "$apt_dir/parts" "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial"
mirror="$(cat /etc/apt/sources.list /etc/apt/sources.list.d/*.list /etc/apt/sources.list.d/*.sources 2>/dev/null |
  grep -E '^[[:space:]]*(URIs:|deb[[:space:]])' | grep -v security |
  grep -oE 'https?://[^[:space:]]*debian[^[:space:]]*' | head -1 || true)"
cat >"$apt_dir/parts/sources.sources" <<EOF
Types: deb-src
URIs: ${mirror:-http://deb.debian.org/debian}
Suites: $suite
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
EOF
apt_opts=(-o "Dir::Etc::SourceList=/dev/null" -o "Dir::Etc::SourceParts=$apt_dir/parts"
  -o "Dir::State::Lists=$apt_dir/lists" -o "Dir::Cache=$apt_dir/cache" -o "APT::Sandbox::User=root")
emver="$(emcc --version | sed -n 's/^emcc .* \([0-9][0-9.]*\) .*/\1/p' | head -1)"

# The libraries' recipe: it builds them into $sysroot.
build_libraries() {
  start=$SECONDS
  note "building SDL2, FreeType and SDL2_ttf into $sysroot"
  work="$sysroot.work"
  rm -rf "$work" "$sysroot"
  mkdir -p "$work/src" "$sysroot/lib" "$sysroot/include/SDL2"
  # Only the upstream tarballs are built, so a mirror that lacks Debian's own
  # files for a version still serves.
  (cd "$work/src" && apt-get "${apt_opts[@]}" source --download-only -qq libsdl2 libsdl2-ttf freetype >/dev/null 2>&1) || true
  for p in libsdl2 libsdl2-ttf freetype; do
    t="$(ls "$work/src/$p"_*.orig.tar.{gz,xz,bz2} 2>/dev/null | head -1 || true)"
    [ -n "$t" ] || { note "the source of $p could not be fetched"; exit 1; }
    tar -C "$work" -xf "$t" --exclude='*/test' --exclude='*/tests' --exclude='*/perf'
  done
  sdl="$(ls -d "$work"/SDL2-*/)" ttf="$(ls -d "$work"/SDL2_ttf-*/)" ft="$(ls -d "$work"/freetype-*/)"

  # SDL2 from its own source files and its emscripten configuration header:
  # its CMake set-up takes minutes, the compile seconds. Lean and mean: the
  # page uses SDL only to read pictures and hold SDL2_ttf's glyphs, so its
  # hundreds of specialised blitters (a third of the wasm) go, and the one
  # conversion left, of a picture that is not in 256 colours, takes SDL's
  # general blitter, which reads and writes each pixel the same way.
  s="$sdl/src"
  mkdir -p "$work/sdl-obj"
  files=("$s"/*.c "$s"/{atomic,audio,cpuinfo,events,file,haptic,joystick,locale,misc,power,render,sensor,stdlib,thread,timer,video}/*.c
    "$s"/audio/{disk,dummy,emscripten}/*.c "$s"/filesystem/emscripten/*.c "$s"/haptic/dummy/*.c
    "$s"/joystick/{emscripten,virtual}/*.c "$s"/loadso/dlopen/*.c "$s"/locale/emscripten/*.c
    "$s"/misc/emscripten/*.c "$s"/power/emscripten/*.c "$s"/render/*/*.c "$s"/sensor/dummy/*.c
    "$s"/thread/generic/*.c "$s"/timer/unix/*.c "$s"/video/{emscripten,yuv2rgb}/*.c)
  printf '%s\n' "${files[@]}" | xargs -P "$jobs" -I{} sh -c \
    'emcc -Oz -DSDL_LEAN_AND_MEAN=1 -I"$3" -c "$1" -o "$2/$(echo "$1" | tr / _).o"' _ {} "$work/sdl-obj" "$sdl/include"
  emar rcs "$sysroot/lib/libSDL2.a" "$work"/sdl-obj/*.o
  cp "$sdl"/include/*.h "$sysroot/include/SDL2/"

  # FreeType with nothing optional and only the modules that open, hint and
  # draw the game's one font, a plain TrueType file drawn in two colours: no
  # compressed, Mac, bitmap, colour, SVG or variable fonts, no glyph names
  # (the Adobe Glyph List alone is 56 KB), no grey renderer.
  sed -i -E 's,^#define +((FT_CONFIG_OPTION_(USE_LZW|USE_ZLIB|MAC_FONTS|GUESSING_EMBEDDED_RFORK|INCREMENTAL|SVG|POSTSCRIPT_NAMES|ADOBE_GLYPH_LIST))|(TT_CONFIG_OPTION_(EMBEDDED_BITMAPS|COLOR_LAYERS|GX_VAR_SUPPORT|BDF|POSTSCRIPT_NAMES|SFNT_NAMES)))\b.*,/* #undef \1 */,' \
    "$ft/include/freetype/config/ftoption.h"
  cat >"$ft/include/freetype/config/ftmodule.h" <<'EOF'
FT_USE_MODULE( FT_Driver_ClassRec, tt_driver_class )
FT_USE_MODULE( FT_Module_Class, sfnt_module_class )
FT_USE_MODULE( FT_Renderer_Class, ft_raster1_renderer_class )
EOF
  emcmake cmake -S "$ft" -B "$work/ft-build" -DCMAKE_BUILD_TYPE=Release -DCMAKE_C_FLAGS_RELEASE="-Oz -DNDEBUG" \
    -DCMAKE_INSTALL_PREFIX="$sysroot" -DFT_DISABLE_ZLIB=TRUE -DFT_DISABLE_BZIP2=TRUE -DFT_DISABLE_PNG=TRUE \
    -DFT_DISABLE_HARFBUZZ=TRUE -DFT_DISABLE_BROTLI=TRUE >"$work/ft.log" 2>&1 || { tail -20 "$work/ft.log" >&2; exit 1; }
  cmake --build "$work/ft-build" -j"$jobs" --target install >>"$work/ft.log" 2>&1 || { tail -20 "$work/ft.log" >&2; exit 1; }

  # SDL2_ttf is one source file, built without HarfBuzz: Debian's shapes the
  # game's texts in HarfBuzz's default script, where the game's font has
  # neither kerning nor ligatures, so each glyph stands at the sum of the
  # hinted advances before it, as SDL2_ttf's own layout puts it too.
  emcc -Oz -I"$sysroot/include/SDL2" -I"$sysroot/include/freetype2" \
    -c "$ttf/SDL_ttf.c" -o "$work/SDL_ttf.o"
  emar rcs "$sysroot/lib/libSDL2_ttf.a" "$work/SDL_ttf.o"
  cp "$ttf/SDL_ttf.h" "$sysroot/include/SDL2/"

  rm -rf "$work"
  touch "$sysroot/done"
  note "libraries built in $((SECONDS - start)) s"
}

# The sources' versions and a digest of the recipe name the sysroot. Offline,
# the lists fetched before still name them; with none, any sysroot built
# before by this recipe for this emscripten will do.
apt-get "${apt_opts[@]}" update -qq >/dev/null 2>&1 || note "the source lists could not be refreshed"
recipe="$(declare -f build_libraries | sha256sum | cut -c1-10)"
version() { apt-cache "${apt_opts[@]}" showsrc "$1" 2>/dev/null | awk '/^Version:/ { print $2; exit }'; }
sdl_v="$(version libsdl2)" ttf_v="$(version libsdl2-ttf)" ft_v="$(version freetype)"
if [ -n "$sdl_v" ] && [ -n "$ttf_v" ] && [ -n "$ft_v" ]; then
  key="web-sdl2-$sdl_v-ttf-$ttf_v-ft-$ft_v-em-$emver-$recipe"
  sysroot="$cache/${key//[^A-Za-z0-9.+_-]/_}"
else
  sysroot="$(ls -dt "$cache"/web-*-em-"$emver-$recipe" 2>/dev/null | head -1 || true)"
  [ -n "$sysroot" ] || { note "the source packages cannot be found and nothing is cached"; exit 1; }
fi
[ -f "$sysroot/done" ] || build_libraries

# ---- the game's pictures and sounds, drawn by the native generator ------------
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$jobs" --target sg_assets >/dev/null

# ---- the game ---------------------------------------------------------------------
emcmake cmake -S . -B "$out" -DCMAKE_BUILD_TYPE=Release -DSG_WERROR="${SG_WERROR:-OFF}" -DSG_WEB_SYSROOT="$sysroot" \
  -DSG_WEB_ASSERTIONS="$checks" \
  -DSG_WEB_ASSETS="$root/build/game" -DSG_WEB_FONT=/usr/share/fonts/truetype/dejavu/DejaVuSansCondensed-Bold.ttf >/dev/null
cmake --build "$out" -j"$jobs"
note "built $out/site/ and $out/shooting-gallery.html"
