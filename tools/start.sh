#!/bin/bash
# Installs what Fragmetto needs, builds it into build/ and starts it. Arguments go to the program.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/install-packages.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DFRAGMETTO_BUILD_TESTS=OFF
cmake --build build --target fragmetto
exec build/app/fragmetto "$@"
