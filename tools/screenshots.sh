#!/bin/bash
# Renders the real windows of Fragmetto under Xvfb, in a Polish session, into
# docs/screenshots/*.png (with --english: in an English session, into docs/screenshots/en), driving
# them through the accessibility bus, and prints where each control stands (window client
# coordinates; tab page and group box coordinates inside those).
#
#   tools/screenshots.sh [--english] [PROGRAM [FOLDER]]
#                                  (default: build/dev/tests/e2e/fragmetto-slow, docs/screenshots[/en])
#
# Needs the packages of the e2e test (see tests/e2e/session.sh): xvfb, dbus-daemon, dbus-bin,
# at-spi2-core, python3-pyatspi, python3-gi, gir1.2-atspi-2.0, python3-xlib. The run-progress
# picture splits a sparse 4 GiB file on /dev/shm: the run needs up to 4 GiB of free memory there.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
language=pl locale=pl_PL.UTF-8 pictures=$root/docs/screenshots
if [[ ${1:-} == --english ]]; then
  language=en locale=en_US.UTF-8 pictures=$root/docs/screenshots/en
  shift
fi
program=$(realpath "${1:-$root/build/dev/tests/e2e/fragmetto-slow}")
folder=$(realpath -m "${2:-$pictures}")
exec "$root/tests/e2e/session.sh" --screen 1024x768 --locale "$locale" /usr/bin/python3 "$root/tools/screenshots.py" \
  "$program" "$folder" "$language"
