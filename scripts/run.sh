#!/usr/bin/env bash
# Sets up a fresh machine, builds Quillet and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh
exec build/bin/Quillet3 "$@"
