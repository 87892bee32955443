#!/usr/bin/env bash
# Runs every libFuzzer target in the fuzz build tree for FUZZ_SECONDS seconds each, starting
# from its seed corpus in tests/fuzz/corpus/<name>. Fails when any target finds a crash.
set -euo pipefail
tree=${1:?fuzz build tree}
seconds=${FUZZ_SECONDS:-20}
root=$(cd "$(dirname "$0")/.." && pwd)
failed=0 ran=0
for bin in "$tree"/tests/fuzz/fuzz_*; do
  [ -x "$bin" ] || continue
  name=$(basename "$bin")
  work=$(mktemp -d)
  seeds="$root/tests/fuzz/corpus/${name#fuzz_}"
  [ -d "$seeds" ] && cp -r "$seeds"/. "$work"/
  echo "fuzz: $name for ${seconds}s"
  if "$bin" -max_total_time="$seconds" -max_len=70000 -artifact_prefix="$tree/$name-" "$work" >"$tree/$name.log" 2>&1; then
    ran=$((ran + 1))
  else
    echo "fuzz: $name FAILED (see $tree/$name.log)"; tail -n 30 "$tree/$name.log"; failed=$((failed + 1))
  fi
  rm -rf "$work"
done
echo "fuzz: $ran passed, $failed failed"
[ "$failed" -eq 0 ]
