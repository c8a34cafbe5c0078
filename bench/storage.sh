#!/usr/bin/env bash
# Storage engines side by side, in one run: captures per second and the read of 2000 fragments
# for SQLite, PostgreSQL with one service instance and PostgreSQL with two. Needs build/ and the
# PostgreSQL server package (scripts/install-deps.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
npx vitest run --config bench/storage.vitest.config.ts 2>&1 | grep -E "^storage|Error" || { echo "storage benchmark failed" >&2; exit 1; }
