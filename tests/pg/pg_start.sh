#!/usr/bin/env bash
# Starts a throwaway PostgreSQL cluster for the test run.
# $1: working folder; writes $1/conninfo as "host port user dbname" (host = socket folder).
# $2 (optional): "durable" keeps the server's own flushing of every commit to disk (the
# benchmarks measure the server as an office runs it); otherwise the test settings skip it.
# PostgreSQL refuses to run as root: as root the cluster runs as the unprivileged user
# "postgres" (created by the Debian package).
set -euo pipefail
work="$1"
bindir=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n 1)
[ -x "$bindir/initdb" ] || { echo "PostgreSQL non installato (initdb mancante)"; exit 1; }

bash "$(dirname "$0")/pg_stop.sh" "$work" >/dev/null 2>&1 || true
rm -rf "$work"
mkdir -p "$work"
# The cluster lives under /tmp: the build folder may sit where the unprivileged server
# user cannot reach.
cluster=$(mktemp -d /tmp/ferlano-pg.XXXXXX)
echo "$cluster" > "$work/cluster"
data="$cluster/data"
sock="$cluster/sock"
mkdir -p "$sock"

runas=()
user=$(id -un)
if [ "$(id -u)" -eq 0 ]; then
    id postgres >/dev/null 2>&1 || useradd --system --no-create-home postgres
    runas=(runuser -u postgres --)
    user=postgres
    chown -R postgres "$cluster"
    chmod 755 "$cluster"
fi

"${runas[@]}" "$bindir/initdb" -D "$data" -U "$user" -A trust -E UTF8 --locale=C >"$cluster/initdb.log" 2>&1 \
    || { cat "$cluster/initdb.log"; exit 1; }

# A port number that is free on loopback names the socket; the server listens on the socket only.
port=$(( 20000 + RANDOM % 20000 ))
options="-k $sock -p $port -c listen_addresses=''"
[ "${2:-}" = durable ] || options+=" -c fsync=off -c synchronous_commit=off -c full_page_writes=off"
"${runas[@]}" "$bindir/pg_ctl" -D "$data" -l "$cluster/server.log" -w -t 60 -o "$options" start \
    || { cat "$cluster/server.log"; exit 1; }

psql -h "$sock" -p "$port" -U "$user" -d postgres -v ON_ERROR_STOP=1 -q \
    -c "CREATE DATABASE ferlano_test TEMPLATE template0 ENCODING 'UTF8' LC_COLLATE 'C' LC_CTYPE 'C'"

echo "$sock $port $user ferlano_test" > "$work/conninfo"
echo "PostgreSQL di prova avviato: socket $sock, porta $port"
