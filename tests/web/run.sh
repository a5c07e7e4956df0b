#!/usr/bin/env bash
# Runs the browser tests against build-web/ (scripts/web.sh) and the
# headless reference in build/ (the native build).
set -euo pipefail
cd "$(dirname "$0")/../.."
modules="$(tests/web/modules.sh)"
cmake --build build --target sg_web_reference >/dev/null
NODE_PATH="$modules" exec node --test --test-concurrency=1 "$@" tests/web/
