#!/usr/bin/env bash
# Starts Ferlano on this machine: installs what is missing, builds what the program needs
# (not the tests and benchmarks: scripts/test.sh builds those), and on the first run
# lays out a per-user program folder with a local-mode archives folder (the sample
# databases when the build made them, else the empty common database) and a local-mode
# Ferlano.CFG. Existing archives and an existing Ferlano.CFG are never replaced.
#
#   bash scripts/run.sh
#
# FERLANO_HOME chooses the program folder (default ~/.local/share/Ferlano),
# FERLANO_BUILD_DIR the build folder (default build/).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=$(bash "$top/scripts/build.sh" ferlano_program | tail -n 1)

share="$build/share/ferlano"
home="${FERLANO_HOME:-${XDG_DATA_HOME:-$HOME/.local/share}/Ferlano}"
archives="$home/archivi"
documents="$home/documenti"
mkdir -p "$home" "$archives" "$documents"

# The program's own files (templates, NOTA.CFG, Loading.gif, the XBRL viewer, ...) are
# brought up to date at every start; the user's files stay as they are. The taxonomy files
# are the program's at the first start only: the release update and the saves of the links
# rewrite them in the program folder.
for f in "$share"/*; do
    case "$(basename "$f")" in
        sample|comune.db) ;; # archives, laid out below
        tasson.agg|pdctas.def|pdctas.sav) [ -e "$home/$(basename "$f")" ] || cp "$f" "$home/" ;;
        *) cp -R "$f" "$home/" ;;
    esac
done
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
    # Local mode, the archives and documents folders above, the login of this user.
    tmp="$home/Ferlano.CFG.new"
    printf '%s\n' "0" "$archives" "/ferlano/" "$documents" "Studio" "Milano" "$(id -un | cut -c1-10)" "" "" > "$tmp"
    mv "$tmp" "$home/Ferlano.CFG"
    echo "Configurazione locale scritta in $home/Ferlano.CFG"
fi

export FERLANO_HOME="$home"
exec "$build/bin/ferlano" "$@"
