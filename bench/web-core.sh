#!/usr/bin/env bash
# Front-end core with 2000 fragments: cache save and load, local search, Outbox reconciliation with
# 50 queued items, and one full pull from the real local service. Needs build/service.
set -euo pipefail
cd "$(dirname "$0")/.."
npx vitest run --config bench/web-core/vitest.config.ts 2>&1 | sed "s/\x1b\\[[0-9;]*m//g" | grep -E "\[web-core\]|Error|FAIL" || { echo "web-core benchmark failed" >&2; exit 1; }
