#!/usr/bin/env bash
# Installs the Debian packages the register needs to build, run and test, when any is missing.
set -euo pipefail
# The charts: qt6-charts-dev, whose CMake files need Qt OpenGL's (libqt6opengl6-dev).
packages=(build-essential cmake clang-format qt6-base-dev libqt6sql6-sqlite libsqlite3-dev pkg-config libicu-dev libgl-dev
          fonts-noto-core fonts-dejavu-core qt6-translations-l10n libxlsxwriter-dev
          poppler-utils unzip mdbtools-dev mdbtools
          libqt6sql6-psql libpq-dev postgresql liborcus-dev libfreexl-dev libzip-dev zip
          libspreadsheet-writeexcel-perl qt6-charts-dev libqt6opengl6-dev "$@")
missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
echo "Installing: ${missing[*]}"
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
