#!/usr/bin/env bash
# Installs what is missing and builds. Prints the build folder on its last line.
# FERLANO_BUILD_DIR chooses the build folder (default build/).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
bash "$top/scripts/install-deps.sh" >&2
build="${FERLANO_BUILD_DIR:-$top/build}"
cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" --parallel "$(nproc)" >&2
echo "$build"
