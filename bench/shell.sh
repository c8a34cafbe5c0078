#!/usr/bin/env bash
# Desktop shell: hotkey press to Capture mapped and focused (median, p95 over 60 presses), idle
# memory of the whole application as PSS over all its processes, start to Main first paint.
# Runs the real binary under its own Xvfb + openbox. Needs build/native/mirelle.
set -euo pipefail
cd "$(dirname "$0")/.."
npx vitest run --config bench/shell.vitest.config.ts 2>&1 | sed "s/\x1b\\[[0-9;]*m//g" | grep -E "\[shell\]|Error|FAIL" || { echo "shell benchmark failed" >&2; exit 1; }
