#!/usr/bin/env bash
# Builds the libFuzzer targets with clang in build-fuzz and runs each for a fixed number of runs
# over the seed corpora in fuzz/corpus. Longer runs: ZORV_FUZZ_RUNS=1000000 bash scripts/fuzz.sh
set -euo pipefail
cd "$(dirname "$0")/.."

if [ -z "${ZORV_FUZZ_RUNS:-}" ] && [ -n "${MIRELLE_FUZZ_RUNS:-}" ]; then
  echo "fuzz.sh: MIRELLE_FUZZ_RUNS is deprecated; set ZORV_FUZZ_RUNS instead" >&2
  ZORV_FUZZ_RUNS="$MIRELLE_FUZZ_RUNS"
fi
RUNS="${ZORV_FUZZ_RUNS:-20000}"
launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DMIRELLE_FUZZ=ON -DMIRELLE_FUZZ_RUNS="$RUNS" \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo "${launcher[@]}" >/dev/null
cmake --build build-fuzz
ctest --test-dir build-fuzz --output-on-failure -j2
