#!/usr/bin/env bash
# The Debian package as a user gets it: built by CPack from build/linux,
# checked by lintian (no errors), installed with apt-get, then `vantrel demo`
# from PATH, Ardour finding the module in /usr/lib/lxvst with no path
# variable set, and apt-get remove leaving none of its files behind.
# Needs root (or sudo): it installs into the system and removes again.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$root/build/linux
sudo=""
[ "$(id -u)" -eq 0 ] || sudo=sudo
work=$(mktemp -d "${TMPDIR:-/tmp}/vantrel-package.XXXXXX")
trap 'rm -rf "$work"' EXIT
fail=0 pass=0
check() { # NAME COMMAND...
  local name=$1; shift
  if "$@" > "$work/check.log" 2>&1; then echo "ok   - $name"; pass=$((pass + 1))
  else echo "FAIL - $name"; sed 's/^/    /' "$work/check.log" | tail -20; fail=$((fail + 1)); fi
}

rm -f "$build"/vantrel_*.deb
(cd "$build" && cpack -G DEB > "$work/cpack.log" 2>&1) || { cat "$work/cpack.log"; exit 1; }
deb=$(ls "$build"/vantrel_*_amd64.deb)
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
echo "package: $(basename "$deb")"
check "named vantrel_${version}_amd64.deb" test "$(basename "$deb")" = "vantrel_${version}_amd64.deb"
lintian --info "$deb" > "$work/lintian.log" 2>&1 || true
sed 's/^/    lintian: /' "$work/lintian.log"
check "lintian finds no error" sh -c "! grep -q '^E:' '$work/lintian.log'"
check "lintian --info finds no hardening tag" sh -c "! grep -q 'hardening-' '$work/lintian.log'"

# Installed as a user would; a copy installed by an earlier run goes first.
if dpkg-query -W -f='${Status}' vantrel 2>/dev/null | grep -q 'ok installed'; then
  $sudo apt-get remove -y -q vantrel > /dev/null
fi
(cd "$build" && DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q ./vantrel_*.deb) > "$work/install.log" 2>&1 \
  || { cat "$work/install.log"; echo "package: apt-get install failed"; exit 1; }
dpkg -L vantrel > "$work/files"
clean_env=(env -i PATH=/usr/bin:/bin HOME="$work/home")
mkdir -p "$work/home"
check "vantrel on PATH is /usr/bin/vantrel" test "$("${clean_env[@]}" sh -c 'command -v vantrel')" = /usr/bin/vantrel
check "vantrel --version prints $version" test "$("${clean_env[@]}" vantrel --version)" = "vantrel $version"
check "vantrel demo from PATH writes its files" sh -c \
  "cd '$work' && ${clean_env[*]} vantrel demo demo-out && test -s demo-out/demo-LtRt.wav && test -s demo-out/demo-response.png"
check "the installed vantrel loads /usr/lib/lxvst/vantrel.so" sh -c \
  "${clean_env[*]} vantrel info | grep -qx 'module          /usr/bin/../lib/lxvst/vantrel.so'"

# Ardour's scanner on the installed file, as Ardour runs it, then its plug-in
# manager on its default search paths: no LXVST_PATH or VST_PATH.
ardour_env=(env -i PATH=/usr/bin:/bin HOME="$work/ardour" XDG_CONFIG_HOME="$work/ardour/.config"
            XDG_CACHE_HOME="$work/ardour/.cache" LD_LIBRARY_PATH=/usr/lib/ardour7 HP_SESSION_DIR="$work/ardour/list")
mkdir -p "$work/ardour"
"${ardour_env[@]}" /usr/lib/ardour7/ardour-vst-scanner /usr/lib/lxvst/vantrel.so > "$work/scan.log" 2>&1 || true
"${ardour_env[@]}" timeout 120 /usr/bin/ardour7-lua "$root/tests/hosts/ardour/list-plugins.lua" > "$work/list.log" 2>&1 || true
grep '^HP_LISTED .*lxvst' "$work/list.log" | sed 's/^HP_LISTED /    ardour lists: /' || true
check "Ardour lists Vantrel by Brennick from /usr/lib/lxvst" \
  grep -qx 'HP_LISTED Vantrel | Brennick | /usr/lib/lxvst/vantrel.so | 1096183380' "$work/list.log"
# The VST3 bundles where Ardour's scanner looks by default (/usr/lib/vst3).
for b in Vantrel VantrelDecoder; do
  "${ardour_env[@]}" /usr/lib/ardour7/ardour-vst3-scanner "/usr/lib/vst3/$b.vst3" > "$work/scan3-$b.log" 2>&1 || true
  check "Ardour's VST3 scanner finds /usr/lib/vst3/$b.vst3" grep -q "Found Plugin: " "$work/scan3-$b.log"
done

DEBIAN_FRONTEND=noninteractive $sudo apt-get remove -y -q vantrel > "$work/remove.log" 2>&1 \
  || { cat "$work/remove.log"; echo "package: apt-get remove failed"; exit 1; }
# Every file dpkg listed must be gone, and the folders that only we use.
while read -r f; do
  if [ -d "$f" ]; then
    case "$f" in /usr/lib/lxvst | /usr/share/doc/vantrel | /usr/lib/vst3/Vantrel*.vst3*) echo "$f" ;; esac
  elif [ -e "$f" ] || [ -L "$f" ]; then echo "$f"; fi
done < "$work/files" > "$work/left"
dpkg-query -W -f='${db:Status-Abbrev}\n' vantrel 2>/dev/null | grep -v '^un' >> "$work/left" || true
check "apt-get remove leaves nothing behind ($(wc -l < "$work/files") paths checked)" sh -c "! test -s '$work/left' || { cat '$work/left'; false; }"
# The Windows zip as a user unpacks it: one folder, a folder per bitness with
# its DLLs and the manual beside them, text files with Windows line ends.
win64=$root/build/win64
if [ -f "$win64/CMakeCache.txt" ]; then
  rm -f "$win64"/vantrel-*-windows.zip
  (cd "$win64" && cpack -G ZIP > "$work/cpack-zip.log" 2>&1) || { cat "$work/cpack-zip.log"; fail=$((fail + 1)); }
  zip=$win64/vantrel-$version-windows.zip
  check "the Windows zip holds one folder with 32-bit/ and 64-bit/ and CRLF texts" python3 - "$zip" "vantrel-$version-windows" <<'PY'
import sys, zipfile
z = zipfile.ZipFile(sys.argv[1]); top = sys.argv[2]
names = set(z.namelist())
want = [f"{top}/{f}" for f in ("README.txt", "LICENSE.txt", "32-bit/Vantrel.dll", "32-bit/VantrelDecoder.dll",
        "32-bit/vantrel.html", "64-bit/Vantrel64.dll", "64-bit/VantrelDecoder64.dll", "64-bit/vantrel.html",
        "VST3/Vantrel.vst3/Contents/x86_64-win/Vantrel.vst3",
        "VST3/VantrelDecoder.vst3/Contents/x86_64-win/VantrelDecoder.vst3")]
if b"Common Files\\VST3" not in z.read(f"{top}/README.txt"):
    missing.append("README.txt's line on where the VST3 bundles go")
missing = [w for w in want if w not in names]
outside = [n for n in names if not n.startswith(top + "/")]
bare_lf = [t for t in ("README.txt", "LICENSE.txt") if b"\n" in z.read(f"{top}/{t}").replace(b"\r\n", b"")]
for what, found in (("missing", missing), ("outside the folder", outside), ("with bare LF line ends", bare_lf)):
    if found:
        print(what + ":", ", ".join(found))
sys.exit(1 if missing or outside or bare_lf else 0)
PY
fi
echo "package: $pass passed, $fail failed"
[ "$fail" = 0 ]
