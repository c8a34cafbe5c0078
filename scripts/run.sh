#!/usr/bin/env bash
# Starts the local service with its default data directory, then the desktop shell when a
# display is present; without a display, prints the browser version's address and keeps serving.
set -euo pipefail
cd "$(dirname "$0")/.."

PORT="${ZORV_SERVICE_PORT:-8733}"
export ZORV_SERVICE_URL="${ZORV_SERVICE_URL:-http://127.0.0.1:${PORT}}"
DATA_DIR="${ZORV_SERVICE_DATA_DIR:-${XDG_DATA_HOME:-$HOME/.local/share}/com.mirelle.app/service}"

build/service/mirelle-service --port "$PORT" --data-dir "$DATA_DIR" --web-root web/dist &
SERVICE_PID=$!
trap 'kill "$SERVICE_PID" 2>/dev/null || true; wait "$SERVICE_PID" 2>/dev/null || true' EXIT INT TERM

for _ in $(seq 1 50); do
  curl -fsS -o /dev/null "$ZORV_SERVICE_URL/api/app-version" 2>/dev/null && break
  sleep 0.1
done

if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  build/native/mirelle
else
  echo "没有图形界面：请在浏览器中打开 $ZORV_SERVICE_URL/"
  echo "No display found. Open the browser version at $ZORV_SERVICE_URL/"
  wait "$SERVICE_PID"
fi
