#!/usr/bin/env bash
# Runs the README's recipe for server mode (the shell blocks between its markers
# "ricetta-server: inizio" and "ricetta-server: fine"), as they stand, on a throwaway
# cluster set up as an office's new server is (office.sh), in the folder of a clone of the
# repository that nothing has been built in yet: its scripts/build.sh stands for the real
# one, which builds the targets it is given into build/ (after --run, as the program alone
# is built): it takes only targets this build has, and the clone's build/ is then this build
# (built already, by the test's own build). The office's computers are set up as office.sh
# says (their folders are those of $1/radice). Then steps 5 and 6 run again, as after a
# line of theirs failed, and change nothing (step 6 has run after step 5 on the one
# computer of office.sh already, as on a server that is a station too); and step 6, on a
# computer whose group "studio" has another number, stops at its groupadd.
#
# $1: working folder (pg_stop.sh stops the cluster); $2: README.md; $3: ferlano_sample.
# Standard input: what the recipe's commands read (the loader's password).
# Writes $1/conninfo as "socketfolder port postgres studio", the home as $1/home and the
# clone as $1/clone.
set -euo pipefail
work="$1"
readme="$2"
tool="$3"
here=$(cd "$(dirname "$0")" && pwd)
. "$here/office.sh"
office_server "$work"

readme_blocks "$readme" ricetta-server "$work/readme.sh"
for needed in '192.168.1.10' '192.168.1.0/24' "listen_addresses = '\\*'" '5432' 'build/tools/ferlano_sample' \
              'systemctl restart postgresql' 'sudo -u postgres' ' /srv/' ' /mnt/' '/etc/exports' '/etc/fstab' \
              'sudo mount '; do
    grep -q -- "$needed" "$work/readme.sh" || { echo "La ricetta del README non contiene più: $needed"; exit 1; }
done

build=$(cd "$(dirname "$tool")/.." && pwd)
mkdir -p "$work/clone/scripts"
cat > "$work/clone/scripts/build.sh" <<STANDIN
#!/usr/bin/env bash
set -euo pipefail
targets=\$(ninja -C $(printf '%q' "$build") -t targets all)
[ "\${1:-}" != --run ] || shift
for target in "\$@"; do
    grep -q "^\$target:" <<< "\$targets" || { echo "scripts/build.sh: la build non ha l'obiettivo \$target" >&2; exit 1; }
done
ln -sfn $(printf '%q' "$build") build
echo "\$PWD/build"
STANDIN
[ -x "$build/tools/$(basename "$tool")" ] || { echo "Il caricatore non è in $build/tools"; exit 1; }

run_on_office "$work/readme.sh" "$work/clone" "$work/home"

# The share names the stations one by one: no client of /etc/exports is a network, a
# wildcard or a netgroup.
awk '{ for (i = 2; i <= NF; i++) if ($i !~ /^[0-9.]+\(/) { print; exit 1 } }' "$work/radice/etc/exports" \
    || { echo "La condivisione del passo 5 non nomina le stazioni una per una:"; cat "$work/radice/etc/exports"; exit 1; }

# Steps 4, 5 and 6 again: every folder, file, link and group of the office's computer and
# the user's home as they were (apt-get only notes what it is asked).
for step in 4 5 6; do
    readme_block "$work/readme.sh" "$step" > "$work/passo$step.sh"
done
for step in 5 6; do
    grep -q 'groupadd --gid 3000 studio' "$work/passo$step.sh" \
        || { echo "Il passo $step della ricetta del README non crea più il gruppo studio"; exit 1; }
done
state() (
    cd "$1"
    find radice home -path radice/apt-get -prune -o -printf '%p %y %m %g %l\n' | LC_ALL=C sort
    find radice home -path radice/apt-get -prune -o -type f -print0 | LC_ALL=C sort -z | xargs -0 -r md5sum
)
before=$(state "$work")
cat "$work/passo4.sh" "$work/passo5.sh" "$work/passo6.sh" > "$work/passi-4-6.sh"
run_on_office "$work/passi-4-6.sh" "$work/clone" "$work/home"
[ "$(state "$work")" = "$before" ] \
    || { echo "I passi 4, 5 e 6 eseguiti di nuovo hanno cambiato:"; diff <(echo "$before") <(state "$work"); exit 1; }

# Step 4 again after the server moved (its new address in the block): the file's one
# section studio names the new address, and the user's other sections stay.
service="$work/home/.pg_service.conf"
cp -p "$service" "$work/servizi-ricetta"
{ printf '[prima]\nhost=prima.example\n\n'; cat "$work/servizi-ricetta"; printf '\n[dopo]\nhost=dopo.example\n'; } > "$service"
sed 's/192\.168\.1\.10\b/192.168.1.11/' "$work/passo4.sh" > "$work/passo4-spostato.sh"
run_on_office "$work/passo4-spostato.sh" "$work/clone" "$work/home"
if [ "$(grep -c '^\[studio\]' "$service")" != 1 ] || [ "$(grep -A1 '^\[studio\]' "$service" | tail -n 1)" != host=192.168.1.11 ] ||
   ! grep -qx 'host=prima.example' "$service" || ! grep -qx 'host=dopo.example' "$service"; then
    echo "Il passo 4 con il nuovo indirizzo ha lasciato:"; cat "$service"; exit 1
fi
cp -p "$work/servizi-ricetta" "$service"

# Steps 5 and 6, typed at the prompt of a computer whose group studio has another number,
# or whose number 3000 another group has: each stops at the group with a failure status
# and says so; nothing of the computer (its folders, /etc/exports, /etc/fstab, what is
# mounted, the groups and their members) nor the user's home has changed.
for step in 5 6; do
    for group in "studio 1234" "contabili 3000"; do
        other="$work/altro-$step-${group%% *}"
        mkdir -p "$other/radice/etc" "$other/home"
        echo "$group" > "$other/radice/gruppi"
        echo "umask 022" > "$other/home/.profile"
        before=$(state "$other")
        run_on_office "$work/passo$step.sh" "$other/cartella" "$other/home" "$other/esito" > "$other/detto" 2>&1
        read -r status _ < "$other/esito"
        if [ "$status" = 0 ] || ! grep -q "already exists" "$other/detto" \
           || ! grep -q "^Step $step stopped at the failure above" "$other/detto" || [ "$(state "$other")" != "$before" ]; then
            echo "Il passo $step su un computer con il gruppo «$group» (stato $status):"; cat "$other/detto"
            diff <(echo "$before") <(state "$other"); exit 1
        fi
    done
done
