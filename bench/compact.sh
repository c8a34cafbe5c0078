#!/usr/bin/env bash
# Compact layout with 2000 fragments in headless Chromium at phone size: frame times while scrolling
# the compact stream, and the time from pressing "扔一条" until the sheet takes keys. Needs build/ and web/dist.
set -euo pipefail
cd "$(dirname "$0")/.."
npx vitest run --config bench/compact/vitest.config.ts 2>&1 | sed "s/\x1b\\[[0-9;]*m//g" | grep -E "\[compact\]|Error|FAIL" || { echo "compact benchmark failed" >&2; exit 1; }
