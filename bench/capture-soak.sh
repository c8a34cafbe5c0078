#!/usr/bin/env bash
# A long day of captures: 500 lines through the hotkey at a steady pace on the real shell under
# Xvfb with the real local service (about 15 minutes). Delivery, PSS of the shell's process tree
# at the start / after / after 60 s idle, what piles up in the pages, errors. Needs build/ and web/dist.
# What a capture leaves behind, taken apart: `node bench/capture-heap.mjs` (heap snapshots of the
# Capture page's script in Chromium before and after N captures) and bench/capture-parts.bench.ts
# (one step of a capture many times, the Capture process's `anon` on the real shell).
set -euo pipefail
cd "$(dirname "$0")/.."
npx vitest run --config bench/capture-soak.vitest.config.ts bench/capture-soak.bench.ts 2>&1 | sed "s/\x1b\\[[0-9;]*m//g" | grep -E "\[soak\]|Error|FAIL" || { echo "soak benchmark failed" >&2; exit 1; }
