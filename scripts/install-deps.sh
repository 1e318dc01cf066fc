#!/usr/bin/env bash
# Installs every Debian package that the build, the tests and the program need.
# Idempotent: when everything is already there it only checks and returns.
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build pkg-config
  qt6-base-dev qt6-base-dev-tools qt6-qpa-plugins qt6-translations-l10n
  libqt6sql6-sqlite libqt6sql6-psql
  qtkeychain-qt6-dev libx11-dev
  libzip-dev libpugixml-dev libexpat1-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  postgresql postgresql-client libpq-dev
  sqlite3 libsqlite3-dev
  libxml2-utils
  fonts-liberation libreoffice-writer-nogui poppler-utils
  cups-client
  dbus-daemon dbus-bin
  iproute2
)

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
