#!/usr/bin/env bash
# Runs the browser tests against build-web/ (scripts/web.sh) and the
# headless reference in build/ (the native build). puppeteer-core is
# installed once from the npm registry, outside the checkout.
set -euo pipefail
cd "$(dirname "$0")/../.."
cache="${XDG_CACHE_HOME:-$HOME/.cache}/shooting-gallery"
modules="$cache/web-tests-$(cat tests/web/package.json tests/web/package-lock.json | sha256sum | cut -c1-16)"
if [ ! -d "$modules/node_modules" ]; then
  rm -rf "$modules.tmp"
  mkdir -p "$modules.tmp"
  cp tests/web/package.json tests/web/package-lock.json "$modules.tmp/"
  (cd "$modules.tmp" && npm ci --no-audit --no-fund --loglevel=error >/dev/null)
  rm -rf "$modules"
  mv "$modules.tmp" "$modules"
fi
cmake --build build --target sg_web_reference >/dev/null
NODE_PATH="$modules/node_modules" exec node --test --test-concurrency=1 tests/web/ "$@"
