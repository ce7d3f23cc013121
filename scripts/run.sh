#!/usr/bin/env bash
# Installs what the program needs (not the test tools), builds Quillon and starts it. Quillon keeps
# its own files (history, options, mail accounts) in the folder it is started in: $QUILLON_HOME, by
# default ~/Quillon.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
bash "$here/scripts/install-deps.sh"
bash "$here/scripts/build.sh" -DQUILLON_BUILD_TESTS=OFF
work="${QUILLON_HOME:-$HOME/Quillon}"
mkdir -p "$work"
cd "$work"
exec "$here/build/src/app/Quillon"
