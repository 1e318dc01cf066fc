#!/usr/bin/env bash
# Installs what is missing (what building, running and testing need: the PostgreSQL server
# and the test libraries too), builds and runs every test (SQLite and a throwaway PostgreSQL
# server started by the test run).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=$(bash "$top/scripts/build.sh" | tail -n 1)
cd "$build"
ctest --output-on-failure --parallel "$(nproc)" "$@"
