#!/usr/bin/env bash
# Sets up a fresh machine, builds everything and runs every test; then the same tests again in the
# sanitizer build (build-asan/, failing on any sanitizer report) and every fuzz target for a few
# seconds (QUILLET_FUZZ_SECONDS, 5 by default).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh
python3 scripts/check-layers.py
export QT_QPA_PLATFORM=offscreen
(cd build && ctest --output-on-failure -j "$(nproc)" "$@")

bash scripts/build-asan.sh
(. scripts/sanitizer-env.sh && cd build-asan && ctest --output-on-failure -j "$(nproc)" "$@")
bash scripts/fuzz.sh "${QUILLET_FUZZ_SECONDS:-5}"
