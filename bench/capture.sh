#!/usr/bin/env bash
# Capture road: hotkey press to the Capture page's field focused and ready to type (median, p95),
# and a 10-character line typed 0, 30 and 60 ms after the hotkey (characters lost, first key),
# on the real shell under Xvfb with the real local service. Needs build/ and web/dist.
set -euo pipefail
cd "$(dirname "$0")/.."
npx vitest run --config bench/capture.vitest.config.ts 2>&1 | grep -E "hotkey → Capture|10-char line|Error|kept" || { echo "capture benchmark failed" >&2; exit 1; }
