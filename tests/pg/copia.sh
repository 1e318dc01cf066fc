#!/usr/bin/env bash
# Runs a backup and restore of the office's archives from the README (the shell blocks
# between its markers "<marker>: inizio" and "<marker>: fine"), as they stand: the first
# block, the copy, on the server of recipe.sh; the second, the restore, in the same folder,
# on a new throwaway server (office.sh), which it alone opens to the stations (the network
# and the pg_hba.conf line).
#
# $1: the working folder of recipe.sh; $2: README.md; $3: the new server's working folder
# (pg_stop.sh stops it); $4: the marker (copia-server when not given). Standard input: what
# the restore reads (the password of the office's user that loads the archives). Writes
# $3/conninfo as "socketfolder port postgres studio".
set -euo pipefail
work="$1"
readme="$2"
fresh="$3"
marker="${4:-copia-server}"
here=$(cd "$(dirname "$0")" && pwd)
. "$here/office.sh"

readme_blocks "$readme" "$marker" "$work/copia.sh"
[ "$(grep -c '^#-- fine blocco$' "$work/copia.sh")" -eq 2 ] \
    || { echo "Tra i segni $marker del README non ci sono due blocchi (copia, ripristino)"; exit 1; }
readme_block "$work/copia.sh" 1 > "$work/copia-salva.sh"
readme_block "$work/copia.sh" 2 > "$work/copia-ripristina.sh"
for needed in '192.168.1.0/24' "listen_addresses = '\\*'" 'systemctl restart postgresql'; do
    grep -q -- "$needed" "$work/copia-ripristina.sh" \
        || { echo "Il ripristino del README ($marker) non contiene più: $needed"; exit 1; }
done

office_again "$work"
restart=$(printf '%q ' /bin/false)
run_on_office "$work/copia-salva.sh" "$work/copia" "$work/home"

office_server "$fresh"
run_on_office "$work/copia-ripristina.sh" "$work/copia" "$work/home"
