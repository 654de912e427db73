#!/usr/bin/env bash
# Configures and builds Quillet into build/ (program, tests and benchmarks).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE="${BUILD_TYPE:-RelWithDebInfo}" -DQUILLET_WERROR=ON >/dev/null
cmake --build build
