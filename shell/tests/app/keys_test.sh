#!/usr/bin/env bash
# The shipped executable under Xvfb: Ctrl+Q (Quit) and Ctrl+W (Close Window) each end it with
# exit code 0, and launching it with arguments changes nothing. Run inside xvfb-run.
# A failing case prints the last lines of the application's standard error.
set -u
app="$1"
failures=0
logs=$(mktemp -d)
trap 'rm -rf "$logs"' EXIT

fail() {  # key, what went wrong
  echo "FAIL $1: $2"
  if [ -s "$logs/$1" ]; then
    echo "---- last lines of the standard error of the application ($1) ----"
    tail -n 30 "$logs/$1"
  fi
  failures=$((failures + 1))
}

for key in ctrl+q ctrl+w; do
  "$app" --some-argument picture.png 2>"$logs/$key" &
  pid=$!
  # Up to 60 s for the window, but no longer than the application lives.
  window=
  for _ in $(seq 600); do
    window=$(xdotool search --name '^Pelmora$' 2>/dev/null | head -1)
    if [ -n "$window" ] || ! kill -0 "$pid" 2>/dev/null; then break; fi
    sleep 0.1
  done
  if [ -z "$window" ]; then
    if kill -0 "$pid" 2>/dev/null; then
      kill "$pid"; wait "$pid"
      fail "$key" "no window titled Pelmora within 60 s"
    else
      wait "$pid"; code=$?
      fail "$key" "ended with exit code $code before showing a window"
    fi
    continue
  fi
  # A click in the page gives the window the keyboard (there is no window manager to do it). On a
  # loaded machine the page may still be drawing when the first key arrives and it gets lost, so
  # the click and key are sent again every 3 s, for up to 60 s, while the application runs.
  sleep 2
  for _ in $(seq 20); do
    xdotool mousemove --window "$window" 600 400 click 1 key "$key" 2>/dev/null
    for _ in $(seq 30); do kill -0 "$pid" 2>/dev/null || break 2; sleep 0.1; done
  done
  if kill -0 "$pid" 2>/dev/null; then
    kill "$pid"; wait "$pid"
    fail "$key" "still running"; continue
  fi
  wait "$pid"; code=$?
  if [ "$code" -ne 0 ]; then fail "$key" "exit code $code"; else echo "ok $key: exit code 0"; fi
done
echo "$((2 - failures)) passed, $failures failed"
[ "$failures" -eq 0 ]
