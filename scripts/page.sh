#!/usr/bin/env bash
# Builds the page into build/page, then brings dist/ level with it file by file. Vite writes every
# file anew on each build; a file whose bytes did not change keeps its time stamp here, so the shell
# embeds the page and relinks only when the page really changed.
set -euo pipefail
cd "$(dirname "$0")/.."
stage=build/page
npx vite build --config editor/vite.config.mts --logLevel warn --outDir "$PWD/$stage" --emptyOutDir
mkdir -p dist
(cd dist && find . -type f) | while IFS= read -r f; do
  [ -e "$stage/$f" ] || rm -f "dist/$f"
done
(cd "$stage" && find . -type f) | while IFS= read -r f; do
  if ! cmp -s "$stage/$f" "dist/$f"; then
    mkdir -p "dist/$(dirname "$f")"
    cp "$stage/$f" "dist/$f"
  fi
done
find dist -mindepth 1 -type d -empty -delete
