#!/usr/bin/env bash
# Runs every benchmark and prints its figures; each writes them to bench/results/, and the table in
# bench/RESULTS.md is made from those files at the end.
set -euo pipefail
cd "$(dirname "$0")/.."
# Probes that compare builds or take one capture apart are run by hand, with their settings.
probes=" bench/peers-builds.sh bench/soak-parts.sh bench/proxy.sh "
for b in bench/*.sh; do
  [ -e "$b" ] || continue
  [[ "$probes" == *" $b "* ]] && continue
  echo "=== $b ==="
  bash "$b"
done
node bench/results-table.mjs
