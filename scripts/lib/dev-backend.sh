# Starts the dev backend (tools/dev-backend) on a free port of 127.0.0.1; sourced by
# scripts and tests that need it.
#   start_dev_backend LOG [server arguments...]
# sets backend_pid and backend_port, or prints the log and returns 1 when the backend
# does not start. DEV_BACKEND_LAUNCHER (e.g. setsid) runs the backend through a command.
# stop_dev_backend stops it.

backend_pid=""
backend_port=""

start_dev_backend() {
  local log="$1" root
  shift
  root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
  ${DEV_BACKEND_LAUNCHER:-} node "$root/tools/dev-backend/server.js" --port 0 "$@" >"$log" 2>&1 &
  backend_pid=$!
  for _ in $(seq 150); do
    backend_port=$(sed -n 's/^dev-backend listening on 127\.0\.0\.1:\([0-9]*\)$/\1/p' "$log")
    [ -n "$backend_port" ] && return 0
    kill -0 "$backend_pid" 2>/dev/null || break
    sleep 0.1
  done
  echo "the dev backend did not start:" >&2
  cat "$log" >&2
  return 1
}

stop_dev_backend() {
  if [ -n "$backend_pid" ]; then
    kill "$backend_pid" 2>/dev/null || true
    wait "$backend_pid" 2>/dev/null || true
    backend_pid=""
  fi
}
