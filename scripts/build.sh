#!/usr/bin/env bash
# Installs what is missing and builds: the targets given, else everything (the program,
# the tests and the benchmarks). Prints the build folder on its last line.
#
#   bash scripts/build.sh [--run] [targets...]
#
# --run: what building and running the program needs is installed (install-deps.sh run:
# no PostgreSQL server, no test library), and the build is configured without the tests
# and the benchmarks. Without it everything is installed (install-deps.sh test) and they
# are configured again, so that a test build after a run build has them.
#
# FERLANO_BUILD_DIR chooses the build folder (default build/).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
set=test
tests=ON
if [ "${1:-}" = --run ]; then
    set=run
    tests=OFF
    shift
fi
bash "$top/scripts/install-deps.sh" "$set" >&2
build="${FERLANO_BUILD_DIR:-$top/build}"
cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DFERLANO_BUILD_TESTS="$tests" -DFERLANO_BUILD_BENCH="$tests" >/dev/null
if [ $# -gt 0 ]; then
    cmake --build "$build" --parallel "$(nproc)" --target "$@" >&2
else
    cmake --build "$build" --parallel "$(nproc)" >&2
fi
echo "$build"
