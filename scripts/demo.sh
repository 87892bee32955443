#!/usr/bin/env bash
# make demo: the console and one agent reporting to it every 10 seconds, both on this machine.
# The token and the database live in a fresh temporary folder that is removed on exit.
# Usage: scripts/demo.sh <build tree>   (DEMO_PORT picks the console's port, default 8080)
set -euo pipefail
tree=${1:?build tree}
port=${DEMO_PORT:-8080}
console_bin="$tree/console/karu-console"
agent_bin="$tree/karu-monitor-agent"

work=$(mktemp -d "${TMPDIR:-/tmp}/karu-demo-XXXXXX")
console_pid="" agent_pid="" tail_pid=""
cleanup() {
  set +e
  trap - INT TERM EXIT
  [ -n "$agent_pid" ] && kill "$agent_pid" 2>/dev/null && wait "$agent_pid" 2>/dev/null
  [ -n "$console_pid" ] && kill "$console_pid" 2>/dev/null && wait "$console_pid" 2>/dev/null
  [ -n "$tail_pid" ] && kill "$tail_pid" 2>/dev/null
  rm -rf "$work"
  echo "demo: stopped"
}
trap cleanup EXIT
trap 'exit 0' INT TERM

umask 077
openssl rand -hex 32 >"$work/token"

"$console_bin" -port "$port" -db "$work/console.db" -token-file "$work/token" >"$work/console.log" 2>&1 &
console_pid=$!
tail -n +1 -f --pid="$console_pid" "$work/console.log" &
tail_pid=$!
for _ in $(seq 50); do
  grep -q "listening on" "$work/console.log" 2>/dev/null && break
  if ! kill -0 "$console_pid" 2>/dev/null; then
    echo "demo: karu-console did not start (is port $port taken? try DEMO_PORT=8090 make demo)" >&2
    exit 1
  fi
  sleep 0.2
done
grep -q "listening on" "$work/console.log" || { echo "demo: karu-console did not start" >&2; exit 1; }

cat >"$work/agent.yml" <<YAML
server_url: "http://127.0.0.1:$port"
token: "$(cat "$work/token")"
interval_seconds: 10
YAML
"$agent_bin" -config "$work/agent.yml" &
agent_pid=$!

echo
echo "demo: dashboard at http://127.0.0.1:$port/  (the agent reports every 10 s; Ctrl-C stops both)"
echo
# Ends when either program ends or on Ctrl-C; cleanup stops the other.
wait -n "$console_pid" "$agent_pid" || true
