#!/usr/bin/env bash
# The source folders show the layering the build has. Each library of src/CMakeLists.txt
# (ferlano_module: its folders, the libraries it is built on) is built only on libraries of
# its own layer or of one below, in the order types, platform, common, chart, shell, the
# subsystems (balance, notes_*, documents, xbrl, reclass...), app; and the sources of its
# folders include only headers of its own folders and of the folders of the libraries it
# is built on, directly or through others.
#
# $1: the source tree.
set -euo pipefail
src="$1/src"

# "<target> <folder>... DEPS <library>..." for each ferlano_module call, one a line.
modules=$(awk '
    /ferlano_module\(/ { on = 1; text = "" }
    on { text = text " " $0 }
    on && /\)/ {
        on = 0
        sub(/.*ferlano_module\(/, "", text); sub(/\).*/, "", text)
        gsub(/[ \t]+/, " ", text); sub(/^ /, "", text)
        sub(/ DIRS /, " ", text)
        print text
    }' "$src/CMakeLists.txt")
[ -n "$modules" ] || { echo "Nessuna libreria ferlano_module in $src/CMakeLists.txt"; exit 1; }

declare -A folders deps
while read -r target rest; do
    folders[$target]="${rest%% DEPS *}"
    deps[$target]=$(for d in ${rest#* DEPS }; do case "$d" in fer_*) printf '%s ' "$d";; esac; done)
done <<< "$modules"

layer() {
    case "${1%%/*}" in
        types) echo 0 ;;
        platform) echo 1 ;;
        common) echo 2 ;;
        chart) echo 3 ;;
        shell) echo 4 ;;
        app) echo 6 ;;
        *) echo 5 ;;
    esac
}
layer_name() {
    local names=(types platform common chart shell sottosistemi app)
    echo "${names[$1]}"
}

# The libraries a library is built on, directly or through others.
below() {
    local seen=" $1 " todo="${deps[$1]}" d
    while [ -n "${todo// /}" ]; do
        set -- $todo
        d=$1; shift; todo="$*"
        case "$seen" in *" $d "*) continue ;; esac
        seen="$seen$d "
        todo="$todo ${deps[$d]:-}"
    done
    echo "$seen"
}

bad=0
for target in "${!folders[@]}"; do
    mine=$(layer "${folders[$target]%% *}")
    for d in ${deps[$target]}; do
        [ -n "${folders[$d]:-}" ] || continue
        theirs=$(layer "${folders[$d]%% *}")
        if [ "$theirs" -gt "$mine" ]; then
            echo "$target (src/${folders[$target]%% *}, $(layer_name "$mine")) è costruita su $d" \
                 "(src/${folders[$d]%% *}, $(layer_name "$theirs")), di uno strato superiore"
            bad=1
        fi
    done
    allowed=" "
    for lib in $(below "$target"); do
        for f in ${folders[$lib]:-}; do allowed="$allowed$f "; done
    done
    for f in ${folders[$target]}; do
        [ -d "$src/$f" ] || continue
        while IFS=: read -r file _ header; do
            header=${header#*\"}; header=${header%%\"*}
            dir=${header%/*}
            [ "$dir" != "$header" ] && [ -d "$src/$dir" ] || continue
            case "$allowed" in *" $dir "*) continue ;; esac
            echo "${file#"$1/"} include $header: src/$dir non è di $target né delle librerie su cui è costruita"
            bad=1
        done < <(grep -Hn '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' "$src/$f"/*.h "$src/$f"/*.cpp 2>/dev/null || true)
    done
done
exit "$bad"
