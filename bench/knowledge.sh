#!/usr/bin/env bash
# First draw of the 主题, 文件夹 and 实体 views in headless Chromium with 2000 fragments, 100 topics
# and 200 entities in memory: script time and wall time per view. Needs build/ and web/dist.
set -euo pipefail
cd "$(dirname "$0")/.."
npx vitest run --config bench/knowledge/vitest.config.ts 2>&1 | sed "s/\x1b\\[[0-9;]*m//g" | grep -E "\[knowledge\]|Error|FAIL" || { echo "knowledge benchmark failed" >&2; exit 1; }
