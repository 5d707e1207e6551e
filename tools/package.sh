#!/bin/bash
# Builds the Debian package fragmetto_VERSION_ARCH.deb into the repository's root folder:
#
#   bash tools/package.sh [BUILD_FOLDER]
#
# A new build folder (default build-package/) is configured as a release build without tests; an
# existing one is built as it is configured. Install it with `sudo apt install ./fragmetto_*.deb`.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

tools/install-packages.sh --package

build=${1:-build-package}
if [[ ! -f $build/CMakeCache.txt ]]; then
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DFRAGMETTO_BUILD_TESTS=OFF -DFRAGMETTO_BUILD_BENCH=OFF
fi
cmake --build "$build" --target fragmetto desktop_data
output=$(mktemp -d)
trap 'rm -rf "$output"' EXIT
(cd "$build" && cpack -G DEB -B "$output" >/dev/null 2>&1) || (cd "$build" && cpack -G DEB -B "$output")
package=$(find "$output" -maxdepth 1 -name 'fragmetto_*.deb' -print -quit)
[[ -n $package ]] || { echo "cpack made no package" >&2; exit 1; }
mv -f "$package" "$root/"
echo "$root/$(basename "$package")"
