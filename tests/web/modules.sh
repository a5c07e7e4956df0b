#!/usr/bin/env bash
# Prints the folder of node modules the browser tests and benchmark use
# (puppeteer-core from the npm registry), installed once outside the checkout;
# given a folder (bench/), the modules its package.json names.
set -euo pipefail
cd "${1:-$(dirname "$0")}"
cache="${XDG_CACHE_HOME:-$HOME/.cache}/shooting-gallery"
modules="$cache/web-$([ -n "${1:-}" ] && basename "$PWD" || echo tests)-$(cat package.json package-lock.json | sha256sum | cut -c1-16)"
if [ ! -d "$modules/node_modules" ]; then
  rm -rf "$modules.tmp"
  mkdir -p "$modules.tmp"
  cp package.json package-lock.json "$modules.tmp/"
  (cd "$modules.tmp" && npm ci --no-audit --no-fund --loglevel=error >/dev/null)
  rm -rf "$modules"
  mv "$modules.tmp" "$modules"
fi
echo "$modules/node_modules"
