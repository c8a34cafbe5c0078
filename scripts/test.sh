#!/usr/bin/env bash
# Runs every test layer: C++ unit tests, a short fuzzing run of the parsers, front-end unit tests,
# browser end-to-end and desktop end-to-end (the desktop suite starts its own Xvfb and window manager).
set -uo pipefail
cd "$(dirname "$0")/.."
mkdir -p test-artifacts

failed=()
run_layer() {
  local name="$1"; shift
  echo "=== $name ==="
  if ! "$@"; then failed+=("$name"); fi
}

run_layer "C++ unit tests" ctest --test-dir build --output-on-failure -j2
run_layer "fuzzing" bash scripts/fuzz.sh
run_layer "front-end type check" npx tsc -p web/tsconfig.json
run_layer "tests and benchmarks type check" npx tsc -p tsconfig.tests.json
# Each vitest layer also writes a JSON report, read back at the end to name what failed.
# The flags go through an array so that a clone path with spaces stays one argument.
report() { reporter=(--reporter=default --reporter=json "--outputFile.json=$PWD/test-artifacts/$1.json"); }
rm -f test-artifacts/*.json
report unit
run_layer "front-end unit tests" npx vitest run --config web/vite.config.ts "${reporter[@]}"
report e2e
run_layer "end-to-end tests" npx vitest run --config tests/vitest.config.ts "${reporter[@]}"
# The service's contract, fault and refusal suites, what it organises and what it reads further back, once more with PostgreSQL storage.
report e2e-postgresql
run_layer "service end-to-end on PostgreSQL" env ZORV_TEST_DATABASE=postgresql \
  npx vitest run --config tests/vitest.config.ts "${reporter[@]}" service/contract service/faults service/refusals service/organising service/digest-insights service/text-storage service/fairness service/import service/history service/derived-tallies service/accounts-security service/slow-clients service/export-archive service/migration-names

if ((${#failed[@]})); then
  echo "FAILED layers: ${failed[*]}"
  node scripts/failed-tests.mjs test-artifacts/unit.json test-artifacts/e2e.json test-artifacts/e2e-postgresql.json
  exit 1
fi
echo "all test layers passed"
