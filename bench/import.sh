#!/usr/bin/env bash
# Import figures: a 10,000-line Markdown file read, stored and organised by the local service, and
# how soon a live capture is ready while it runs, beside one with the queue empty.
set -euo pipefail
cd "$(dirname "$0")/.."
bin="${ZORV_BUILD_DIR:-build}/service/mirelle-service"
[ -x "$bin" ] || { echo "build the service first (./mirelle build)"; exit 1; }
exec node bench/import-bench.mjs "$bin" "${1:-10000}"
