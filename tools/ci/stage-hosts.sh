#!/usr/bin/env bash
# Real third-party hosts on the binaries the presets just built: Ardour 7
# loads the Linux module, LMMS 1.2 the 32-bit DLL under Wine, and each render
# must match the command line's. Work files stay in build/host-runs.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
export LMMS_WINEPREFIX=${LMMS_WINEPREFIX:-$root/build/lmms-wineprefix}
exec bash "$root/tests/hosts/run-hosts.sh" \
  "$root/build/linux/vantrel.so" "$root/build/win32/Vantrel.dll" "$root/build/linux/vantrel" \
  "$root/build/host-runs"
