#!/usr/bin/env bash
# Installs the Debian packages that are missing from one of two sets:
#   run   what building and running the program needs: the compiler and build tools, Qt,
#         the libraries it is built on (libsecret among them, which QtKeychain loads to
#         reach the desktop keyring's Secret Service: without it only KWallet is asked),
#         LibreOffice without its windows and the fonts of the documents, CUPS's lp; no
#         PostgreSQL server and no test library;
#   test  that, and what the tests and the benchmarks need: the PostgreSQL server that the
#         test run starts and its client, GoogleTest and GoogleMock, Google Benchmark,
#         xmllint, the PDF tools, the sqlite3 shell, a D-Bus session bus.
#
#   bash scripts/install-deps.sh [run|test]      (test when not given)
#   bash scripts/install-deps.sh --list run|test  (prints the set, one package a line)
#
# Idempotent: when everything is already there it only checks and returns.
set -euo pipefail

RUN_PACKAGES=(
  build-essential cmake ninja-build pkg-config
  qt6-base-dev qt6-base-dev-tools qt6-qpa-plugins qt6-translations-l10n
  libqt6sql6-sqlite libqt6sql6-psql
  qt6-base-private-dev qtkeychain-qt6-dev libsecret-1-0 libx11-dev
  libzip-dev libpugixml-dev libexpat1-dev
  libpq-dev libsqlite3-dev
  fonts-liberation libreoffice-writer-nogui
  cups-client
)
TEST_PACKAGES=(
  "${RUN_PACKAGES[@]}"
  libgtest-dev libgmock-dev libbenchmark-dev
  postgresql postgresql-client
  sqlite3
  libxml2-utils poppler-utils
  dbus-daemon dbus-bin
  iproute2
)

list=0
if [ "${1:-}" = --list ]; then list=1; shift; fi
case "${1:-test}" in
  run)  PACKAGES=("${RUN_PACKAGES[@]}") ;;
  test) PACKAGES=("${TEST_PACKAGES[@]}") ;;
  *) echo "uso: install-deps.sh [--list] [run|test]" >&2; exit 2 ;;
esac
if [ "$list" -eq 1 ]; then
  printf '%s\n' "${PACKAGES[@]}"
  exit 0
fi

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
echo "Installazione pacchetti mancanti: ${missing[*]}"
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
