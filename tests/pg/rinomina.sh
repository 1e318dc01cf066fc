#!/usr/bin/env bash
# Runs the README's renaming of the office's database (the shell block between its markers
# "rinomina-server: inizio" and "rinomina-server: fine"), as it stands, on the server of
# recipe.sh: the database renamed, its pg_hba.conf line changed, the server reloaded.
#
# $1: the working folder of recipe.sh; $2: README.md.
set -euo pipefail
work="$1"
readme="$2"
here=$(cd "$(dirname "$0")" && pwd)
. "$here/office.sh"

readme_blocks "$readme" rinomina-server "$work/rinomina.sh"
for needed in 'ALTER DATABASE studio RENAME TO ufficio' 'SHOW hba_file' 'systemctl reload postgresql'; do
    grep -q -- "$needed" "$work/rinomina.sh" || { echo "La rinomina del README non contiene più: $needed"; exit 1; }
done
office_again "$work"
run_on_office "$work/rinomina.sh" "$work/clone" "$work/home"
