#!/usr/bin/env bash
# Which part of a capture leaves memory behind: one kind of step many times on the real shell
# (see bench/soak-parts.bench.ts for SOAK_PARTS_MODE and the other settings), e.g.
# SOAK_PARTS_MODE=nomain SOAK_PARTS_N=300 bash bench/soak-parts.sh. Not part of `./mirelle bench`.
set -euo pipefail
cd "$(dirname "$0")/.."
npx vitest run --config bench/capture-soak.vitest.config.ts bench/soak-parts.bench.ts 2>&1 | sed "s/\x1b\\[[0-9;]*m//g" | grep --line-buffered -E "\[soak-parts\]|Error|FAIL" || { echo "soak-parts probe failed" >&2; exit 1; }
