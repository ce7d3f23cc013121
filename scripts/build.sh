#!/usr/bin/env bash
# Configures and builds Quillon (and its tests) in ./build. QUILLON_BUILD_JOBS sets how many compilers
# run at once (default: one per core); a machine with little memory builds with fewer, e.g.
# QUILLON_BUILD_JOBS=2 bash scripts/build.sh
set -euo pipefail
cd "$(dirname "$0")/.."
jobs="${QUILLON_BUILD_JOBS:-$(nproc)}"
if ! [[ "$jobs" =~ ^[1-9][0-9]*$ ]]; then
  echo "QUILLON_BUILD_JOBS must be a whole number of at least 1, not '$jobs'" >&2
  exit 2
fi
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
cmake --build build -j"$jobs"
