#!/bin/bash
# The LV2 bundle in the tools of LV2's own reference library and in hosts:
# Turtle syntax (serdi) and validation (lv2_validate) of every .ttl, lilv's
# lv2ls and lv2info reading the bundle from the build folder, and lv2apply
# renders that must equal `vantrel encode` with the same settings bit for bit,
# an Ardour session's render of the bundle against the same, the UI in
# jalv.gtk3 (jalv-ui.sh), and the bundle as `cmake --install` lays it out.
# usage: run-lv2.sh BUILD_DIR WORK_DIR   (BUILD_DIR of the linux preset)
# Exit status 0 only when every check passed.
set -uo pipefail
HERE=$(cd "$(dirname "$0")" && pwd)
[ $# -eq 2 ] || { sed -n 2,7p "$0"; exit 2; }
BUILD=$(realpath "$1") W=$2
BUNDLES=$BUILD/bundles B=$BUILD/bundles/vantrel.lv2 CLI=$BUILD/vantrel
URI=urn:brennick:vantrel
DB=$BUILD/bundles/vantrel-decoder.lv2 DURI=urn:brennick:vantrel-decoder
PY=/usr/bin/python3

missing=()
for t in serdi lv2_validate lv2ls lv2info lv2apply sox; do command -v $t > /dev/null || missing+=("$t"); done
for f in "$B/manifest.ttl" "$B/vantrel.ttl" "$DB/manifest.ttl" "$DB/vantrel-decoder.ttl" "$CLI"; do [ -f "$f" ] || missing+=("$f"); done
if [ ${#missing[@]} -gt 0 ]; then
  printf 'missing: %s\n' "${missing[@]}"
  echo "lv2: FAIL (install tools/apt-packages.txt and build the linux preset first)"
  exit 1
fi
rm -rf "$W"; mkdir -p "$W"; W=$(realpath "$W")
export LV2_PATH=$BUNDLES
pass=0 fail=0
verdict() { # STATUS LINE
  if [ "$1" = 0 ]; then pass=$((pass + 1)); else fail=$((fail + 1)); fi
  echo "$2"
}

# --- Turtle: lv2_validate passes a file it cannot parse, so serdi reads each first ---
for f in "$B"/*.ttl "$DB"/*.ttl; do
  if serdi -q -i turtle "$f" > /dev/null 2> "$W/serdi.log"; then
    verdict 0 "serdi $(basename "$f"): PASS"
  else
    verdict 1 "serdi $(basename "$f"): FAIL"; sed 's/^/    /' "$W/serdi.log"
  fi
done
# the same check on a copy with one statement's full stop taken away must fail
sed '0,/ \.$/s/ \.$//' "$B/vantrel.ttl" > "$W/broken.ttl"
if serdi -q -i turtle "$W/broken.ttl" > /dev/null 2>&1; then
  verdict 1 "serdi on a broken copy: FAIL (accepted it)"
else
  verdict 0 "serdi on a broken copy: PASS (rejected it)"
fi
lv2_validate "$B"/*.ttl "$DB"/*.ttl > "$W/validate.log" 2>&1; st=$?
if [ $st = 0 ] && grep -q '^Found 0 errors' "$W/validate.log"; then
  verdict 0 "lv2_validate: PASS ($(grep '^Found' "$W/validate.log"))"
else
  verdict 1 "lv2_validate: FAIL (exit $st)"; grep -v '^Skipping' "$W/validate.log" | sed 's/^/    /'
fi

# --- what a host shows for each port: descriptions, meters in dB, clip toggles ---
serdi -i turtle -o ntriples "$B/vantrel.ttl" > "$W/vantrel.nt" 2> /dev/null
serdi -i turtle -o ntriples "$DB/vantrel-decoder.ttl" > "$W/vantrel-decoder.nt" 2> /dev/null
line=$($PY "$HERE/check_port_notes.py" "$W/vantrel.nt" "$W/vantrel-decoder.nt"); st=$?
verdict $st "$line"

# --- lilv reads the bundle from the build folder ---
if [ "$(lv2ls 2> "$W/lv2ls.log" | tr '\n' ' ')" = "$URI $DURI " ]; then
  verdict 0 "lv2ls: PASS ($URI $DURI)"
else
  verdict 1 "lv2ls: FAIL (expected only $URI and $DURI)"; lv2ls 2>&1 | sed 's/^/    /'
fi
lv2info "$URI" > "$W/lv2info.txt" 2>&1
line=$($PY "$HERE/check_lv2info.py" "$W/lv2info.txt"); st=$?
verdict $st "$line"

# --- lv2apply against the command line, bit for bit ---
# lv2apply ARGS and vantrel ARGS for the same settings
declare -A LV2ARGS=(
  [44100]="-c pad_x 0.2 -c pad_y 0.65 -c level_r 2.5 -c pan_curve 1"
  [48000]="-c pad_x 0.8 -c pad_y 0.3 -c level_s -9.9 -c surround_limit 33.3 -c pan_curve 1"
  [96000]="-c pad_x 0.35 -c pad_y 1 -c level_lt 3.7 -c level_c -1.3 -c dither_bits 16"
)
declare -A CLIARGS=(
  [44100]="--pad 0.2,0.65 --level-r 2.5 --pan-law linear"
  [48000]="--pad 0.8,0.3 --level-s -9.9 --surround-limit 33.3 --pan-law linear"
  [96000]="--pad 0.35,1 --level-lt 3.7 --level-c -1.3 --dither 16"
)
render() { # LABEL RATE "LV2ARGS" "CLIARGS"
  local label=$1 rate=$2 in=$W/in$2.wav
  [ -f "$in" ] || $PY "$HERE/../hosts/stimulus.py" "$in" "$rate" || { verdict 1 "$label: FAIL (no stimulus)"; return; }
  n=$((n + 1))
  local out=$W/lv2-$n.wav ref=$W/cli-$n.wav
  # shellcheck disable=SC2086
  if ! lv2apply -i "$in" -o "$out" $3 "$URI" > "$W/lv2apply.log" 2>&1; then
    verdict 1 "$label: FAIL (lv2apply)"; sed 's/^/    /' "$W/lv2apply.log"; return
  fi
  # shellcheck disable=SC2086
  if ! "$CLI" encode "$in" "$ref" $4 --quiet > "$W/cli.log" 2>&1; then
    verdict 1 "$label: FAIL (vantrel encode)"; sed 's/^/    /' "$W/cli.log"; return
  fi
  line=$($PY "$HERE/same_audio.py" "$label" "$ref" "$out"); st=$?
  verdict $st "$line"
}
n=0
render "lv2apply 44100 Hz defaults" 44100 "" ""
for rate in 44100 48000 96000; do
  render "lv2apply $rate Hz [${LV2ARGS[$rate]}]" $rate "${LV2ARGS[$rate]}" "${CLIARGS[$rate]}"
done

# --- the decoder's bundle in lv2apply against vantrel decode, bit for bit ---
# (decode drives the VST decoder module; the level's host value for -3 dB is
# the law inverted, as the bundle computes it)
decode_render() { # LABEL RATE "LV2ARGS" "DECODEARGS"
  local label=$1 rate=$2 in=$W/in$2.wav
  [ -f "$in" ] || $PY "$HERE/../hosts/stimulus.py" "$in" "$rate" || { verdict 1 "$label: FAIL (no stimulus)"; return; }
  n=$((n + 1))
  local out=$W/lv2-decoder-$n.wav ref=$W/decode-$n.wav
  # shellcheck disable=SC2086
  if ! lv2apply -i "$in" -o "$out" $3 "$DURI" > "$W/lv2apply.log" 2>&1; then
    verdict 1 "$label: FAIL (lv2apply)"; sed 's/^/    /' "$W/lv2apply.log"; return
  fi
  # shellcheck disable=SC2086
  if ! "$CLI" decode "$in" "$ref" $4 --quiet > "$W/decode.log" 2>&1; then
    verdict 1 "$label: FAIL (vantrel decode)"; sed 's/^/    /' "$W/decode.log"; return
  fi
  # decode writes a 4.0 file with four channels: the bundle's outputs 5 and 6
  # must then be silent, and the first four are compared
  if ! $PY - "$ref" "$out" <<'PYEOF'
import sys, warnings
import numpy as np, scipy.io.wavfile as wf
warnings.simplefilter("ignore", wf.WavFileWarning)
rate, ref = wf.read(sys.argv[1]); _, out = wf.read(sys.argv[2])
k = ref.shape[1]
if np.any(out[:, k:]):
    sys.exit(f"outputs beyond the first {k} are not silent")
wf.write(sys.argv[2], rate, np.ascontiguousarray(out[:, :k]))
PYEOF
  then verdict 1 "$label: FAIL (unused outputs)"; return; fi
  line=$($PY "$HERE/same_audio.py" "$label" "$ref" "$out"); st=$?
  verdict $st "$line"
}
decode_render "lv2apply decoder 44100 Hz defaults" 44100 "-c output 0" "--layout 4.0"
decode_render "lv2apply decoder 48000 Hz [5.1, speed 70, -3 dB]" 48000 \
  "-c output 1 -c steering_speed 70 -c output_level -3" "--layout 5.1 --param 3=0.7 --param 4=0.437099189"
decode_render "lv2apply decoder 96000 Hz [passive, 4.0, 5 ms]" 96000 \
  "-c active 0 -c output 0 -c surround_delay 5" "--mode passive --layout 4.0 --delay 5"

# --- Ardour loads the bundle by URI and renders one track ---
# As the VST host test does: Ardour runs the plug-in on silence before its
# export, which moves the dither generator, so the pre-roll is found from the
# dither in the stimulus's leading silence (align.py) and the command line
# renders the same silence first. Ardour's parameters are the control inputs
# in port order, in their units. Audio passes through sox once before Ardour
# and each reference once after (README of tests/hosts).
H=$HERE/../hosts
pad() { sox "$1" -e floating-point -b 32 "$2" pad "$3s" "$4s" 2> /dev/null; }
ardour_render() { # RATE "INDEX=VALUE..." "CLIARGS"
  local rate=$1 lead=$(($1 / 4)) apad=$(($1 / 2)) label="ardour lv2 $1 Hz [$2]" pre attempt frames got
  local in=$W/ardour-in$rate.wav out=$W/ardour$rate.wav
  read -r -a P <<< "$2"; read -r -a C <<< "$3"
  $PY "$H/stimulus.py" "$W/ardour-raw$rate.wav" "$rate" && pad "$W/ardour-raw$rate.wav" "$in" 0 0 || { verdict 1 "$label: FAIL (no stimulus)"; return; }
  frames=$(soxi -s "$in")
  # ardour7-lua now and then aborts after a complete export: the file decides, and a missing one is rendered again
  for attempt in 1 2; do
    rm -f "$out"
    env BLOCK=1024 bash "$H/ardour/ardour-render.sh" "lv2:$URI" "$in" "$out" "${P[@]}" > "$W/ardour$rate.log" 2>&1
    got=$(soxi -s "$out" 2> /dev/null || echo 0)
    [ "$got" = "$frames" ] && break
    echo "$label: try $attempt wrote $got of $frames frames; its log ends:"; tail -8 "$W/ardour$rate.log" | sed 's/^/    /'
  done
  [ "$got" = "$frames" ] || { verdict 1 "$label: FAIL (no render)"; return; }
  sox -n -r "$rate" -c 2 -e floating-point -b 32 "$W/zeros$rate.wav" trim 0 "$((60 * rate + apad + lead))s"
  "$CLI" encode "$W/zeros$rate.wav" "$W/silence-raw$rate.wav" "${C[@]}" --quiet && pad "$W/silence-raw$rate.wav" "$W/silence$rate.wav" 0 0
  if ! pre=$($PY "$H/align.py" "$out" "$W/silence$rate.wav" "$lead" 1 "$apad" 2> "$W/align$rate.log"); then
    cat "$W/align$rate.log"; pre=0; echo "$label: no pre-roll matches Ardour's leading dither; comparing without one"
  fi
  pad "$in" "$W/ardour-ref-in$rate.wav" $((pre + apad)) "$apad"
  "$CLI" encode "$W/ardour-ref-in$rate.wav" "$W/ardour-ref-raw$rate.wav" "${C[@]}" --quiet \
    && pad "$W/ardour-ref-raw$rate.wav" "$W/ardour-ref$rate.wav" 0 0 || { verdict 1 "$label: FAIL (no reference)"; return; }
  line=$($PY "$H/compare.py" "$label" "$W/ardour-ref$rate.wav" "$out" $((pre + apad))); st=$?
  verdict $st "$line pre-roll=$pre"
}
if [ -x /usr/bin/ardour7-lua ]; then
  ardour_render 44100 "0=0.2 1=0.65 4=2.5 10=1" "--pad 0.2,0.65 --level-r 2.5 --pan-law linear"
  ardour_render 48000 "0=0.8 1=0.3 5=-4 10=1" "--pad 0.8,0.3 --level-s -4 --pan-law linear"
else
  verdict 1 "ardour lv2: FAIL (no /usr/bin/ardour7-lua)"
fi

# --- the UI in jalv.gtk3 under Xvfb (jalv-ui.sh) ---
if [ -x "$BUILD/tests/lv2/lv2_panel_check" ] && command -v jalv.gtk3 jackd xvfb-run > /dev/null; then
  # bounded: a host that hangs fails the check instead of the stage
  timeout -k 10 180 xvfb-run -a -s "-screen 0 1024x768x24 -nolisten tcp" bash "$HERE/jalv-ui.sh" "$BUILD" "$W" > "$W/jalv-ui.log" 2>&1; st=$?
  cat "$W/jalv-ui.log"
  while read -r line; do
    case $line in *": PASS"*) pass=$((pass + 1)) ;; *": FAIL"*) fail=$((fail + 1)) ;; esac
  done < "$W/jalv-ui.log"
  [ $st = 0 ] || grep -q ': FAIL' "$W/jalv-ui.log" || verdict 1 "jalv: FAIL (exit $st)"
else
  verdict 1 "jalv: FAIL (lv2_panel_check, jalv.gtk3, jackd or xvfb-run missing)"
fi

# --- cmake --install puts the bundle into lib/lv2 ---
# (lv2info's text goes to a file first: grep -q leaving a pipe early would
# fail the pipeline under pipefail now and then)
if cmake --install "$BUILD" --prefix "$W/prefix" > "$W/install.log" 2>&1 \
   && [ "$(LV2_PATH=$W/prefix/lib/lv2 lv2ls 2> /dev/null | tr '\n' ' ')" = "$URI $DURI " ] \
   && LV2_PATH=$W/prefix/lib/lv2 lv2info "$URI" > "$W/lv2info-installed.txt" 2>&1 \
   && grep -q "Binary:.*$W/prefix/lib/lv2/vantrel.lv2/" "$W/lv2info-installed.txt"; then
  verdict 0 "install: PASS ($(cd "$W/prefix" && echo lib/lv2/vantrel.lv2/* lib/lv2/vantrel-decoder.lv2/*))"
else
  verdict 1 "install: FAIL"; sed 's/^/    /' "$W/install.log"; ls -R "$W/prefix" 2>&1 | sed 's/^/    /'
fi

echo "lv2: $pass passed, $fail failed"
[ $fail = 0 ]
