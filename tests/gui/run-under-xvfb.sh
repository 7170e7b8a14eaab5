#!/usr/bin/env bash
# Runs a Windows GUI test under Wine on a private X server, in a Wine virtual
# desktop of its own: a Wine session already running in the same prefix
# without a display (other tests) would otherwise own the desktop, and the
# windows would draw nowhere. 24-bit colour, so window pixels compare exactly.
#   run-under-xvfb.sh PROGRAM.exe [ARGS...]
# The program writes its exit status to the file given as --result=, since
# the desktop's explorer does not pass it on.
set -euo pipefail
export WINEDEBUG=${WINEDEBUG:--all}
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=}
program=$1
shift
result=$(mktemp)
rm -f "$result"
trap 'rm -f "$result"' EXIT
xvfb-run -a -s "-screen 0 1600x1200x24 -nolisten tcp" \
  wine explorer "/desktop=vantrel-gui-$$,1600x1200" "$program" "$@" "--result=Z:$result" || true
if [ ! -s "$result" ]; then
  echo "the test program ended without a result" >&2
  exit 1
fi
# Written in text mode: the line may end in CR LF.
exit "$(tr -dc 0-9 < "$result")"
