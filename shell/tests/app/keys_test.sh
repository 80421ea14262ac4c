#!/usr/bin/env bash
# The shipped executable under Xvfb: Ctrl+Q (Quit) and Ctrl+W (Close Window) each end it with
# exit code 0, and launching it with arguments changes nothing. Run inside xvfb-run.
set -u
app="$1"
failures=0
for key in ctrl+q ctrl+w; do
  "$app" --some-argument picture.png 2>/dev/null &
  pid=$!
  if ! window=$(timeout 60 xdotool search --sync --name '^Pelmora$' | head -1); then
    echo "FAIL $key: no window titled Pelmora"; kill "$pid"; failures=$((failures + 1)); continue
  fi
  # Wait for the page to be drawn, so the key reaches a settled window.
  sleep 2
  # A click in the page gives the window the keyboard (there is no window manager to do it).
  xdotool mousemove --window "$window" 600 400 click 1 key "$key"
  for _ in $(seq 200); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
  if kill -0 "$pid" 2>/dev/null; then
    echo "FAIL $key: still running"; kill "$pid"; failures=$((failures + 1)); continue
  fi
  wait "$pid"; code=$?
  if [ "$code" -ne 0 ]; then echo "FAIL $key: exit code $code"; failures=$((failures + 1)); else echo "ok $key: exit code 0"; fi
done
echo "$((2 - failures)) passed, $failures failed"
[ "$failures" -eq 0 ]
