#!/usr/bin/env bash
# Installs what is missing and builds: the targets given, else everything (the program,
# the tests and the benchmarks). Prints the build folder on its last line.
#
#   bash scripts/build.sh [targets...]
#
# FERLANO_BUILD_DIR chooses the build folder (default build/).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
bash "$top/scripts/install-deps.sh" >&2
build="${FERLANO_BUILD_DIR:-$top/build}"
cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
if [ $# -gt 0 ]; then
    cmake --build "$build" --parallel "$(nproc)" --target "$@" >&2
else
    cmake --build "$build" --parallel "$(nproc)" >&2
fi
echo "$build"
