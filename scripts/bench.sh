#!/usr/bin/env bash
# Runs every benchmark and prints its figures. Figures are recorded in bench/RESULTS.md by hand.
set -euo pipefail
cd "$(dirname "$0")/.."
for b in bench/*.sh; do
  [ -e "$b" ] || continue
  echo "=== $b ==="
  bash "$b"
done
