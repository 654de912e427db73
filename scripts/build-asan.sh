#!/usr/bin/env bash
# Configures and builds the sanitizer build into build-asan/: clang, AddressSanitizer and
# UndefinedBehaviorSanitizer over the program, the tests and the fuzz targets (fuzz/).
# Arguments name targets to build; without any, everything.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
. scripts/sanitizer-env.sh # the test listing at build time runs under the sanitizers too
launcher=()
if command -v ccache >/dev/null; then
    launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
if [ ! -f build-asan/build.ninja ]; then
    # -O1 and line tables only: what the sanitizers' reports need, at a fraction of the build time.
    cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -gline-tables-only -DNDEBUG" \
        -DCMAKE_CXX_COMPILER=clang++-14 \
        -DQUILLET_SANITIZE=ON -DQUILLET_BUILD_BENCH=OFF "${launcher[@]}" >/dev/null
fi
if [ $# -gt 0 ]; then
    targets=()
    for t in "$@"; do targets+=(--target "$t"); done
    cmake --build build-asan "${targets[@]}"
else
    cmake --build build-asan
fi
