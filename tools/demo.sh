#!/usr/bin/env bash
# The first thing to run: installs the build packages, builds the Linux module
# and the vantrel command line, and renders the demo into OUT-DIR
# (default ./vantrel-demo).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out=$(realpath -m "${1:-vantrel-demo}")
cd "$root"
bash tools/setup.sh --build-only
cmake --preset linux >/dev/null
cmake --build --preset linux --target vantrel vantrel_module >/dev/null
exec build/linux/vantrel demo "$out"
