#!/usr/bin/env bash
# The program folder the tests run on: a fresh copy of the build's.
#
#   test_home.sh <build>/share/ferlano <copy>
set -euo pipefail
rm -rf "$2"
mkdir -p "$(dirname "$2")"
cp -R "$1" "$2"
