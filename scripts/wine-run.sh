#!/usr/bin/env bash
# Runs a Windows program under Wine in the given prefix: wine-run.sh PREFIX PROGRAM [ARGS...]
# A prefix of the build's own keeps the user's ~/.wine out of it; Wine never
# offers to download Mono or Gecko, and keeps its debug output to itself.
set -euo pipefail
export WINEPREFIX="$1"
shift
export WINEDEBUG="${WINEDEBUG:--all}" WINEDLLOVERRIDES="mscoree,mshtml=" WINEARCH=win64
# Wine makes file names in the locale's character set: without a UTF-8 one
# (no LANG at all, as in a container) no accented name can be made.
if [ "$(locale charmap 2> /dev/null)" != UTF-8 ]; then
  export LC_ALL=C.UTF-8
fi
mkdir -p "$WINEPREFIX"
exec wine "$@"
