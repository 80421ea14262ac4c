#!/usr/bin/env bash
# Opens Pelmora: the native application that `make build` produced.
set -euo pipefail
cd "$(dirname "$0")/.."
exec build/native/shell/pelmora
