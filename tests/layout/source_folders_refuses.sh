#!/usr/bin/env bash
# The layering check refuses a tree that breaks the order of the layers: copies of the
# source tree, each with one crafted fault, are refused with the reason; the copy left as
# it is passes.
#
# $1: the source tree.
set -euo pipefail
top="$1"
check="$(dirname "$0")/source_folders.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

fails=0
# $1: what the case is; $2: the text the refusal must hold ("" for a tree that passes);
# $3: the change made to the copy, run in its src folder.
case_of() {
    local what="$1" expected="$2" change="$3" tree="$work/tree" out rc
    rm -rf "$tree"
    mkdir -p "$tree"
    cp -r "$top/src" "$tree/src"
    (cd "$tree/src" && eval "$change")
    rc=0
    out=$(bash "$check" "$tree" 2>&1) || rc=$?
    if [ -z "$expected" ]; then
        if [ "$rc" -ne 0 ]; then
            echo "FALLITO: $what: rifiutato ($out)"
            fails=1
        else
            echo "ok: $what"
        fi
    elif [ "$rc" -eq 0 ]; then
        echo "FALLITO: $what: non rifiutato"
        fails=1
    elif ! grep -qF -- "$expected" <<< "$out"; then
        echo "FALLITO: $what: rifiutato senza \"$expected\": $out"
        fails=1
    else
        echo "ok: $what"
    fi
}

# Adds a library to the DEPS of a ferlano_module call.
add_dep() { sed -i "s/^\(ferlano_module($1 .*DEPS \)/\1$2 /" CMakeLists.txt; }

case_of "l'albero com'è" "" ":"
case_of "chart costruita su documents" \
    "fer_chart (src/chart, chart) è costruita su fer_documents (src/documents, sottosistemi)" \
    "add_dep fer_chart fer_documents"
case_of "chart costruita su shell" "fer_chart (src/chart, chart) è costruita su fer_shell (src/shell, shell)" \
    "add_dep fer_chart fer_shell"
case_of "shell costruita su balance" "fer_shell (src/shell, shell) è costruita su fer_balance (src/balance, sottosistemi)" \
    "add_dep fer_shell fer_balance"
case_of "common costruita su chart" "fer_common (src/common, common) è costruita su fer_chart (src/chart, chart)" \
    "add_dep fer_common fer_chart"
case_of "platform costruita su common" "fer_doc (src/platform/doc, platform) è costruita su fer_common (src/common, common)" \
    "add_dep fer_doc fer_common"
case_of "chart include un'intestazione di documents" \
    "src/chart/spPCEE.cpp include documents/frmBoll.h: src/documents non è di fer_chart" \
    "sed -i '1a #include \"documents/frmBoll.h\"' chart/spPCEE.cpp"
case_of "shell include un'intestazione di notes_docs" \
    "src/shell/frmPrin.cpp include notes_docs/spGenePros.h: src/notes_docs non è di fer_shell" \
    "sed -i '1a #include \"notes_docs/spGenePros.h\"' shell/frmPrin.cpp"
exit "$fails"
