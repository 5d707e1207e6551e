#!/bin/bash
# Installs, through apt-get, the Debian packages that are missing: those that building and running
# Fragmetto needs, and with --tests also those its tests need.
#
#   tools/install-packages.sh [--tests]
set -euo pipefail

packages=(
  cmake ninja-build g++ libssl-dev zlib1g-dev
  qt6-base-dev qt6-svg-dev qt6-translations-l10n
  fonts-liberation fonts-dejavu-core
)
if [[ ${1:-} == --tests ]]; then
  packages+=(
    libgtest-dev googletest
    xvfb xauth xdotool python3-xlib
    dbus-daemon at-spi2-core python3-pyatspi python3-gi gir1.2-atspi-2.0
    shared-mime-info xdg-utils libfile-mimeinfo-perl desktop-file-utils libglib2.0-bin
    xfsprogs
  )
fi

missing=()
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' || missing+=("$package")
done
((${#missing[@]})) || exit 0

sudo=()
((EUID == 0)) || sudo=(sudo)
export DEBIAN_FRONTEND=noninteractive
echo "Installing: ${missing[*]}"
"${sudo[@]}" apt-get install -y --no-install-recommends "${missing[@]}" ||
  { "${sudo[@]}" apt-get update && "${sudo[@]}" apt-get install -y --no-install-recommends "${missing[@]}"; }
