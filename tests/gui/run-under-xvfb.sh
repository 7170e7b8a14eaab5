#!/usr/bin/env bash
# Runs a Windows GUI test program under Wine on a private X server.
#   run-under-xvfb.sh [PREFIX_DIR] PROGRAM.exe [ARGS...]
# 24-bit colour, so window pixels compare exactly. The program gets a Wine
# virtual desktop of its own (set for its file name in the prefix's
# registry): a Wine session already running in the prefix without a display,
# as other tests leave, would otherwise own the desktop and the windows would
# draw nowhere. Without PREFIX_DIR the prefix is $WINEPREFIX or Wine's own.
set -euo pipefail
export WINEDEBUG=${WINEDEBUG:--all}
# No crash debugger: a crashing program ends the run instead of hanging it.
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=};winedbg.exe=d"
if [ $# -gt 0 ] && ! [[ "${1,,}" == *.exe ]]; then
  export WINEPREFIX=$1
  mkdir -p "$(dirname "$WINEPREFIX")"
  shift
fi
[ $# -gt 0 ] || { echo "usage: $0 [PREFIX_DIR] PROGRAM.exe [ARGS...]" >&2; exit 2; }
name=$(basename "${1//\\//}")
exec xvfb-run -a -s "-screen 0 1600x1200x24 -nolisten tcp" bash -c '
  name=$1
  shift
  wine reg add "HKCU\\Software\\Wine\\AppDefaults\\$name\\Explorer" /v Desktop /d "$name" /f >/dev/null 2>&1
  wine reg add "HKCU\\Software\\Wine\\Explorer\\Desktops" /v "$name" /d 1600x1200 /f >/dev/null 2>&1
  exec wine "$@"' run "$name" "$@"
