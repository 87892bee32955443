#!/usr/bin/env bash
# Runs the built agent against a local server for 5 heartbeat cycles at a 1 s interval (monitoring
# modules only) and prints its peak RSS, its RSS after the fifth cycle and its CPU time per cycle.
# Usage: bench/footprint.sh [path/to/karu-monitor-agent]   (default: build/release/...)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
agent=${1:-$root/build/release/karu-monitor-agent}
[ -x "$agent" ] || { echo "footprint: build the agent first (make build)" >&2; exit 1; }
work=$(mktemp -d)
cleanup() { kill "${server_pid:-}" "${agent_pid:-}" 2>/dev/null || true; rm -rf "$work"; }
trap cleanup EXIT

python3 "$root/bench/accepting_server.py" >"$work/port" &
server_pid=$!
for _ in $(seq 50); do [ -s "$work/port" ] && break; sleep 0.1; done
port=$(cat "$work/port")

cat >"$work/agent.yml" <<YML
server_url: http://127.0.0.1:$port
token: footprint
interval_seconds: 1
YML
"$agent" -config "$work/agent.yml" 2>"$work/agent.err" &
agent_pid=$!

cycles=0
for _ in $(seq 200); do
  cycles=$(grep -c 'heartbeat OK' "$work/agent.err" || true)
  [ "$cycles" -ge 5 ] && break
  sleep 0.05
done
[ "$cycles" -ge 5 ] || { echo "footprint: agent did not complete 5 cycles" >&2; cat "$work/agent.err" >&2; exit 1; }

hwm=$(awk '/^VmHWM/ {print $2}' /proc/$agent_pid/status)
rss=$(awk '/^VmRSS/ {print $2}' /proc/$agent_pid/status)
pss=$(awk '/^Pss:/ {print $2}' /proc/$agent_pid/smaps_rollup)
anon=$(awk '/^Anonymous:/ {print $2}' /proc/$agent_pid/smaps_rollup)
ticks=$(awk '{print $14 + $15}' /proc/$agent_pid/stat)
hz=$(getconf CLK_TCK)
cpu_ms=$(( ticks * 1000 / hz ))
echo "cycles:             $cycles"
echo "peak RSS:           $(( hwm / 1024 )).$(( hwm % 1024 * 10 / 1024 )) MB ($hwm kB)"
echo "steady RSS:         $(( rss / 1024 )).$(( rss % 1024 * 10 / 1024 )) MB ($rss kB)"
echo "steady PSS:         $(( pss / 1024 )).$(( pss % 1024 * 10 / 1024 )) MB (shared library pages divided among their users)"
echo "private (anon):     $(( anon / 1024 )).$(( anon % 1024 * 10 / 1024 )) MB"
echo "CPU time:           ${cpu_ms} ms in total, $(( cpu_ms / cycles )) ms per cycle (start-up included)"
