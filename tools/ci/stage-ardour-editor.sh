#!/usr/bin/env bash
# Ardour 7's GUI on a private X server opens the Linux module's editor, then
# the VST3 bundle's view; the screenshots stay in build/host-editor and
# build/host-editor-vst3 (tests/hosts/ardour-editor.sh).
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
status=0
bash "$root/tests/hosts/ardour-editor.sh" "$root/build/linux/vantrel.so" \
  "$root/build/linux/resources/panel" "$root/build/host-editor" || status=1
bash "$root/tests/hosts/ardour-editor.sh" "$root/build/linux/bundles/Vantrel.vst3" \
  "$root/build/linux/resources/panel" "$root/build/host-editor-vst3" || status=1
exit $status
