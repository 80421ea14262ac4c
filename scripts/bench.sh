#!/usr/bin/env bash
# Benchmarks: printed figures and ratios from one run, never pass/fail.
set -euo pipefail
cd "$(dirname "$0")/.."
export NODE_PATH=/usr/share/nodejs
for b in build/native/*/bench/*_bench build/native/*_bench; do
  [ -x "$b" ] && "$b"
done
for s in engine/bench/*.cjs editor/bench/*.mjs; do
  [ -f "$s" ] && node "$s"
done
true
