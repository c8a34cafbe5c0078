#!/usr/bin/env bash
# Runs every benchmark and prints its figures. Figures are recorded in bench/RESULTS.md by hand.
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
