#!/usr/bin/env bash
# check_exports.sh pe|elf TOOL MODULE NAME...
# Fails unless MODULE exports exactly NAME... (pe: TOOL is objdump; elf: nm).
# A PE module must also import no toolchain runtime DLL (lib*.dll).
set -euo pipefail
format=$1 tool=$2 module=$3
shift 3
expected=$(printf '%s\n' "$@" | sort)
if [ "$format" = pe ]; then
  dump=$("$tool" -p "$module")
  actual=$(awk '/^\[Ordinal\/Name Pointer\] Table/ {t = 1; next} t && NF == 0 {t = 0} t {print $NF}' <<<"$dump" | sort)
  imports=$(awk '/DLL Name:/ {print $3}' <<<"$dump")
  echo "imports: $(echo $imports)"
  if grep -qi '^lib' <<<"$imports"; then
    echo "FAIL: $module needs toolchain DLLs: $(grep -i '^lib' <<<"$imports" | tr '\n' ' ')"
    exit 1
  fi
else
  actual=$("$tool" -D --defined-only --format=posix "$module" | awk '{print $1}' | sort)
fi
echo "exports: $(echo $actual)"
if [ "$actual" != "$expected" ]; then
  echo "FAIL: $module should export exactly: $(echo $expected)"
  exit 1
fi
