#!/bin/bash
# Installs what Fragmetto needs, builds it with the preset "dev" (into build/dev) and starts it.
# Arguments go to the program.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/install-packages.sh
cmake --preset dev
cmake --build --preset dev --target fragmetto
exec build/dev/app/fragmetto "$@"
