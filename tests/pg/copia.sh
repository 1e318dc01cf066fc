#!/usr/bin/env bash
# Runs the README's backup and restore of the office's archives (the shell blocks between
# its markers "copia-server: inizio" and "copia-server: fine"), as they stand: the first
# block, the copy, on the server of recipe.sh; the second, the restore, in the same folder,
# on a new throwaway server (office.sh), followed by step 2 of the recipe (the second shell
# block of "ricetta-server"), which lets the stations in.
#
# $1: the working folder of recipe.sh; $2: README.md; $3: the new server's working folder
# (pg_stop.sh stops it). Writes $3/conninfo as "socketfolder port postgres studio".
set -euo pipefail
work="$1"
readme="$2"
fresh="$3"
here=$(cd "$(dirname "$0")" && pwd)
. "$here/office.sh"

readme_blocks "$readme" copia-server "$work/copia.sh"
readme_blocks "$readme" ricetta-server "$work/ricetta.sh"
block() { awk -v n="$2" '/^#-- fine blocco$/ { ++i; next } i == n - 1' "$1"; }
[ "$(grep -c '^#-- fine blocco$' "$work/copia.sh")" -eq 2 ] \
    || { echo "Tra i segni copia-server del README non ci sono due blocchi (copia, ripristino)"; exit 1; }
block "$work/copia.sh" 1 > "$work/copia-salva.sh"
{ block "$work/copia.sh" 2; block "$work/ricetta.sh" 2; } > "$work/copia-ripristina.sh"

office_again "$work"
restart=$(printf '%q ' /bin/false)
run_on_office "$work/copia-salva.sh" "$work/copia" "$work/home"

office_server "$fresh"
run_on_office "$work/copia-ripristina.sh" "$work/copia" "$work/home"
