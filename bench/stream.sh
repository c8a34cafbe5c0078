#!/usr/bin/env bash
# Stream view with 2000 fragments in headless Chromium: Main page start to the first drawn Day board
# from the local cache, and frame times while scrolling through every board. Needs build/ and web/dist.
set -euo pipefail
cd "$(dirname "$0")/.."
npx vitest run --config bench/stream/vitest.config.ts 2>&1 | sed "s/\x1b\\[[0-9;]*m//g" | grep -E "\[stream\]|Error|FAIL" || { echo "stream benchmark failed" >&2; exit 1; }
