#!/usr/bin/env bash
# Lays out a per-user program folder from the program folder of a build: the program's own
# files (templates, NOTA.CFG, Loading.gif, the XBRL viewer, ditt000.db), the taxonomy and
# link files, a local-mode archives folder and a local-mode Ferlano.CFG.
#
#   bash scripts/layout.sh <build>/share/ferlano <program folder>
#
# What the folder lacks is copied, whatever version laid it out before. A program file is
# brought up to date only when the folder still holds the copy this script put there
# (its checksum is kept in .distribuiti); a file the user changed, and any file of a folder
# laid out before the checksums were kept, stays as it is, and is named once. The taxonomy and link files
# (rewritten by the release update and the saves of the links), the archives and
# Ferlano.CFG are the user's once they exist.
set -euo pipefail
share=$(cd "$1" && pwd)
home="$2"
archives="$home/archivi"
documents="$home/documenti"
mkdir -p "$home" "$archives" "$documents"

manifest="$home/.distribuiti"
declare -A laid=() kept=()
if [ -f "$manifest" ]; then
    while read -r sum name; do
        if [ "$sum" = "-" ]; then kept["$name"]=1; else laid["$name"]="$sum"; fi
    done < "$manifest"
fi
told=()

# One file of the program folder: $1 its path under the share folder.
place() {
    local name="$1" src="$share/$1" dst="$home/$1" tmp
    local sum
    sum=$(sha256sum "$src" | cut -d' ' -f1)
    if [ -e "$dst" ]; then
        local now
        now=$(sha256sum "$dst" | cut -d' ' -f1)
        if [ "$now" = "$sum" ]; then laid["$name"]="$sum"; unset 'kept[$name]'; return; fi
        if [ "${laid[$name]:-}" != "$now" ]; then
            [ -n "${kept[$name]:-}" ] || told+=("$name")
            kept["$name"]=1
            unset 'laid[$name]'
            return
        fi
    fi
    mkdir -p "$(dirname "$dst")"
    tmp="$dst.nuovo.$$"
    cp -p "$src" "$tmp"
    mv -f "$tmp" "$dst"
    laid["$name"]="$sum"
    unset 'kept[$name]'
}

while IFS= read -r -d '' f; do
    name="${f#"$share"/}"
    case "$name" in
        sample/*|comune.db) ;; # archives, laid out below
        tasson.agg|pdctas.def|pdctas.sav) [ -e "$home/$name" ] || cp -p "$f" "$home/$name" ;;
        *) place "$name" ;;
    esac
done < <(find "$share" -type f -print0 | sort -z)

tmp="$manifest.nuovo.$$"
{
    for name in "${!laid[@]}"; do printf '%s %s\n' "${laid[$name]}" "$name"; done
    for name in "${!kept[@]}"; do printf -- '- %s\n' "$name"; done
} | sort -k2 > "$tmp"
mv -f "$tmp" "$manifest"
if [ ${#told[@]} -gt 0 ]; then
    echo "File del programma modificati o di una versione precedente, lasciati come sono: ${told[*]}"
    echo "(per avere la versione nuova di un file, cancellarlo: sarà copiato alla prossima partenza)"
fi
rm -f "$home/Ferlano.CFG.new"

if [ ! -e "$archives/comune.db" ]; then
    if ls "$share"/sample/comune.db >/dev/null 2>&1; then
        cp "$share"/sample/*.db "$archives/"
        echo "Archivi di esempio copiati in $archives"
    else
        cp "$share/comune.db" "$archives/comune.db"
        echo "Archivio comune vuoto copiato in $archives"
    fi
fi
# The marker file that tells a local archives folder.
[ -e "$archives/ANADIT" ] || : > "$archives/ANADIT"

if [ ! -e "$home/Ferlano.CFG" ]; then
    # Local mode, the archives and documents folders above, the login of this user; no
    # server archives path, so that a service chosen later names the database by its dbname.
    tmp="$home/Ferlano.CFG.new"
    printf '%s\n' "0" "$archives" "" "$documents" "Studio" "Milano" "$(id -un | cut -c1-10)" "" "" > "$tmp"
    mv "$tmp" "$home/Ferlano.CFG"
    echo "Configurazione locale scritta in $home/Ferlano.CFG"
fi
