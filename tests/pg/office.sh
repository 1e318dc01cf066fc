# Sourced by recipe.sh, copia.sh, rinomina.sh and blocco.sh: an office's server on this
# machine, and the README's commands run on it as they stand.
#
# office_server <working folder>: an empty throwaway cluster set up as an office's new
# server is: the administrator "postgres" comes in over the local socket without a password,
# for its sessions and for replication (Debian's peer authentication), nobody else comes in
# at all until a pg_hba.conf line lets the office's users in with their passwords
# (scram-sha-256), and the server listens on no network address until it is told to. Its
# configuration is in a folder of its own, as Debian's /etc/postgresql/<version>/main; the
# server computer has the administrator's home, <working folder>/radice/var/lib/postgresql.
# Sets port, sock, config and the service's commands start, stop, restart and reload;
# writes <working folder>/conninfo as "socketfolder port postgres studio".
#
# office_again <working folder>: the server office_server made there, as it stands: sets
# port, sock, config and the service's commands again (in another script than the one that
# made it).
#
# readme_blocks <README> <marker> <file>: the shell blocks between "<!-- marker: inizio -->"
# and "<!-- marker: fine -->", one after the other, each ended by a line "#-- fine blocco",
# as they are copied from the README shown: less the indentation of their fence (a block
# in a list item or a note is indented with it).
# readme_block <file> <n>: the n-th of the blocks that readme_blocks wrote to the file.
#
# run_on_office <file> <folder> <home> [<outcome>]: runs the commands of the file in the
# folder, on the last server office_server made. With <outcome>, they run as typed at the
# administrator's prompt (a shell that goes on after a failed command and counts only a
# pipe's last command), and the file <outcome> gets the status of the last of them and the
# shell's umask before and after them. The office stands on this machine's loopback:
# 192.168.1.10 is 127.0.0.1, the network 192.168.1.0/24 is 127.0.0.1/32, the station
# 192.168.1.21 is 127.0.0.1 too (the one computer is the server and that station) and the
# station 192.168.1.22 is 127.0.0.22, listen_addresses '*' is '127.0.0.1', port 5432 the
# server's port; "sudo -u postgres" runs as the administrator (as the system's user postgres
# when the test runs as root, which the server runs as), and sudo runs a program as its
# child, to which it passes on the signals that end it (TERM, HUP, INT), as sudo does;
# "systemctl start|stop|restart postgresql" starts, stops and restarts the server,
# "systemctl reload postgresql" makes it read its configuration again, and the user's home
# is the folder given. The server's and the stations' own folders are those of the folder
# "radice" beside the home: /srv, /mnt, /etc/exports, /etc/fstab and /var/lib/postgresql. apt-get installs nothing (it notes what it is asked in
# radice/apt-get); groupadd and usermod note the group and its members in radice/gruppi and
# radice/membri and leave this machine's groups as they are; a group that groupadd made is,
# for chgrp, its number (run as root; otherwise the group of the user running the test);
# exportfs checks that the folders of /etc/exports exist; "mount <folder>" mounts the share
# its /etc/fstab line names, exported by /etc/exports of the server 127.0.0.1 read and write
# to this computer (127.0.0.1), by making the folder a link to the shared one (what the
# mount shows); "systemctl daemon-reload" has nothing to do. As on a real computer, groupadd
# refuses a group whose name or number radice/gruppi has already, "getent group" reads that
# file, usermod notes a member once, mount refuses a folder it has mounted, and "mountpoint
# -q" says whether it has.

office_server() {
    local work="$1"
    . "$(dirname "${BASH_SOURCE[0]}")/cluster.sh"
    new_cluster "$work"
    "${runas[@]}" "$bindir/initdb" -D "$data" -U postgres -A trust -E UTF8 --locale=C >"$cluster/initdb.log" 2>&1 \
        || { cat "$cluster/initdb.log"; exit 1; }
    # The README's server listens on loopback at this port: one that nothing on this machine
    # listens on (another test's office, run at the same moment, among them).
    while :; do
        port=$(( 20000 + RANDOM % 20000 ))
        ! grep -qiE "^ *[0-9]+: [0-9A-F]+:$(printf '%04X' "$port") [0-9A-F]+:[0-9A-F]+ 0A " \
            /proc/net/tcp /proc/net/tcp6 2>/dev/null && break
    done
    # Debian's layout: the configuration in a folder of its own, outside the data folder.
    config_folder
    mkdir -p "$config"
    mv "$data/postgresql.conf" "$data/pg_hba.conf" "$data/pg_ident.conf" "$config/"
    cat >> "$config/postgresql.conf" <<CONF
listen_addresses = ''
fsync = off
synchronous_commit = off
full_page_writes = off
CONF
    printf 'local all postgres trust\nlocal replication postgres trust\n' > "$config/pg_hba.conf"
    [ ${#runas[@]} -eq 0 ] || chown -R postgres "$cluster/etc"
    # The server computer's own folders: the administrator's home, as the Debian package makes
    # it, reachable by the administrator from the test's folder.
    mkdir -p "$work/radice/var/lib/postgresql"
    if [ ${#runas[@]} -gt 0 ]; then
        chown postgres "$work/radice/var/lib/postgresql"
        local d="$work/radice/var/lib"
        while [ "$d" != / ]; do
            [ "$(stat -c %A "$d" | cut -c10)" != - ] || chmod o+x "$d"
            d=$(dirname "$d")
        done
    fi
    server_commands
    (cd / && eval "$start" >/dev/null) || { cat "$cluster/server.log"; exit 1; }
    echo "$sock $port postgres studio" > "$work/conninfo"
}

office_again() {
    local work="$1"
    cluster=$(cat "$work/cluster")
    data="$cluster/data"
    read -r sock port _ < "$work/conninfo"
    bindir=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n 1)
    runas=()
    [ "$(id -u)" -eq 0 ] && runas=(runuser -u postgres --)
    config_folder
    server_commands
}

# The configuration's folder of the cluster, as Debian's /etc/postgresql/<version>/main.
config_folder() {
    config="$cluster/etc/postgresql/$(basename "$(dirname "$bindir")")/main"
}

# The service's commands. As Debian's service does, it gives the server its places (the data
# and configuration folders, the port and the socket's folder) when it starts it: a
# configuration put back from another cluster of the same version and name (on a real
# server, the same places) leaves them as they are.
server_commands() {
    local ctl
    ctl=$(printf '%q ' "${runas[@]}" "$bindir/pg_ctl" -D "$data")
    start="$ctl -l $(printf '%q' "$cluster/server.log") -w -t 60 -o $(printf '%q' "-c config_file=$config/postgresql.conf -c hba_file=$config/pg_hba.conf -c ident_file=$config/pg_ident.conf -c port=$port -c unix_socket_directories=$sock") start"
    stop="{ ! $ctl status >/dev/null || $ctl -m fast -w -t 60 stop; }"
    restart="{ $stop && $start; }"
    reload="$ctl reload"
}

readme_blocks() {
    awk -v start="<!-- $2: inizio -->" -v end="<!-- $2: fine -->" '
        index($0, start) { on = 1; next }
        index($0, end)   { on = 0 }
        on && /^ *```sh/ { code = 1; match($0, /^ */); indent = RLENGTH; next }
        on && /^ *```/   { if (code) print "#-- fine blocco"; code = 0; next }
        on && code       { for (i = 0; i < indent && substr($0, 1, 1) == " "; i++) $0 = substr($0, 2); print }' \
        "$1" > "$3"
    [ -s "$3" ] || { echo "Nessun comando tra i segni $2 del README"; exit 1; }
}

readme_block() {
    awk -v n="$2" '/^#-- fine blocco$/ { ++i; next } i == n - 1' "$1"
}

run_on_office() {
    local commands="$1" folder="$2" home="$3" outcome="${4:-}"
    local root
    root="$(dirname "$home")/radice"
    mkdir -p "$folder" "$home" "$root/etc"
    sed -e 's#192\.168\.1\.0/24#127.0.0.1/32#g' \
        -e 's#192\.168\.1\.10\b#127.0.0.1#g' \
        -e 's#192\.168\.1\.21\b#127.0.0.1#g' \
        -e 's#192\.168\.1\.22\b#127.0.0.22#g' \
        -e "s#listen_addresses = '\\*'#listen_addresses = '127.0.0.1'#g" \
        -e "s#\\b5432\\b#$port#g" \
        -e "s#\\(^\\|[ \"':^]\\)\\(/srv/\\|/mnt/\\|/etc/exports\\b\\|/etc/fstab\\b\\|/var/lib/postgresql/\\)#\\1$root\\2#g" \
        "$commands" > "$commands.locale"
    {
        echo "set -euo pipefail"
        printf 'cd %q\n' "$folder"
        printf 'export PGHOST=%q PGPORT=%q HOME=%q PGSERVICEFILE=%q USER=%q\n' "$sock" "$port" "$home" \
            "$home/.pg_service.conf" "$(id -un)"
        printf 'root=%q\n' "$root"
        echo 'unset PGUSER PGPASSWORD PGDATABASE PGSERVICE'
        cat <<'SUDO'
sudo() {
    local as=()
    if [ "$1" = -u ]; then
        local PGUSER=$2; export PGUSER
        [ "$(id -u)" -ne 0 ] || as=(runuser -u "$2" --)
        shift 2
    fi
    [ "$(type -t "$1")" = file ] || { "$@"; return; }
    "${as[@]}" "$@" <&0 &
    local command=$! status=0
    trap 'kill -TERM $command 2>/dev/null' TERM HUP INT
    while :; do
        status=0
        wait $command || status=$?
        kill -0 $command 2>/dev/null || break
    done
    trap - TERM HUP INT
    return $status
}
SUDO
        echo "systemctl() { case \"\$*\" in"
        echo "    'start postgresql') (cd / && $start >/dev/null) ;;"
        echo "    'stop postgresql') (cd / && $stop >/dev/null) ;;"
        echo "    'restart postgresql') (cd / && $restart >/dev/null) ;;"
        echo "    'reload postgresql') (cd / && $reload >/dev/null) ;;"
        echo "    'daemon-reload') ;;"
        echo "    *) return 1 ;;"
        echo "esac; }"
        cat <<'STATIONS'
apt-get() { echo "$*" >> "$root/apt-get"; }
groupadd() {
    local gid="" name=""
    while [ $# -gt 0 ]; do
        case "$1" in --gid|-g) gid=$2; shift 2 ;; -*) shift ;; *) name=$1; shift ;; esac
    done
    [ -n "$name" ] && [ -n "$gid" ] || { echo "groupadd: manca il nome o il numero" >&2; return 1; }
    getent group "$name" >/dev/null && { echo "groupadd: group '$name' already exists" >&2; return 9; }
    awk -v g="$gid" '$2 == g { found = 1 } END { exit !found }' "$root/gruppi" 2>/dev/null \
        && { echo "groupadd: GID '$gid' already exists" >&2; return 4; }
    echo "$name $gid" >> "$root/gruppi"
}
getent() {
    [ "$1" = group ] && [ $# -eq 2 ] || { echo "getent: qui solo «getent group <nome>»" >&2; return 1; }
    [ -f "$root/gruppi" ] || return 2
    awk -v n="$2" '$1 == n { line = n ":x:" $2 ":" } END { if (line == "") exit 2; print line }' "$root/gruppi"
}
usermod() { grep -qsxF -- "$*" "$root/membri" || echo "$*" >> "$root/membri"; }
chgrp() {
    local gid
    gid=$(awk -v n="$1" '$1 == n { print $2 }' "$root/gruppi" | tail -n 1)
    [ -n "$gid" ] || { echo "chgrp: gruppo $1 sconosciuto" >&2; return 1; }
    [ "$(id -u)" -eq 0 ] || gid=$(id -g)
    shift
    command chgrp "$gid" "$@"
}
exportfs() {
    local path rest
    while read -r path rest; do
        [ -z "$path" ] || [ -d "$path" ] || { echo "exportfs: $path non esiste" >&2; return 1; }
    done < "$root/etc/exports"
}
mountpoint() {
    [ "$1" = -q ] && [ $# -eq 2 ] || { echo "mountpoint: qui solo «mountpoint -q <cartella>»" >&2; return 1; }
    [ -L "$2" ] || return 32
}
mount() {
    local point="$1" source path
    [ ! -L "$point" ] || { echo "mount: $point: already mounted" >&2; return 32; }
    source=$(awk -v p="$point" '$2 == p && $3 == "nfs" { print $1 }' "$root/etc/fstab")
    [ -n "$source" ] || { echo "mount: $point non è in /etc/fstab" >&2; return 1; }
    [ "${source%%:*}" = 127.0.0.1 ] || { echo "mount: $source non è del server" >&2; return 1; }
    path=${source#*:}
    awk -v p="$path" '$1 == p { for (i = 2; i <= NF; i++) if ($i ~ /^127\.0\.0\.1\(rw[,)]/) print }' \
        "$root/etc/exports" | grep -q . \
        || { echo "mount: $path non è condivisa in scrittura con 127.0.0.1" >&2; return 1; }
    rmdir "$point" && ln -s "$path" "$point"
}
STATIONS
        if [ -n "$outcome" ]; then
            echo 'umask_before=$(umask)'
            echo 'set +euo pipefail'
            cat "$commands.locale"
            printf 'echo "$? $umask_before $(umask)" > %q\n' "$outcome"
        else
            cat "$commands.locale"
        fi
    } > "$commands.run"
    bash "$commands.run"
}
