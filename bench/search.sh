#!/usr/bin/env bash
# Local search with pinyin over 2000 fragments: one keystroke (p50/p95) and building the readings.
set -euo pipefail
cd "$(dirname "$0")/.."
npx vitest run --config bench/search/vitest.config.ts 2>&1 | sed "s/\x1b\\[[0-9;]*m//g" | grep -E "\[search\]|Error|FAIL" || { echo "search benchmark failed" >&2; exit 1; }
