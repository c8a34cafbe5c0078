#!/usr/bin/env bash
# The rule engine's time to organise 20,000 lines (see bench/organiser.py).
set -euo pipefail
cd "$(dirname "$0")/.."
exec python3 bench/organiser.py "$@"
