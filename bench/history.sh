#!/usr/bin/env bash
# An account of 100,000 lines over three years beside one of 2,000, on SQLite and on PostgreSQL
# (two instances): the full pull's requests, search over all lines, reading further back, and in
# the browser the stream's older page and search to drawn results; then captures at 16 clients on
# a PostgreSQL database of 1,000,000 lines over 200 accounts against an empty one. Needs build/,
# the built front end (npm run build:web), Chromium and the PostgreSQL server package
# (scripts/install-deps.sh). BENCH_LINES and BENCH_LOAD_LINES make the accounts smaller for a trial.
set -euo pipefail
cd "$(dirname "$0")/.."
npx vitest run --config bench/history.vitest.config.ts 2>&1 | grep -E "^history|Error|error" | sed 's/^history //' || { echo "history benchmark failed" >&2; exit 1; }
