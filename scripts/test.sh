#!/usr/bin/env bash
# Runs every test layer against what `make build` produced; stops at the first failing layer.
set -euo pipefail
cd "$(dirname "$0")/.."
export NODE_PATH=/usr/share/nodejs

echo "== core and shell (native, CTest)"
ctest --test-dir build/native --output-on-failure -j "$(nproc)"

echo "== engine (WebAssembly in node)"
node --test engine/tests/

echo "== page (TypeScript, Vitest)"
npx tsc -p editor/tsconfig.json
npx vitest run --config editor/vite.config.mts

echo "== page (Chromium against dist/)"
node --test editor/e2e/
