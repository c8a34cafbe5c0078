#!/usr/bin/env bash
# Mirelle beside the bare engine: builds the peer programs (bare GTK + WebKitGTK windows, a bare
# hotkey window) into build/peers and runs them interleaved with Mirelle and Debian Chromium in app
# mode on one Xvfb + openbox with the same 2000 fragments. Prints medians and the four ratios.
# ZORV_PEERS_DIR names the peers' sources (default: shared/peers beside the main checkout);
# PEERS_ROUNDS, PEERS_PRESSES and PEERS_IDLE_MS change the run; PEERS_PROGRAMS=mirelle runs Mirelle
# alone and PEERS_SMAPS=1 prints the largest mappings of each process. Needs build/ and web/dist.
set -euo pipefail
cd "$(dirname "$0")/.."
if [ -z "${ZORV_PEERS_DIR:-}" ] && [ -n "${MIRELLE_PEERS_DIR:-}" ]; then
  echo "peers.sh: MIRELLE_PEERS_DIR is deprecated; set ZORV_PEERS_DIR instead" >&2
  ZORV_PEERS_DIR="$MIRELLE_PEERS_DIR"
fi
src="${ZORV_PEERS_DIR:-$(git rev-parse --path-format=absolute --git-common-dir 2>/dev/null)/../../shared/peers}"
if [ ! -f "$src/p0_webview.cc" ] || [ ! -f "$src/p0_hotkey.cc" ]; then
  echo "peer programs not found in $src (set ZORV_PEERS_DIR); skipped"
  exit 0
fi
out="${ZORV_BUILD_DIR:-build}/peers"
mkdir -p "$out"
g++ -O2 -std=c++20 "$src/p0_webview.cc" $(pkg-config --cflags --libs webkit2gtk-4.1 gtk+-3.0) -o "$out/p0_webview"
g++ -O2 -std=c++20 "$src/p0_hotkey.cc" $(pkg-config --cflags --libs gtk+-3.0 x11) -o "$out/p0_hotkey"
echo "machine: $(uptime)"
PEERS_BIN_DIR="$out" npx vitest run --config bench/peers/vitest.config.ts 2>&1 | sed "s/\x1b\\[[0-9;]*m//g" | grep -E "\[peers\]|Error|FAIL" || { echo "peers benchmark failed" >&2; exit 1; }
echo "machine: $(uptime)"
