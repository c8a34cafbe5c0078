#!/usr/bin/env bash
# Builds of the shell side by side (bench/peers/builds.bench.ts): copy each build's native/mirelle
# aside and name them, e.g. PEERS_BUILDS=/tmp/before,/tmp/after PEERS_ROUNDS=3 bash bench/peers-builds.sh
# Not part of `./mirelle bench`: it compares builds of a change being tried.
set -euo pipefail
cd "$(dirname "$0")/.."
echo "machine: $(uptime)"
npx vitest run --config bench/peers/builds.config.ts 2>&1 | sed "s/\x1b\\[[0-9;]*m//g" | grep -E "\[builds\]|Error|FAIL" || { echo "builds comparison failed" >&2; exit 1; }
echo "machine: $(uptime)"
