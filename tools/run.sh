#!/usr/bin/env bash
# Installs what Vantrelix needs, builds it and starts it in this directory.
set -euo pipefail
src="$(cd "$(dirname "$0")/.." && pwd)"
"$src/tools/deps.sh" run
cmake -S "$src" -B "$src/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVANTRELIX_TESTS=OFF
cmake --build "$src/build" -j"$(nproc)"
exec "$src/build/app/vantrelix" "$@"
