#!/bin/bash
# Builds the Debian packages into the repository's root folder, from one build:
# fragmetto-cli_VERSION_ARCH.deb (the command line, no Qt) and fragmetto_VERSION_ARCH.deb (the
# window and its desktop files):
#
#   bash tools/package.sh
#
# from the build of the preset "release" (build/release: Debian's build flags with all hardening,
# installed under /usr, no tests), configured and built here in full, so that it works from a fresh
# clone. Install a package, as root or with sudo, with `apt-get install ./fragmetto-cli_*.deb`
# (or ./fragmetto_*.deb). The last lines name the packages written, one a line.
#
# Two runs on one commit give the same bytes, wherever the clone lies: the source folder is mapped
# to "." in the binaries, and the package's timestamps are SOURCE_DATE_EPOCH, by default the day of
# the changelog's latest entry (packaging/changelog), as dpkg-buildpackage sets it.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

tools/install-packages.sh --package

: "${SOURCE_DATE_EPOCH:=$(dpkg-parsechangelog -l packaging/changelog -STimestamp)}"
export SOURCE_DATE_EPOCH
# Installed files and folders get their usual modes whatever the caller's umask.
umask 022

cmake --preset release
cmake --build --preset release

output=$(mktemp -d)
trap 'rm -rf "$output"' EXIT
cpack --config build/release/CPackConfig.cmake -G DEB -B "$output"
packages=()
for name in fragmetto-cli fragmetto; do
  package=$(find "$output" -maxdepth 1 -name "${name}_*.deb" -print -quit)
  [[ -n $package ]] || { echo "cpack made no package $name" >&2; exit 1; }
  packages+=("$package")
done
for package in "${packages[@]}"; do
  mv -f "$package" "$root/"
  echo "$root/$(basename "$package")"
done
