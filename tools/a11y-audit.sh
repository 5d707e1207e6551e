#!/bin/bash
# Prints the accessible tree of every window of Fragmetto and the controls without a name or a
# way to be worked through the accessibility bus. Usage: tools/a11y-audit.sh [PROGRAM]
# (default: build/dev/app/fragmetto). Needs the packages of the e2e test (see tests/e2e/session.sh).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
program=$(realpath "${1:-$root/build/dev/app/fragmetto}")
exec "$root/tests/e2e/session.sh" /usr/bin/python3 "$root/tools/a11y_audit.py" "$program"
