#!/usr/bin/env bash
# The program folder the run command lays out: every file the program opens by name is made
# by the run command's build target and copied into an empty folder; a folder laid out
# before gets what it lacks and keeps what the user changed.
#
#   program_folder.sh <source folder> <build folder>
set -euo pipefail
src="$1"
build="$2"
share="$build/share/ferlano"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail=0
bad() { echo "ERRORE: $*"; fail=1; }

# What the program opens by name in its folder.
files=(
    NOTA.CFG Loading.gif ditt000.db
    tasson.agg pdctas.def
    ic_xbrl/ic_xbrl ic_xbrl/visualizzaXML.html
    BILANCEE.dotx BILACOMP.dotx NOTAINTE.dotx SOLONOTA.dotx BILANORD.dotx
)
for code in 0200 0300 0600 0602 0800 0900 1400 1408 1509 1512 1600 1900; do files+=("pros$code.dotx"); done

# 1. The run command builds only its target: each file the build makes is reached from it.
if [ -f "$build/build.ninja" ]; then
    graph=$(ninja -C "$build" -t graph ferlano_program)
    for f in "${files[@]}" sample/comune.db sample/ditt001.db sample/ditt002.db; do
        if ninja -C "$build" -t query "share/ferlano/$f" 2>/dev/null | grep -q '^  input:'; then
            grep -qF "label=\"share/ferlano/$f\"" <<<"$graph" || bad "$f non è costruito dal comando di avvio (ferlano_program)"
        fi
    done
fi

# 2. An empty folder laid out as the run command does.
home="$work/nuova"
bash "$src/scripts/layout.sh" "$share" "$home" >/dev/null
for f in "${files[@]}" Ferlano.CFG archivi/comune.db archivi/ditt001.db archivi/ditt002.db archivi/ANADIT; do
    [ -s "$home/$f" ] || [ "$f" = archivi/ANADIT -a -e "$home/$f" ] || bad "$f manca nella cartella del programma"
done
[ -x "$home/ic_xbrl/ic_xbrl" ] || bad "ic_xbrl/ic_xbrl non è eseguibile"
[ "$(sed -n 1p "$home/Ferlano.CFG")" = 0 ] || bad "Ferlano.CFG non è in modalità locale"

# 3. A folder of an earlier version (no checksums kept): it gets what it lacks, keeps the rest.
old="$work/vecchia"
cp -R "$home" "$old"
rm "$old/.distribuiti" "$old/BILANCEE.dotx" "$old/pros0200.dotx"
echo personalizzato >> "$old/NOTA.CFG"
echo "mio" > "$old/archivi/nota-mia.txt"
out=$(bash "$src/scripts/layout.sh" "$share" "$old")
cmp -s "$share/BILANCEE.dotx" "$old/BILANCEE.dotx" || bad "BILANCEE.dotx non ricopiato"
cmp -s "$share/pros0200.dotx" "$old/pros0200.dotx" || bad "pros0200.dotx non ricopiato"
tail -n 1 "$old/NOTA.CFG" | grep -qx personalizzato || bad "NOTA.CFG dell'utente sostituito"
grep -q "NOTA.CFG" <<<"$out" || bad "il file lasciato non è nominato"
out=$(bash "$src/scripts/layout.sh" "$share" "$old")
grep -q "NOTA.CFG" <<<"$out" && bad "il file lasciato è nominato a ogni partenza"
[ -f "$old/archivi/nota-mia.txt" ] || bad "un file dell'utente è sparito"

# 4. A newer build: files still as laid out are brought up to date, a changed one stays.
share2="$work/share2"
cp -R "$share" "$share2"
printf 'nuova versione\n' >> "$share2/Loading.gif"
printf 'nuova versione\n' >> "$share2/pros0300.dotx"
echo "modello mio" > "$home/pros0300.dotx"
bash "$src/scripts/layout.sh" "$share2" "$home" >/dev/null
cmp -s "$share2/Loading.gif" "$home/Loading.gif" || bad "Loading.gif non aggiornato"
grep -qx "modello mio" "$home/pros0300.dotx" || bad "il modello cambiato dall'utente è stato sostituito"

# 5. The run command lays the folder out where the README says: under XDG_DATA_HOME when it
# is set, else under ~/.local/share. The installer, the build and the program stand in: the
# packages are there, the build is the one given, the program says which folder it got.
readme_folder=$(tr '\n' ' ' < "$src/README.md" | sed -n 's/.*lays out a per-user program folder (`\([^`]*\)`.*/\1/p')
[ -n "$readme_folder" ] || bad "il README non nomina la cartella del programma"
started="$work/avvio"
mkdir -p "$started/bin" "$started/build/share" "$started/build/bin"
ln -s "$share" "$started/build/share/ferlano"
printf '#!/bin/sh\nprintf "install ok installed"\n' > "$started/bin/dpkg-query"
printf '#!/bin/sh\nexit 0\n' > "$started/bin/cmake"
printf '#!/bin/sh\necho "$FERLANO_HOME"\n' > "$started/build/bin/ferlano"
chmod +x "$started/bin/dpkg-query" "$started/bin/cmake" "$started/build/bin/ferlano"
for data_home in "" "$work/dati"; do
    user_home="$work/utente"
    where=$(env -u FERLANO_HOME -u XDG_DATA_HOME HOME="$user_home" ${data_home:+XDG_DATA_HOME="$data_home"} \
                FERLANO_BUILD_DIR="$started/build" PATH="$started/bin:$PATH" bash "$src/scripts/run.sh" | tail -n 1)
    said=$(env -u XDG_DATA_HOME HOME="$user_home" ${data_home:+XDG_DATA_HOME="$data_home"} \
               bash -c "printf '%s' $readme_folder")
    [ -s "$where/Ferlano.CFG" ] || bad "il comando di avvio non ha disposto $where (XDG_DATA_HOME=$data_home)"
    [ "$where" = "$said" ] || bad "il comando di avvio dispone $where, il README dice $said (XDG_DATA_HOME=$data_home)"
done

exit $fail
