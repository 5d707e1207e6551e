#!/bin/bash
# Builds the Debian package fragmetto_VERSION_ARCH.deb into the repository's root folder:
#
#   bash tools/package.sh
#
# from the build of the preset "release" (build/release: Debian's build flags with all hardening,
# installed under /usr, no tests), configured and built here in full, so that it works from a fresh
# clone. Install the package with `sudo apt-get install ./fragmetto_*.deb`.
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
package=$(find "$output" -maxdepth 1 -name 'fragmetto_*.deb' -print -quit)
[[ -n $package ]] || { echo "cpack made no package" >&2; exit 1; }
mv -f "$package" "$root/"
echo "$root/$(basename "$package")"
