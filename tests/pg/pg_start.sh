#!/usr/bin/env bash
# Starts a throwaway PostgreSQL cluster for the test run.
# $1: working folder; writes $1/conninfo as "host port user dbname" (host = socket folder).
# $2 (optional): "durable" keeps the server's own flushing of every commit to disk (the
# benchmarks measure the server as an office runs it); otherwise the test settings skip it.
set -euo pipefail
work="$1"
. "$(dirname "$0")/cluster.sh"
new_cluster "$work"
user=$(id -un)
[ "$(id -u)" -eq 0 ] && user=postgres

"${runas[@]}" "$bindir/initdb" -D "$data" -U "$user" -A trust -E UTF8 --locale=C >"$cluster/initdb.log" 2>&1 \
    || { cat "$cluster/initdb.log"; exit 1; }

# A port number that is free on loopback names the socket; the server listens on the socket only.
port=$(( 20000 + RANDOM % 20000 ))
options="-k $sock -p $port -c listen_addresses=''"
[ "${2:-}" = durable ] || options+=" -c fsync=off -c synchronous_commit=off -c full_page_writes=off"
"${runas[@]}" "$bindir/pg_ctl" -D "$data" -l "$cluster/server.log" -w -t 60 -o "$options" start \
    || { cat "$cluster/server.log"; exit 1; }

psql -X -h "$sock" -p "$port" -U "$user" -d postgres -v ON_ERROR_STOP=1 -q \
    -c "CREATE DATABASE ferlano_test TEMPLATE template0 ENCODING 'UTF8' LC_COLLATE 'C' LC_CTYPE 'C'"

echo "$sock $port $user ferlano_test" > "$work/conninfo"
echo "PostgreSQL di prova avviato: socket $sock, porta $port"
