#!/usr/bin/env bash
# Opens Pelmora. Until the native shell is built this serves dist/ to the default browser.
set -euo pipefail
cd "$(dirname "$0")/.."
if [ -x build/native/shell/pelmora ]; then
  exec build/native/shell/pelmora
fi
port=8765
echo "Serving dist/ at http://127.0.0.1:$port/"
command -v xdg-open >/dev/null && (sleep 1; xdg-open "http://127.0.0.1:$port/" >/dev/null 2>&1 || true) &
exec python3 -m http.server "$port" --bind 127.0.0.1 --directory dist
