#!/usr/bin/env bash
# Starts Ferlano on this machine: installs what building and running the program needs (not
# the PostgreSQL server nor the test libraries: scripts/test.sh installs those), builds what
# the program needs (not the tests and benchmarks), and lays out the per-user
# program folder (scripts/layout.sh): the program's files it lacks, a local-mode archives
# folder (the sample databases when the build made them, else the empty common database)
# and a local-mode Ferlano.CFG. Existing archives, an existing Ferlano.CFG and program
# files the user changed are never replaced.
#
#   bash scripts/run.sh
#
# FERLANO_HOME chooses the program folder (default ${XDG_DATA_HOME:-~/.local/share}/Ferlano),
# FERLANO_BUILD_DIR the build folder (default build/).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=$(bash "$top/scripts/build.sh" --run ferlano_program | tail -n 1)

home="${FERLANO_HOME:-${XDG_DATA_HOME:-$HOME/.local/share}/Ferlano}"
bash "$top/scripts/layout.sh" "$build/share/ferlano" "$home"

export FERLANO_HOME="$home"
exec "$build/bin/ferlano" "$@"
