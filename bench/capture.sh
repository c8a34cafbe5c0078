#!/usr/bin/env bash
# Capture road: hotkey press to the Capture page's field focused and ready to type (median, p95),
# on the real shell under Xvfb with the real local service. Needs build/ and web/dist.
set -euo pipefail
cd "$(dirname "$0")/.."
npx vitest run --config bench/capture.vitest.config.ts 2>&1 | grep -E "hotkey → Capture|Error|kept" || { echo "capture benchmark failed" >&2; exit 1; }
