#!/usr/bin/env bash
# Runs the README's backup of the office's server and its restore onto a new server (the
# shell blocks between its markers "copia-server: inizio" and "copia-server: fine": the copy,
# the try, the restore), as they stand: the copy on the server of recipe.sh, then the
# restore on a new throwaway server of the same version (office.sh), whose copies folder is
# the old one's (the copy brought over, as the README says).
#
# $1: the working folder of recipe.sh; $2: README.md; $3: the new server's working folder
# (pg_stop.sh stops it). Standard input: what the restore reads (the password of the
# office's user that reads the restored tables). Writes $3/conninfo as "socketfolder port
# postgres studio".
set -euo pipefail
work="$1"
readme="$2"
fresh="$3"
here=$(cd "$(dirname "$0")" && pwd)
. "$here/office.sh"

readme_blocks "$readme" copia-server "$work/copia.sh"
[ "$(grep -c '^#-- fine blocco$' "$work/copia.sh")" -eq 3 ] \
    || { echo "Tra i segni copia-server del README non ci sono tre blocchi (copia, prova, ripristino)"; exit 1; }
readme_block "$work/copia.sh" 1 > "$work/copia-salva.sh"
readme_block "$work/copia.sh" 3 > "$work/copia-ripristina.sh"
for needed in 'pg_basebackup' 'pg_verifybackup' ' /var/lib/postgresql/copie' 'flock -n'; do
    grep -q -- "$needed" "$work/copia-salva.sh" || { echo "La copia del README non contiene più: $needed"; exit 1; }
done
for needed in 'systemctl stop postgresql' 'systemctl start postgresql' 'pg_verifybackup' '192.168.1.10' '5432'; do
    grep -q -- "$needed" "$work/copia-ripristina.sh" \
        || { echo "Il ripristino del README non contiene più: $needed"; exit 1; }
done

office_again "$work"
run_on_office "$work/copia-salva.sh" "$work/copia" "$work/home"

office_server "$fresh"
run_on_office "$work/copia-ripristina.sh" "$work/copia" "$work/home"
