#!/usr/bin/env bash
# Builds the Debian package from the current build (./mirelle package builds first) and prints
# its path on the last line.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD="${ZORV_BUILD_DIR:-build}"
rm -f "$BUILD"/package/mirelle_*.deb
if ! out="$(cd "$BUILD" && cpack -G DEB 2>&1)"; then
  echo "$out" >&2
  exit 1
fi
deb="$(ls "$BUILD"/package/mirelle_*.deb)"
echo "$(cd "$(dirname "$deb")" && pwd)/$(basename "$deb")"
