#!/bin/bash
# Installs, through apt-get, the Debian packages that are missing: those that building Fragmetto
# with the preset "dev" (tests included) and running it need, with --package also those that
# building its Debian package needs, and with --tests those and what its tests and checks need.
#
#   tools/install-packages.sh [--package | --tests]
set -euo pipefail

packages=(
  cmake ninja-build g++ libssl-dev zlib1g-dev gettext
  qt6-base-dev qt6-svg-dev qt6-translations-l10n qt6-wayland
  qt6-l10n-tools qt6-tools-dev
  fonts-liberation fonts-dejavu-core
  libgtest-dev googletest
)
if [[ ${1:-} == --package || ${1:-} == --tests ]]; then
  # dpkg-buildflags gives the build flags, dpkg-parsechangelog the date of the release and
  # dpkg-shlibdeps the package's dependencies; CPack reads binaries with file.
  packages+=(dpkg-dev file)
fi
if [[ ${1:-} == --tests ]]; then
  packages+=(
    xvfb xauth xdotool python3-xlib
    dbus-daemon at-spi2-core python3-pyatspi python3-gi gir1.2-atspi-2.0
    shared-mime-info xdg-utils libfile-mimeinfo-perl desktop-file-utils libglib2.0-bin
    appstream man-db openbox x11-utils
    sway grim
    xfsprogs dosfstools fusefat
    locales libc-l10n lintian
    clang-14 libclang-rt-14-dev clang-format-14 clang-tidy-14
    par2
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
