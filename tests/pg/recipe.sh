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

# Steps 5 and 6 again: every folder, file, link and group of the office's computer and the
# user's home as they were (apt-get only notes what it is asked).
for step in 5 6; do
    readme_block "$work/readme.sh" "$step" > "$work/passo$step.sh"
    grep -q 'groupadd --gid 3000 studio' "$work/passo$step.sh" \
        || { echo "Il passo $step della ricetta del README non crea più il gruppo studio"; exit 1; }
done
state() (
    cd "$work"
    find radice home -path radice/apt-get -prune -o -printf '%p %y %m %g %l\n' | LC_ALL=C sort
    find radice home -path radice/apt-get -prune -o -type f -print0 | LC_ALL=C sort -z | xargs -0 md5sum
)
before=$(state)
cat "$work/passo5.sh" "$work/passo6.sh" > "$work/passi-5-6.sh"
run_on_office "$work/passi-5-6.sh" "$work/clone" "$work/home"
[ "$(state)" = "$before" ] || { echo "I passi 5 e 6 eseguiti di nuovo hanno cambiato:"; diff <(echo "$before") <(state); exit 1; }

# Step 6 on a computer whose group studio has the number 3001: groupadd refuses it, and the
# block stops there.
mkdir -p "$work/altro/radice"
echo "studio 3001" > "$work/altro/radice/gruppi"
cp "$work/passo6.sh" "$work/altro/passo6.sh"
if run_on_office "$work/altro/passo6.sh" "$work/altro/cartella" "$work/altro/home" > "$work/altro/esito" 2>&1 ||
   ! grep -q "group 'studio' already exists" "$work/altro/esito" || [ -e "$work/altro/radice/membri" ]; then
    echo "Il passo 6 su un computer con il gruppo studio di un altro numero:"; cat "$work/altro/esito"; exit 1
fi
