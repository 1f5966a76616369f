#!/usr/bin/env bash
# Configures and builds into ./build (Ninja, ccache when present): everything, or only the targets
# named (scripts/build.sh tarex builds just the program). TAREX_JOBS caps the parallel jobs.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
targets=()
for t in "$@"; do targets+=(--target "$t"); done
cmake --build build -j "${TAREX_JOBS:-$(nproc)}" "${targets[@]}"
