#!/bin/bash
# Ardour 7's GUI opens the Linux module's editor, headless: a session with
# one track and the plug-in is made with ardour7-lua, Ardour opens it on a
# private X server against a JACK dummy server of its own, and xdotool plays
# the user: it gets past the start-up dialogs, shows the mixer and
# double-clicks the plug-in, whose window must then hold the panel. A press
# on the pad must redraw it (the editor runs from Ardour's idle calls, or for
# the VST3 view from the run loop's timer); for the VST3 bundle the press
# must also reach Ardour as an edit, seen in the session it then saves.
# usage: ardour-editor.sh PLUGIN PANEL_BITMAP_DIR OUT_DIR
#   PLUGIN: the Linux VST module (.so) or the VST3 bundle (.vst3), whose
#   view Ardour drives from its run loop's timer.
#   Writes OUT_DIR/ardour-editor.png (Ardour's screen) and
#   OUT_DIR/ardour-editor-panel.png (the editor window alone).
set -uo pipefail
[ $# -eq 3 ] || { sed -n 2,10p "$0"; exit 2; }
PLUGIN=$(realpath "$1") PANEL=$(realpath "$2") OUT=$(realpath -m "$3")
for t in /usr/bin/ardour /usr/bin/ardour7-lua /usr/lib/ardour7/ardour-vst-scanner /usr/lib/ardour7/ardour-vst3-scanner /usr/bin/jackd \
         /usr/bin/xdotool /usr/bin/xwininfo /usr/bin/import /usr/bin/compare /usr/bin/xvfb-run; do
  [ -e "$t" ] || { echo "ardour-editor: FAIL (missing $t)"; exit 1; }
done
mkdir -p "$OUT"
W=$(mktemp -d "${TMPDIR:-/tmp}/ardour-editor.XXXXXX")
[ "${KEEP:-0}" = 1 ] && echo "work dir: $W" >&2 || trap 'rm -rf "$W"' EXIT
export HOME=$W/home XDG_CONFIG_HOME=$W/home/.config XDG_CACHE_HOME=$W/home/.cache
# No first-run wizard.
mkdir -p "$XDG_CONFIG_HOME/ardour7" "$W/vst" && touch "$XDG_CONFIG_HOME/ardour7/.a7"
export LD_LIBRARY_PATH=/usr/lib/ardour7 LXVST_PATH=$W/vst
if [ "${PLUGIN%.vst3}" != "$PLUGIN" ]; then
  # ~/.vst3 is among the folders Ardour searches.
  TYPE=VST3 B=$HOME/.vst3/$(basename "$PLUGIN")
  mkdir -p "$HOME/.vst3" && cp -r "$PLUGIN" "$B"
  find "$B" -exec touch -d @1700000000 {} +
  /usr/lib/ardour7/ardour-vst3-scanner "$B" > "$W/scan.log" 2>&1 \
    || { cat "$W/scan.log"; echo "ardour-editor: FAIL (scanner)"; exit 1; }
else
  TYPE=LXVST
  cp "$PLUGIN" "$W/vst/vantrel.so"
  # The scanner's cache holds the module's mtime in whole seconds.
  touch -d @1700000000 "$W/vst/vantrel.so"
  /usr/lib/ardour7/ardour-vst-scanner -f "$W/vst/vantrel.so" > "$W/scan.log" 2>&1 \
    || { cat "$W/scan.log"; echo "ardour-editor: FAIL (scanner)"; exit 1; }
fi

cat > "$W/make.lua" <<EOF
assert(AudioEngine:set_backend("None (Dummy)", "", ""), "no Dummy backend")
local s = create_session("$W/sess", "sess", 48000)
assert(s, "create_session failed")
local t = s:new_audio_track(2, 2, nil, 1, "Mix", ARDOUR.PresentationInfo.max_order,
                            ARDOUR.TrackMode.Normal, true, false):front()
local p = ARDOUR.LuaAPI.new_plugin(s, "Vantrel", ARDOUR.PluginType.$TYPE, "")
assert(not p:isnil(), "plug-in not in Ardour's cache")
assert(t:add_processor_by_index(p, 0, nil, true) == 0, "add_processor failed")
s:save_state("", false, false, false, false, false)
print("HP_MADE")
close_session()
quit()
EOF
timeout 120 /usr/bin/ardour7-lua "$W/make.lua" > "$W/make.log" 2>&1
grep -q HP_MADE "$W/make.log" || { tail -5 "$W/make.log"; echo "ardour-editor: FAIL (session)"; exit 1; }

cat > "$W/gui.sh" <<'EOF'
#!/bin/bash
# Runs on the private display: $1 work dir, $2 out dir, $3 panel bitmaps, $4 plug-in type.
W=$1 OUT=$2 PANEL=$3 TYPE=$4
export JACK_DEFAULT_SERVER=vantrel-ardour-editor-$$
jackd -n "$JACK_DEFAULT_SERVER" -d dummy -r 48000 -p 1024 > "$W/jack.log" 2>&1 &
jack=$!
sleep 2
ardour -n -a "$W/sess/sess.ardour" > "$W/ardour.log" 2>&1 &
ardour=$!
finish() { kill $ardour 2>/dev/null; sleep 2; kill -9 $ardour 2>/dev/null; kill $jack 2>/dev/null; exit "$1"; }
win() { xdotool search --onlyvisible --name "$1" 2>/dev/null | head -1; }
# Start-up: message boxes take Return; the engine dialog gets JACK, which
# connects to the dummy server (the GUI offers no Dummy backend).
engine=0
for i in $(seq 1 90); do
  sleep 2
  [ -n "$(win '^sess - Ardour$')" ] && break
  setup=$(win '^Audio/MIDI Setup$')
  if [ -n "$setup" ] && [ $engine = 0 ]; then
    eval "$(xdotool getwindowgeometry --shell "$setup")"
    xdotool mousemove $((X + 287)) $((Y + 50)) click 1; sleep 1
    xdotool mousemove $((X + 238)) $((Y + 72)) click 1; sleep 2
    xdotool mousemove $((X + 565)) $((Y + 350)) click 1
    engine=1
  elif [ $((i % 3)) = 0 ]; then
    xdotool key Return
  fi
done
[ -n "$(win '^sess - Ardour$')" ] || { import -window root "$OUT/ardour-editor.png"; echo "no session window"; finish 1; }
sleep 5
xdotool key Return  # the locked-memory notice, where the machine's limit brings it
sleep 3
xdotool key alt+m
sleep 4
# The plug-in is the first processor of the one strip.
xdotool mousemove 320 207 click --repeat 2 --delay 80 1
for i in $(seq 1 15); do
  sleep 1
  [ -n "$(win '^Mix: Vantrel')" ] && break
done
[ -n "$(win '^Mix: Vantrel')" ] || { import -window root "$OUT/ardour-editor.png"; echo "no plug-in window"; finish 1; }
sleep 3
panel=$(xwininfo -root -tree | awk '/ 493x362\+/ { print $1; exit }')
[ -n "$panel" ] || { import -window root "$OUT/ardour-editor.png"; echo "no 493x362 editor window"; finish 1; }
import -window root "$OUT/ardour-editor.png"
import -window "$panel" "$W/before.png"
cp "$W/before.png" "$OUT/ardour-editor-panel.png"
# The panel's fixed parts: the maker's corner of the background picture.
convert "$PANEL/MAIN_SCREEN.bmp" -crop 150x40+0+322 +repage "$W/want.png"
convert "$W/before.png" -crop 150x40+0+322 +repage "$W/got.png"
differ=$(compare -metric AE "$W/want.png" "$W/got.png" null: 2>&1)
[ "$differ" = 0 ] || { echo "panel corner differs in $differ pixels"; finish 1; }
# A press on the pad moves the marker.
xdotool mousemove --window "$panel" 60 250 click 1
sleep 2
import -window "$panel" "$W/after.png"
convert "$W/before.png" -crop 274x274+20+43 +repage "$W/pad0.png"
convert "$W/after.png" -crop 274x274+20+43 +repage "$W/pad1.png"
moved=$(compare -metric AE "$W/pad0.png" "$W/pad1.png" null: 2>&1)
[ "${moved%%.*}" -gt 0 ] 2>/dev/null || { echo "the pad did not redraw after a press"; finish 1; }
said="editor window $panel, pad redrawn in $moved pixels"
if [ "$TYPE" = VST3 ]; then
  # The press went to Ardour as an edit: the saved session holds the pad's
  # new position (the parameter's default is 50 %).
  # Session > Save (no window manager here to give a key press focus).
  xdotool mousemove 28 11 click 1
  sleep 2
  xdotool mousemove 42 113 click 1
  sleep 3
  x=$(grep -o '<Controllable [^>]*name="X Cord"[^>]*' "$W/sess/sess.ardour" | grep -o ' value="[^"]*"' | head -1)
  echo "saved pad X: $x"
  case "$x" in ' value="50"' | ' value="50.0"' | '') echo "the press did not reach Ardour's parameter"; finish 1 ;; esac
  said="$said, parameter X Cord$x"
fi
echo "$said"
finish 0
EOF
chmod +x "$W/gui.sh"
if timeout 300 xvfb-run -a -s "-screen 0 1280x1024x24 -nolisten tcp" "$W/gui.sh" "$W" "$OUT" "$PANEL" "$TYPE" > "$W/gui.out" 2>&1; then
  echo "ardour-editor: $(tail -1 "$W/gui.out") PASS"
else
  cat "$W/gui.out"
  echo "ardour-editor: FAIL (screen in $OUT/ardour-editor.png)"
  exit 1
fi
