#!/usr/bin/env bash
# Runs the README's recipe for server mode (the shell blocks between its markers
# "ricetta-server: inizio" and "ricetta-server: fine"), as they stand, on a throwaway
# cluster set up as an office's new server is: the administrator "postgres" comes in over
# the local socket without a password (Debian's peer authentication), nobody else comes
# in at all until the recipe's own pg_hba.conf line lets the office's users in with their
# passwords (scram-sha-256), and the server listens on no network address until the
# recipe makes it.
#
# The office stands on this machine's loopback: 192.168.1.10 is 127.0.0.1, the network
# 192.168.1.0/24 is 127.0.0.1/32, listen_addresses '*' is '127.0.0.1', port 5432 a free
# port; "sudo -u postgres" runs as the administrator, "systemctl restart postgresql"
# restarts the cluster, build/tools/ferlano_sample is the loader of this build, and the
# user's home is a folder of its own.
#
# $1: working folder (pg_stop.sh stops the cluster); $2: README.md; $3: ferlano_sample.
# Standard input: what the recipe's commands read (the loader's password).
# Writes $1/conninfo as "socketfolder port postgres studio" and the home as $1/home.
set -euo pipefail
work="$1"
readme="$2"
tool="$3"
here=$(cd "$(dirname "$0")" && pwd)
. "$here/cluster.sh"
new_cluster "$work"
mkdir -p "$work/home"
"${runas[@]}" "$bindir/initdb" -D "$data" -U postgres -A trust -E UTF8 --locale=C >"$cluster/initdb.log" 2>&1 \
    || { cat "$cluster/initdb.log"; exit 1; }
port=$(( 20000 + RANDOM % 20000 ))
cat >> "$data/postgresql.conf" <<EOF
listen_addresses = ''
port = $port
unix_socket_directories = '$sock'
fsync = off
synchronous_commit = off
full_page_writes = off
EOF
echo "local all postgres trust" > "$data/pg_hba.conf"
"${runas[@]}" "$bindir/pg_ctl" -D "$data" -l "$cluster/server.log" -w -t 60 start >/dev/null \
    || { cat "$cluster/server.log"; exit 1; }
echo "$sock $port postgres studio" > "$work/conninfo"

# The recipe's commands, with the office's addresses of this machine.
recipe="$work/ricetta.sh"
awk '/<!-- ricetta-server: inizio -->/ { on = 1; next }
     /<!-- ricetta-server: fine -->/   { on = 0 }
     on && /^ *```sh/                  { code = 1; next }
     on && /^ *```/                    { code = 0; next }
     on && code' "$readme" | sed 's/^   //' > "$work/readme.sh"
[ -s "$work/readme.sh" ] || { echo "Nessun comando tra i segni ricetta-server del README"; exit 1; }
for needed in '192.168.1.10' '192.168.1.0/24' "listen_addresses = '\\*'" '5432' 'build/tools/ferlano_sample' \
              'systemctl restart postgresql' 'sudo -u postgres'; do
    grep -q -- "$needed" "$work/readme.sh" || { echo "La ricetta del README non contiene più: $needed"; exit 1; }
done
sed -e 's#192\.168\.1\.0/24#127.0.0.1/32#g' \
    -e 's#192\.168\.1\.10#127.0.0.1#g' \
    -e "s#listen_addresses = '\\*'#listen_addresses = '127.0.0.1'#g" \
    -e "s#\\b5432\\b#$port#g" \
    -e "s#build/tools/ferlano_sample#$tool#g" "$work/readme.sh" > "$work/ricetta-locale.sh"

restart=$(printf '%q ' "${runas[@]}" "$bindir/pg_ctl" -D "$data" -l "$cluster/server.log" -w -t 60 restart)
{
    echo "set -euo pipefail"
    printf 'export PGHOST=%q PGPORT=%q HOME=%q PGSERVICEFILE=%q\n' "$sock" "$port" "$work/home" \
        "$work/home/.pg_service.conf"
    echo 'unset PGUSER PGPASSWORD PGDATABASE PGSERVICE'
    echo 'sudo() { if [ "$1" = -u ]; then local who=$2; shift 2; PGUSER=$who "$@"; else "$@"; fi; }'
    echo "systemctl() { [ \"\$*\" = 'restart postgresql' ] || return 1; $restart >/dev/null; }"
    cat "$work/ricetta-locale.sh"
} > "$recipe"
bash "$recipe"
