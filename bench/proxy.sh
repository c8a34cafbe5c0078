#!/usr/bin/env bash
# Captures through nginx with TLS in front of two instances on PostgreSQL, at 16 and 64
# connections, for the service of a base revision ("before", default main just before the
# connection limits and request deadlines) and for build/ ("after"). Needs nginx, wrk and the
# PostgreSQL server (scripts/install-deps.sh). BENCH_SECONDS sets each wrk run's length.
#   bash bench/proxy.sh [BASE_REVISION]
set -euo pipefail
cd "$(dirname "$0")/.."
base="${1:-fceca65}"
after="${ZORV_BUILD_DIR:-build}/service/mirelle-service"
[ -x "$after" ] || { echo "build the service first (./mirelle build)"; exit 1; }
[ -f web/dist/index.html ] || { echo "build the front end first (npm run build:web)"; exit 1; }
# The base revision's service, built once from its sources alone into a cache directory.
src="${TMPDIR:-/tmp}/mirelle-bench-base-$base"
if [ ! -x "$src/build/service/mirelle-service" ]; then
  rm -rf "$src" && mkdir -p "$src"
  git archive "$base" CMakeLists.txt service | tar -x -C "$src"
  cmake -S "$src" -B "$src/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  cmake --build "$src/build" --target mirelle-service >/dev/null
fi
BENCH_SERVICES="before=$src/build/service/mirelle-service,after=$after" \
  npx vitest run --config bench/proxy.vitest.config.ts 2>&1 | grep -E "^proxy|Error" || { echo "proxy benchmark failed" >&2; exit 1; }
