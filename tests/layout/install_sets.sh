#!/usr/bin/env bash
# What the run command and the test command install, and how they configure the build, on a
# machine that has none of the packages yet: scripts/run.sh and scripts/test.sh run with
# dpkg-query (nothing installed), apt-get, sudo and cmake standing in; these record what
# they are asked and install and build nothing. The run command installs what building and
# running the program needs and no PostgreSQL server or test library, and configures the
# build without the tests and benchmarks; the test command installs those too and
# configures them again. Where apt-get can say it (its package lists are there), what the
# run command's packages bring in on an empty machine holds no server and no test library.
#
#   install_sets.sh <source folder>
set -euo pipefail
src="$1"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail=0
bad() { echo "ERRORE: $*"; fail=1; }

bin="$work/bin"
mkdir -p "$bin"
log="$work/log"
cat > "$bin/dpkg-query" <<'EOF'
#!/bin/sh
exit 1
EOF
cat > "$bin/apt-get" <<EOF
#!/bin/sh
echo "apt-get \$*" >> "$log"
EOF
cat > "$bin/sudo" <<'EOF'
#!/bin/sh
exec "$@"
EOF
# The configure is recorded; the build stops the command there.
cat > "$bin/cmake" <<EOF
#!/bin/sh
echo "cmake \$*" >> "$log"
case " \$* " in *" --build "*) exit 3 ;; esac
EOF
chmod +x "$bin"/*

# Runs one command of scripts/ with the stand-ins; the words of what it asked, one a line.
asked() {
    : > "$log"
    FERLANO_BUILD_DIR="$work/build" FERLANO_HOME="$work/home" PATH="$bin:$PATH" \
        bash "$src/scripts/$1" >"$work/out" 2>&1 && { bad "$1 non si è fermato alla build"; cat "$work/out"; }
    grep -q . "$log" || { bad "$1 non ha chiesto nulla"; cat "$work/out"; }
}
installed() { sed -n 's/^apt-get install .*--no-install-recommends //p' "$log" | tr ' ' '\n' | grep .; }
configured() { grep '^cmake -S ' "$log" | tr ' ' '\n'; }
# Packages of the PostgreSQL server, of the test libraries and of the benchmarks.
not_for_running='^(postgresql|postgresql-[0-9]+|googletest|libgtest.*|libgmock.*|libbenchmark.*|google-mock)$'

asked run.sh
run=$(installed || true)
[ -n "$run" ] || bad "il comando di avvio non installa nulla"
for p in qt6-base-dev libqt6sql6-psql libqt6sql6-sqlite libpq-dev libreoffice-writer-nogui fonts-liberation cups-client; do
    grep -qx -- "$p" <<<"$run" || bad "il comando di avvio non installa $p"
done
extra=$(grep -E "$not_for_running" <<<"$run" || true)
[ -z "$extra" ] || bad "il comando di avvio installa "$extra
for option in -DFERLANO_BUILD_TESTS=OFF -DFERLANO_BUILD_BENCH=OFF; do
    configured | grep -qx -- "$option" || bad "il comando di avvio configura la build senza $option"
done
grep -q '^cmake --build .* --target ferlano_program$' "$log" || bad "il comando di avvio non costruisce solo il programma"

asked test.sh
tested=$(installed || true)
for p in libgtest-dev libgmock-dev libbenchmark-dev postgresql postgresql-client libxml2-utils poppler-utils; do
    grep -qx -- "$p" <<<"$tested" || bad "il comando delle prove non installa $p"
done
for p in $run; do
    grep -qx -- "$p" <<<"$tested" || bad "il comando delle prove non installa $p, che il programma richiede"
done
for option in -DFERLANO_BUILD_TESTS=ON -DFERLANO_BUILD_BENCH=ON; do
    configured | grep -qx -- "$option" || bad "il comando delle prove configura la build senza $option"
done

# What the run command's packages bring in on a machine with nothing installed.
: > "$work/status"
if [ -n "$run" ] && command -v apt-get >/dev/null &&
   apt-get -s -o Dir::State::status="$work/status" -o Debug::NoLocking=1 install --no-install-recommends \
       $run > "$work/simulated" 2>&1; then
    brought=$(sed -n 's/^Inst \([^ ]*\) .*/\1/p' "$work/simulated")
    grep -qx libqt6sql6-psql <<<"$brought" || bad "la simulazione di apt-get non installa il programma"
    extra=$(grep -E "$not_for_running" <<<"$brought" || true)
    [ -z "$extra" ] || bad "i pacchetti del comando di avvio portano con sé "$extra
else
    echo "apt-get non sa dire che cosa portano i pacchetti (liste dei pacchetti mancanti): non verificato"
fi

exit $fail
