#!/usr/bin/env bash
# Builds Quillet and runs the benchmarks; extra arguments go to the benchmark program
# (for example --benchmark_format=json or --benchmark_filter=BM_TableLoad).
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_TYPE=Release bash scripts/build.sh
export QT_QPA_PLATFORM=offscreen
exec build/bin/quillet_bench "$@"
