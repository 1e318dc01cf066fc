# Sourced by pg_start.sh and recipe.sh: new_cluster <working folder> lays out an empty
# throwaway cluster's folders (the working folder made anew, the cluster under /tmp, which
# the unprivileged server user can reach wherever the build folder sits) and sets bindir,
# cluster, data, sock and runas. PostgreSQL refuses to run as root: as root the cluster runs
# as the unprivileged user "postgres" (created by the Debian package), through runas.
new_cluster() {
    local work="$1"
    bindir=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n 1)
    [ -x "$bindir/initdb" ] || { echo "PostgreSQL non installato (initdb mancante)"; exit 1; }
    bash "$(dirname "${BASH_SOURCE[0]}")/pg_stop.sh" "$work" >/dev/null 2>&1 || true
    rm -rf "$work"
    mkdir -p "$work"
    cluster=$(mktemp -d /tmp/ferlano-pg.XXXXXX)
    echo "$cluster" > "$work/cluster"
    data="$cluster/data"
    sock="$cluster/sock"
    mkdir -p "$sock"
    runas=()
    if [ "$(id -u)" -eq 0 ]; then
        id postgres >/dev/null 2>&1 || useradd --system --no-create-home postgres
        runas=(runuser -u postgres --)
        chown -R postgres "$cluster"
        chmod 755 "$cluster"
    fi
}
