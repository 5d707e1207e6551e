#!/bin/bash
# Runs clang-tidy with the checks of .clang-tidy on the program's own sources (the core,
# fragmetto-cli and the window), through the compile_commands.json of a build that has been built
# (the window's sources include files the build generates):
#
#   tools/tidy.sh [BUILD_FOLDER [FILE_REGEX]]      (default: build/dev, every .cpp of core/ cli/ app/)
#
# Every finding is an error (.clang-tidy: WarningsAsErrors), so the exit code is 0 only without
# one. JOBS sets how many files are checked at once (2 by default).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath "${1:-$root/build/dev}")
files=${2:-"^$root/(core|cli|app)/.*\.cpp\$"}
[[ -f $build/compile_commands.json ]] || { echo "$build has no compile_commands.json: configure and build it first" >&2; exit 2; }
command -v run-clang-tidy-14 >/dev/null || { echo "run-clang-tidy-14 is missing: tools/install-packages.sh --tests" >&2; exit 2; }
# (The builds give GCC options that clang does not know, such as -Wno-restrict.)
exec run-clang-tidy-14 -p "$build" -j "${JOBS:-2}" -quiet -extra-arg=-Wno-unknown-warning-option "$files"
