#!/usr/bin/env bash
# Runs one shell block of the README (the n-th between its markers "<marker>: inizio" and
# "<marker>: fine") as it stands, typed at the administrator's prompt (office.sh,
# run_on_office), on a server that recipe.sh, copia.sh or server.sh made.
#
# $1: that server's working folder; $2: README.md; $3: the marker; $4: the block's number;
# $5: the folder it runs in; $6 (optional): "<name> <other>", a user's name of the README's
# own ("mario") and the name it stands for, which the block then has in its place, as the
# README tells the administrator to put it. Standard input: what its commands read (a
# password asked). Writes $1/esito (or the file that BLOCCO_ESITO names) as "status
# umask-before umask-after" (the status of the block's last command, the umask of the
# administrator's shell before and after it). Its own files are in a folder of its own: two
# blocks may run at once on one server.
set -euo pipefail
server=$1 readme=$2 marker=$3 n=$4 folder=$5 names=${6:-}
here=$(cd "$(dirname "$0")" && pwd)
. "$here/office.sh"

outcome=${BLOCCO_ESITO:-$server/esito}
own=$(mktemp -d "$server/blocco.XXXXXX")
readme_blocks "$readme" "$marker" "$own/blocchi.sh"
readme_block "$own/blocchi.sh" "$n" > "$own/blocco.sh"
[ -s "$own/blocco.sh" ] || { echo "Il README non ha il blocco $n tra i segni $marker"; exit 1; }
if [ -n "$names" ]; then
    read -r name other <<< "$names"
    grep -qw -- "$name" "$own/blocco.sh" || { echo "Il blocco $n tra i segni $marker non nomina $name"; exit 1; }
    sed -i "s/\\b$name\\b/$other/g" "$own/blocco.sh"
fi
office_again "$server"
rm -f "$outcome"
run_on_office "$own/blocco.sh" "$folder" "$server/home" "$outcome"
