#!/usr/bin/env bash
# Installs what the builds and the tests need on Debian 12 (run as root, or
# with sudo available). Safe to run again. --build-only installs just what the
# Linux module and the command line need.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
sudo=""
[ "$(id -u)" -eq 0 ] || sudo=sudo
lists=("$here/apt-packages-build.txt")
[ "${1:-}" = "--build-only" ] || lists+=("$here/apt-packages.txt")
mapfile -t pkgs < <(cat "${lists[@]}" | grep -v -E '^\s*(#|$)')
missing=()
for p in "${pkgs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  if printf '%s\n' "${missing[@]}" | grep -q ':i386'; then
    dpkg --print-foreign-architectures | grep -qx i386 || $sudo dpkg --add-architecture i386
  fi
  $sudo apt-get update -q
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q "${missing[@]}"
fi
