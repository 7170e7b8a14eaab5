#!/usr/bin/env bash
# Installs what is missing, builds every target (Linux module, both Windows
# DLLs, command line, tests, benchmarks) and runs every test, the Windows ones
# under Wine. Exit status is non-zero when anything fails.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
bash tools/setup.sh

export WINEDEBUG=-all
export WINEPREFIX=${WINEPREFIX:-$root/build/wineprefix}
# No Mono or Gecko install prompt on a fresh prefix, with or without a display.
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=}

jobs=$(nproc)
for preset in win32 win64 linux; do
  echo "== build $preset"
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$jobs"
done

# Create the Wine prefix once, before parallel tests would all race to do it.
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  echo "== wine prefix $WINEPREFIX"
  mkdir -p "$(dirname "$WINEPREFIX")"
  timeout 300 wine wineboot --init >/dev/null 2>&1 || { echo "wine prefix set-up failed"; exit 1; }
  wineserver -w
fi

status=0
for preset in linux win32 win64; do
  echo "== test $preset"
  ctest --preset "$preset" -j "$jobs" || status=1
done

# Further stages (real hosts, sanitizers, fuzzers...) each own a script here.
for stage in tools/ci/stage-*.sh; do
  [ -e "$stage" ] || continue
  echo "== $(basename "$stage" .sh)"
  bash "$stage" || status=1
done
exit $status
