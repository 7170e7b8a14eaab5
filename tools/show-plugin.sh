#!/usr/bin/env bash
# Builds the Linux module and shows what a host sees when it loads it: the
# record, the 25 parameters with names, labels and values, and the programs.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
bash tools/setup.sh
cmake --preset linux >/dev/null
cmake --build --preset linux --target vantrel_probe >/dev/null
exec build/linux/tests/host/vantrel_probe build/linux/vantrel.so
