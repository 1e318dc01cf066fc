#!/usr/bin/env bash
# Runs the README's recipe for server mode (the shell blocks between its markers
# "ricetta-server: inizio" and "ricetta-server: fine"), as they stand, on a throwaway
# cluster set up as an office's new server is (office.sh), in the folder of a clone of the
# repository that nothing has been built in yet: its scripts/build.sh stands for the real
# one, which builds the targets it is given into build/ (after --run, as the program alone
# is built): it takes only targets this build has, and the clone's build/ is then this build
# (built already, by the test's own build). The office's computers are set up as office.sh
# says (their folders are those of $1/radice).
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
