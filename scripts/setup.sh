#!/usr/bin/env bash
# Installs what a fresh Debian 12 machine lacks for building and testing Pelmora.
# Idempotent and quiet when everything is already there.
set -euo pipefail
cd "$(dirname "$0")/.."

mapfile -t wanted < <(grep -v '^\s*#' scripts/debian-packages.txt | sed '/^\s*$/d')
# One dpkg query for the whole list: this runs before every make run.
declare -A installed=()
while read -r state name; do
  [ "$state" = installed ] && installed[$name]=1
done < <(dpkg-query -W -f='${db:Status-Status} ${Package}\n' "${wanted[@]}" 2>/dev/null || true)
missing=()
for p in "${wanted[@]}"; do
  [ -n "${installed[$p]:-}" ] || missing+=("$p")
done
# Node.js may come from elsewhere than Debian (this image carries a newer one); Debian's is
# installed only where there is none.
command -v node >/dev/null || missing+=(nodejs)
command -v npm >/dev/null || missing+=(npm)
if [ ${#missing[@]} -gt 0 ]; then
  echo "setup: installing ${missing[*]}"
  sudo_cmd=()
  [ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo)
  "${sudo_cmd[@]}" apt-get update -qq
  # Only apt's size lines are shown (a fresh machine fetches several hundred MB); its errors still show.
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}" \
    | { grep -E '^(Need to get|After this operation)' | sed 's/^/setup: /' || true; }
fi

# npm packages, exactly as the lockfile pins them. With engine-strict npm refuses a locked package
# whose `engines` excludes the Node.js in use (a plain warning would scroll by unread and the failure
# would only show much later, in a test). Re-run when package.json, the lockfile or the Node.js in use
# changed.
node_version=$(node --version)
stamp=node_modules/.package-lock.json
node_stamp=node_modules/.node-version
if [ ! -f "$stamp" ] || [ package-lock.json -nt "$stamp" ] || [ package.json -nt "$stamp" ] || [ "$(cat "$node_stamp" 2>/dev/null)" != "$node_version" ]; then
  echo "setup: npm ci (Node.js $node_version, npm $(npm --version))"
  log=$(mktemp)
  trap 'rm -f "$log"' EXIT
  if ! npm ci --no-audit --no-fund --engine-strict 2>&1 | tee "$log"; then
    if grep -q EBADENGINE "$log"; then
      echo "setup: stopped: a package locked in package-lock.json does not run on Node.js $node_version" \
        "(npm named it above, with the versions it accepts). Use a Node.js it accepts, or lock a" \
        "release of that package that runs on this one." >&2
    fi
    exit 1
  fi
  echo "$node_version" >"$node_stamp"
fi
