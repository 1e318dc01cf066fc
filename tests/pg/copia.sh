#!/usr/bin/env bash
# Runs a backup and restore of the office's archives from the README (the shell blocks
# between its markers "<marker>: inizio" and "<marker>: fine"), as they stand: the first
# block, the copy, on the server of recipe.sh; the second, the restore, in the same folder,
# on a new throwaway server (office.sh). The README's backup (marker "copia-server") is
# followed by step 2 of the recipe (the second shell block of "ricetta-server"), which lets
# the stations in; the one after a rename (any other marker) brings its own.
#
# $1: the working folder of recipe.sh; $2: README.md; $3: the new server's working folder
# (pg_stop.sh stops it); $4: the marker (copia-server when not given). Writes $3/conninfo as
# "socketfolder port postgres studio".
#
# With "-" in place of the new server's folder the copy alone runs, as typed at the
# administrator's prompt (office.sh, run_on_office), and $1/esito-copia gets the status of
# its last command and the umask of the administrator's shell before and after it.
set -euo pipefail
work="$1"
readme="$2"
fresh="$3"
marker="${4:-copia-server}"
here=$(cd "$(dirname "$0")" && pwd)
. "$here/office.sh"

readme_blocks "$readme" "$marker" "$work/copia.sh"
block() { awk -v n="$2" '/^#-- fine blocco$/ { ++i; next } i == n - 1' "$1"; }
[ "$(grep -c '^#-- fine blocco$' "$work/copia.sh")" -eq 2 ] \
    || { echo "Tra i segni $marker del README non ci sono due blocchi (copia, ripristino)"; exit 1; }
block "$work/copia.sh" 1 > "$work/copia-salva.sh"
block "$work/copia.sh" 2 > "$work/copia-ripristina.sh"
if [ "$marker" = copia-server ]; then
    readme_blocks "$readme" ricetta-server "$work/ricetta.sh"
    block "$work/ricetta.sh" 2 >> "$work/copia-ripristina.sh"
fi

office_again "$work"
restart=$(printf '%q ' /bin/false)
if [ "$fresh" = - ]; then
    run_on_office "$work/copia-salva.sh" "$work/copia" "$work/home" "$work/esito-copia"
    exit 0
fi
run_on_office "$work/copia-salva.sh" "$work/copia" "$work/home"

office_server "$fresh"
run_on_office "$work/copia-ripristina.sh" "$work/copia" "$work/home"
