#!/usr/bin/env bash
# Starts the local service with its default data directory, then the desktop shell when a
# display is present; without a display, prints the browser version's address and keeps serving.
set -euo pipefail
cd "$(dirname "$0")/.."

SERVICE=build/service/mirelle-service
# The service knows its own defaults (address, data directory); only a chosen port is passed on.
PORT_ARGS=()
if [ -n "${ZORV_SERVICE_PORT:-}" ]; then PORT_ARGS=(--port "$ZORV_SERVICE_PORT"); fi
DATA_DIR="$("$SERVICE" --print-default-data-dir)"

# The service's console stays on the terminal (login codes are printed there); a copy tells when
# it is ready.
SERVICE_LOG="$(mktemp)"
"$SERVICE" "${PORT_ARGS[@]}" --data-dir "$DATA_DIR" --web-root web/dist > >(tee "$SERVICE_LOG") &
SERVICE_PID=$!
trap 'kill "$SERVICE_PID" 2>/dev/null || true; wait "$SERVICE_PID" 2>/dev/null || true; rm -f "$SERVICE_LOG"' EXIT INT TERM

# Go on only once the service listens. A refusal (port taken, data directory held by another
# service) ends the process first and has already said why on stderr.
ready=""
for _ in $(seq 1 300); do
  if grep -q "^listening on " "$SERVICE_LOG"; then ready=1; break; fi
  kill -0 "$SERVICE_PID" 2>/dev/null || break
  sleep 0.1
done
if [ -z "$ready" ]; then
  if kill -0 "$SERVICE_PID" 2>/dev/null; then
    echo "本地服务 30 秒内没有就绪，Mirelle 没有打开。" >&2
    echo "The local service did not start: not ready after 30 s. Mirelle was not opened." >&2
  else
    echo "本地服务没有启动（原因见上面），Mirelle 没有打开。" >&2
    echo "The local service did not start (the reason is above). Mirelle was not opened." >&2
  fi
  exit 1
fi

# The shell and the message below use the address the service says it listens on.
export ZORV_SERVICE_URL="${ZORV_SERVICE_URL:-$(sed -n 's/^listening on \(http:[^ ]*\).*/\1/p' "$SERVICE_LOG" | head -n 1)}"

if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  build/native/mirelle
else
  echo "没有图形界面：请在浏览器中打开 $ZORV_SERVICE_URL/"
  echo "No display found. Open the browser version at $ZORV_SERVICE_URL/"
  wait "$SERVICE_PID"
fi
