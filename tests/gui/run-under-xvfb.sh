#!/usr/bin/env bash
# Runs a Windows GUI test under Wine on a private X server. 24-bit colour, so
# the window's pixels compare exactly; a Wine prefix of its own, whose desktop
# starts on this display (a shared prefix's may have started on none).
#   run-under-xvfb.sh PREFIX_DIR PROGRAM.exe [ARGS...]
set -euo pipefail
export WINEPREFIX=$1
shift
export WINEDEBUG=${WINEDEBUG:--all}
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=}
mkdir -p "$(dirname "$WINEPREFIX")"
exec xvfb-run -a -s "-screen 0 1600x1200x24 -nolisten tcp" bash -c '
  status=0
  wine "$@" || status=$?
  # Let Wine end while its display still exists.
  wineserver -w
  exit $status' run "$@"
