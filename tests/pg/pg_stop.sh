#!/usr/bin/env bash
# Stops the throwaway cluster started by pg_start.sh.
set -uo pipefail
work="$1"
[ -f "$work/cluster" ] || exit 0
cluster=$(cat "$work/cluster")
data="$cluster/data"
[ -d "$data" ] || exit 0
bindir=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n 1)
if [ "$(id -u)" -eq 0 ]; then
    runuser -u postgres -- "$bindir/pg_ctl" -D "$data" -m immediate -w stop
else
    "$bindir/pg_ctl" -D "$data" -m immediate -w stop
fi
rm -f "$work/conninfo" "$work/cluster"
rm -rf "$cluster"
echo "PostgreSQL di prova fermato"
exit 0
