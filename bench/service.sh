#!/usr/bin/env bash
# Local service figures: listing 2000 fragments, capture throughput, resident memory.
set -euo pipefail
cd "$(dirname "$0")/.."
bin="${ZORV_BUILD_DIR:-build}/service/mirelle-service"
[ -x "$bin" ] || { echo "build the service first (./mirelle build)"; exit 1; }
exec node bench/service-bench.mjs "$bin"
