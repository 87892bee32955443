#!/usr/bin/env bash
# Rewrites cmake/agent-function-order.txt: the functions of the agent executable that start-up and
# monitoring cycles run, sorted by name so that a rerun changes only the lines that differ. The
# release link places them together (see karu_link_shipped_executable in cmake/LinkMode.cmake).
# Run after changes that add or rename code on that path, then rebuild and check
# bench/footprint.sh.
# Usage: scripts/update-function-order.sh [path/to/karu-monitor-agent]   (needs valgrind)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
agent=$(realpath "${1:-$root/build/release/karu-monitor-agent}")
out=$root/cmake/agent-function-order.txt
command -v valgrind >/dev/null || { echo "update-function-order: valgrind is missing (scripts/install-deps.sh)" >&2; exit 1; }
work=$(mktemp -d)
cleanup() { kill "${server_pid:-}" 2>/dev/null || true; rm -rf "$work"; }
trap cleanup EXIT

python3 "$root/bench/accepting_server.py" >"$work/port" &
server_pid=$!
for _ in $(seq 50); do [ -s "$work/port" ] && break; sleep 0.1; done
printf 'server_url: http://127.0.0.1:%s\ntoken: profile\ninterval_seconds: 2\n' "$(cat "$work/port")" >"$work/agent.yml"

# Start-up and a few cycles under callgrind, which records every function that ran.
timeout -s INT 20 valgrind --tool=callgrind --demangle=no --callgrind-out-file="$work/profile" \
  "$agent" -config "$work/agent.yml" 2>"$work/agent.err" || true
cycles=$(grep -c 'heartbeat OK' "$work/agent.err" || true)
[ "$cycles" -ge 2 ] || { echo "update-function-order: the profiled agent completed $cycles cycles" >&2; cat "$work/agent.err" >&2; exit 1; }

python3 - "$agent" "$work/profile" "$out" <<'PY'
import re, sys
agent, profile, out = sys.argv[1:]
objects, names, order, seen, current = {}, {}, [], set(), None
for line in open(profile):
    line = line.rstrip("\n")
    m = re.match(r"^(c?ob)=\((\d+)\)(?: (.*))?$", line)
    if m:
        if m.group(3):
            objects[m.group(2)] = m.group(3)
        if m.group(1) == "ob":
            current = objects.get(m.group(2))
        continue
    m = re.match(r"^(c?fn)=\((\d+)\)(?: (.*))?$", line)
    if m:
        if m.group(3):
            names[m.group(2)] = m.group(3)
        name = names.get(m.group(2))
        if m.group(1) == "fn" and current == agent and name and name not in seen:
            seen.add(name)
            order.append(name)
with open(out, "w") as f:
    f.write("\n".join(sorted(order)) + "\n")
print(f"update-function-order: {len(order)} functions written to {out}")
PY
