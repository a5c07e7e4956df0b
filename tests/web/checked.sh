#!/usr/bin/env bash
# The browser tests that reach every kind of wait (whole games, saves and
# their lock between tabs, the shooting log, replays, start-up's turns, the
# sounds), again on pages built with emscripten's and Asyncify's run-time
# checks (scripts/web.sh --checked): there a function left out of Asyncify's
# instrumentation traps when a wait begins under it, so a wait reached in a
# way platform/web/asyncify_only.py does not follow fails the test that
# reaches it. Test files given run instead of those.
set -euo pipefail
cd "$(dirname "$0")/../.."
SG_WERROR=ON scripts/web.sh --checked
modules="$(tests/web/modules.sh)"
cmake --build build --target sg_web_reference sg_replay_check >/dev/null
[ $# -gt 0 ] || set -- tests/web/{web,tabs,carnet,replay,startup,sounds}_test.js
SG_WEB_BUILD="$PWD/build-web-checked" SG_WEB_CHECKED=1 NODE_PATH="$modules" \
  exec node --test --test-concurrency=1 "$@"
