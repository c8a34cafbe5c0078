#!/usr/bin/env bash
# What keeping the views current costs with 2000 fragments, 100 topics and 200 entities: the
# periodic full pull on the stream and on 主题, and the derived read after a line finishes, in
# headless Chromium. Needs build/ and web/dist.
set -euo pipefail
cd "$(dirname "$0")/.."
npx vitest run --config bench/keep-up/vitest.config.ts 2>&1 | sed "s/\x1b\\[[0-9;]*m//g" | grep -E "\[keep-up\]|Error|FAIL" || { echo "keep-up benchmark failed" >&2; exit 1; }
