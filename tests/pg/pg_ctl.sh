#!/usr/bin/env bash
# Stops or starts again a throwaway cluster started by pg_start.sh, on the same socket and
# port (the tests that see the server go away and come back).
# $1: working folder of pg_start.sh; $2: stop | start; $3 (start, optional): the addresses it
# listens on besides the socket (none by default).
set -euo pipefail
work="$1"
cluster=$(cat "$work/cluster")
data="$cluster/data"
read -r sock port _ _ < "$work/conninfo"
bindir=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n 1)
runas=()
[ "$(id -u)" -eq 0 ] && runas=(runuser -u postgres --)
case "$2" in
stop)  "${runas[@]}" "$bindir/pg_ctl" -D "$data" -m fast -w stop >/dev/null ;;
start) "${runas[@]}" "$bindir/pg_ctl" -D "$data" -l "$cluster/server.log" -w -t 60 \
           -o "-k $sock -p $port -c listen_addresses='${3:-}' -c fsync=off -c synchronous_commit=off -c full_page_writes=off" \
           start >/dev/null ;;
*) echo "uso: pg_ctl.sh <cartella> stop|start" >&2; exit 2 ;;
esac
