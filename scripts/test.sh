#!/usr/bin/env bash
# Installs what is missing (the test tools too), builds Quillon with its tests and runs every test (headless).
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
bash "$here/scripts/install-deps.sh" --test
bash "$here/scripts/build.sh" -DQUILLON_BUILD_TESTS=ON
cd "$here/build"
export QT_QPA_PLATFORM=offscreen
ctest --output-on-failure -j"$(nproc)" --timeout 300
