#!/bin/bash
# Real third-party hosts against the freshly built binaries: Ardour 7.3 scans
# and renders the Linux module, LMMS 1.2 renders the 32-bit DLL through its
# Wine VST server, and each render must match the command line's render of
# the same input with the same parameters (lag 0, within 1e-4).
# usage: run-hosts.sh LINUX_MODULE WIN32_DLL VANTREL_CLI WORK_DIR
#   env: LMMS_WINEPREFIX (default WORK_DIR/../lmms-wineprefix).
# Exit status 0 only when every scan, render and comparison passed. A render
# is judged by the file it wrote, not by the host's exit status (ardour7-lua
# sometimes aborts in its own teardown after a complete export, README.md):
# a missing or short file is rendered once more, a second one fails. A
# mismatch is never retried.
#
# The hosts run the plug-in for a while before their export (Ardour on
# silence while the session loads; LMMS does not), which moves the dither
# generator, and the low filter band's single-precision rounding turns a
# different dither sequence into differences of a few 1e-4 on bass. So the
# pre-roll is measured from the dither alone in the input's leading silence
# (align.py) and the command line renders the same silence first; the
# comparison is then exact but for the hosts' own sample rounding. The
# difference without that alignment is printed too.
set -uo pipefail
HERE=$(cd "$(dirname "$0")" && pwd)
[ $# -eq 4 ] || { sed -n 2,20p "$0"; exit 2; }
SO=$(realpath "$1") DLL=$(realpath "$2") CLI=$(realpath "$3") W=$4
export LMMS_WINEPREFIX=$(realpath -m "${LMMS_WINEPREFIX:-$W/../lmms-wineprefix}")
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=}
PY=/usr/bin/python3

missing=()
for f in "$SO" "$DLL" "$CLI"; do [ -f "$f" ] || missing+=("$f"); done
for t in /usr/lib/ardour7/ardour-vst-scanner /usr/bin/ardour7-lua /usr/bin/lmms \
         /usr/lib/i386-linux-gnu/lmms/RemoteVstPlugin /usr/bin/xvfb-run /usr/bin/sox; do
  [ -e "$t" ] || missing+=("$t")
done
if [ ${#missing[@]} -gt 0 ]; then
  printf 'missing: %s\n' "${missing[@]}"
  echo "hosts: FAIL (install tools/apt-packages.txt and build every preset first)"
  exit 1
fi

rm -rf "$W"; mkdir -p "$W"
W=$(realpath "$W")
export TMPDIR=$W/tmp; mkdir -p "$TMPDIR"
pass=0 fail=0
results=() timings=()

now() { date +%s.%N; }
since() { awk -v a="$1" -v b="$(now)" 'BEGIN { printf "%.1f", b - a }'; }

# host NAME LOG COMMAND...: a host run, tried once more when it fails.
host() {
  local name=$1 log=$2 t0 attempt; shift 2
  t0=$(now)
  for attempt in 1 2; do
    if "$@" > "$log" 2>&1; then
      timings+=("$(printf '%-30s %6ss%s' "$name" "$(since "$t0")" "$([ $attempt = 2 ] && echo ' (second try)')")")
      return 0
    fi
    echo "$name: host run $attempt failed; its log ends:"
    tail -15 "$log" | sed 's/^/    /'
    cp "$log" "$log.$attempt"
  done
  timings+=("$(printf '%-30s %6ss (failed twice)' "$name" "$(since "$t0")")")
  return 1
}

# render NAME LOG OUT FRAMES COMMAND...: a host render judged by OUT, which
# must hold FRAMES frames; the host's exit status is only reported.
render() {
  local name=$1 log=$2 out=$3 frames=$4 t0 attempt rc got; shift 4
  t0=$(now)
  for attempt in 1 2; do
    rm -f "$out"
    rc=0; "$@" > "$log" 2>&1 || rc=$?
    got=$(soxi -s "$out" 2> /dev/null || echo 0)
    if [ "$got" = "$frames" ]; then
      [ $rc = 0 ] || echo "$name: the host exited $rc after writing a complete file (kept)"
      timings+=("$(printf '%-30s %6ss%s' "$name" "$(since "$t0")" "$([ $attempt = 2 ] && echo ' (second try)')")")
      return 0
    fi
    echo "$name: try $attempt wrote $got of $frames frames (exit $rc); its log ends:"
    tail -15 "$log" | sed 's/^/    /'
    cp "$log" "$log.$attempt"
  done
  timings+=("$(printf '%-30s %6ss (no complete file twice)' "$name" "$(since "$t0")")")
  return 1
}

verdict() { # STATUS LINE
  if [ "$1" = 0 ]; then pass=$((pass + 1)); else fail=$((fail + 1)); fi
  results+=("$2")
  echo "$2"
}

# cli LOG ARGS...: the command line's reference render.
cli() {
  local log=$1; shift
  "$CLI" "$@" --plugin "$SO" --quiet > "$log" 2>&1 || { echo "vantrel $1 failed:"; sed 's/^/    /' "$log"; return 1; }
}

# The workflows copy audio in and out of the hosts with sox, which
# moves float samples by up to 3e-8 on the first copy and leaves them alone
# on later ones. So the input is copied once before the hosts see it, and
# each reference is copied once as the hosts' renders were: equal audio then
# gives equal files.
# pad IN OUT LEAD TAIL: IN with LEAD and TAIL frames of silence.
pad() { sox "$1" -e floating-point -b 32 "$2" pad "$3s" "$4s" 2> /dev/null; }
zeros() { sox -n -r "$2" -c 2 -e floating-point -b 32 "$1" trim 0 "$3s"; }
# reference LOG OUT ARGS...: the command line's render, copied as above
reference() {
  local log=$1 out=$2; shift 2
  cli "$log" "$@" "$out.raw.wav" && pad "$out.raw.wav" "$out" 0 0 && rm -f "$out.raw.wav"
}

# compare_aligned LABEL HOST.wav OFFSET BLOCK SILENCE.wav MAKE_REF
#   BLOCK: what the pre-roll is a multiple of (1: any length; Ardour can
#   start its export inside a cycle)
#   MAKE_REF LEAD OUT renders the reference for an input with LEAD frames of
#   silence in front (the pre-roll plus the host's own OFFSET).
compare_aligned() {
  local label=$1 out=$2 offset=$3 block=$4 silence=$5 make_ref=$6 pre line st ref=${2%.wav}-ref
  if ! pre=$($PY "$HERE/align.py" "$out" "$silence" "$LEAD" "$block" "$offset" 2> "$ref-align.log"); then
    cat "$ref-align.log"
    pre=0
    echo "$label: no pre-roll matches the host's leading dither; comparing without one"
  fi
  if ! $make_ref $((pre + offset)) "$ref.wav" || ! $make_ref "$offset" "$ref-unaligned.wav"; then
    verdict 1 "$label FAIL (no reference)"; return
  fi
  line=$($PY "$HERE/compare.py" "$label" "$ref.wav" "$out" $((pre + offset))); st=$?
  raw=$($PY "$HERE/compare.py" "$label" "$ref-unaligned.wav" "$out" "$offset" | sed 's/.*max_abs_error=\([^ ]*\).*/\1/')
  verdict $st "$line pre-roll=$pre unaligned_error=$raw"
}

T_START=$(now)

# LMMS's Wine prefix, made once per machine (lmms-render.sh would make it on
# its first run; made here, its time is counted apart)
if [ ! -f "$LMMS_WINEPREFIX/system.reg" ]; then
  host "lmms wine prefix (once)" "$W/wineboot.log" env WINEPREFIX="$LMMS_WINEPREFIX" WINEARCH=win32 \
    WINEDEBUG=-all sh -c 'xvfb-run -a wineboot -i && wineserver -w' \
    || echo "the LMMS runs will try to make the prefix themselves"
fi

# --- Ardour's scanner and an instance's parameter list ---
if host "ardour-scan" "$W/scan.log" bash "$HERE/ardour/ardour-scan.sh" "$SO"; then
  line=$($PY "$HERE/check-scan.py" "$W/scan.log"); st=$?
  [ $st = 0 ] || grep '^scan:' <<< "$line" | sed 's/^/    /'
  verdict $st "$(tail -1 <<< "$line")"
else
  verdict 1 "ardour-scan: FAIL (scanner or instance failed twice)"
fi

# --- one track, one instance: each host at 44.1 and 48 kHz ---
# pad position, one level, and the linear pan law, as a host sends them
declare -A PARAMS=([44100]="0=0.2 1=0.65 5=0.85 21=1" [48000]="0=0.8 1=0.3 6=0.4 21=1")
for rate in 44100 48000; do
  LEAD=$((rate / 4))          # stimulus.py's leading silence
  MAXPRE=$((60 * rate))       # the longest pre-roll looked for
  apad=$((rate / 2))          # ardour-render.sh pads both ends with half a second
  read -r -a P <<< "${PARAMS[$rate]}"
  PA=(); for a in "${P[@]}"; do PA+=(--param "$a"); done
  $PY "$HERE/stimulus.py" "$W/raw$rate.wav" $rate
  pad "$W/raw$rate.wav" "$W/in$rate.wav" 0 0
  zeros "$W/zeros$rate.wav" $rate $((MAXPRE + apad + LEAD))
  reference "$W/cli.log" "$W/silence$rate.wav" encode "$W/zeros$rate.wav" "${PA[@]}" || true
  single_ref() { pad "$W/in$rate.wav" "$W/ref-in.wav" "$1" "$apad" && reference "$W/cli.log" "$2" encode "$W/ref-in.wav" "${PA[@]}"; }

  label="ardour ${rate} Hz [${P[*]}]"
  frames=$(soxi -s "$W/in$rate.wav")
  if render "ardour-render $rate" "$W/ardour$rate.log" "$W/ardour$rate.wav" "$frames" \
       env BLOCK=1024 bash "$HERE/ardour/ardour-render.sh" "$SO" "$W/in$rate.wav" "$W/ardour$rate.wav" "${P[@]}"; then
    compare_aligned "$label" "$W/ardour$rate.wav" $apad 1 "$W/silence$rate.wav" single_ref
  else
    verdict 1 "$label FAIL (no render)"
  fi

  label="lmms ${rate} Hz [${P[*]}]"
  if render "lmms-render $rate" "$W/lmms$rate.log" "$W/lmms$rate.wav" "$frames" \
       bash "$HERE/lmms/lmms-render.sh" "$DLL" "$W/in$rate.wav" "$W/lmms$rate.wav" "${P[@]}"; then
    if grep -q 'unique ID: AVnT' "$W/lmms$rate.log"; then
      compare_aligned "$label" "$W/lmms$rate.wav" 0 1 "$W/silence$rate.wav" single_ref
    else
      verdict 1 "$label FAIL (LMMS did not report the unique ID AVnT)"
    fi
  else
    verdict 1 "$label FAIL (no render)"
  fi
done

# --- four tracks, one instance each at its speaker, summed on the master bus ---
# The instances share the process thread's dither generator, so the order in
# which they run is part of the sound. On one process thread, with each
# track's output also patched to the next track's input (prepare-stems.lua),
# Ardour runs them L, C, R, S every cycle, as the command line does with the
# same block size. Left to itself it picks another order now and then, and
# on several threads the order changes from cycle to cycle.
rate=48000 LEAD=$((48000 / 4)) MAXPRE=$((60 * 48000)) apad=24000
mkdir -p "$W/raw-stems" "$W/stems" "$W/zero-stems"
$PY "$HERE/stimulus.py" --stems "$W/raw-stems" $rate
for s in L C R S; do pad "$W/raw-stems/$s.wav" "$W/stems/$s.wav" 0 0; done
zeros "$W/zero-stems/L.wav" $rate $((MAXPRE + apad + LEAD))
Z=$W/zero-stems/L.wav
reference "$W/cli.log" "$W/silence-stems.wav" encode-stems "$Z" "$Z" "$Z" "$Z" --block 1024 || true
stems_ref() {
  local s
  mkdir -p "$W/ref-stems"
  for s in L C R S; do pad "$W/stems/$s.wav" "$W/ref-stems/$s.wav" "$1" "$apad" || return 1; done
  reference "$W/cli.log" "$2" encode-stems "$W/ref-stems/L.wav" "$W/ref-stems/C.wav" "$W/ref-stems/R.wav" \
    "$W/ref-stems/S.wav" --block 1024
}
label="ardour 4 tracks ${rate} Hz L/C/R/S"
if render "ardour-stems $rate" "$W/stems.log" "$W/stems.wav" "$(soxi -s "$W/stems/L.wav")" \
     env HP_THREADS=1 BLOCK=1024 bash "$HERE/ardour/ardour-stems.sh" "$SO" \
     "$W/stems.wav" "L=$W/stems/L.wav:0=0,1=0" "C=$W/stems/C.wav:0=0.5,1=0" \
     "R=$W/stems/R.wav:0=1,1=0" "S=$W/stems/S.wav:0=0.5,1=1"; then
  compare_aligned "$label" "$W/stems.wav" $apad 1 "$W/silence-stems.wav" stems_ref
else
  verdict 1 "$label FAIL (no render)"
fi

# monitor_chain TAG LABEL ENCODER DECODER: the chain in Ardour with EDP's
# settings, against the command line's encode with EPA and decode with DPA
# (the VST 1.0 modules); work files named by TAG.
monitor_chain() {
  local tag=$1 label=$2 enc=$3 dec=$4 pre line st
  [ -f "$W/raw-mon.wav" ] || $PY "$HERE/stimulus.py" "$W/raw-mon.wav" $rate
  [ -f "$W/in-mon.wav" ] || pad "$W/raw-mon.wav" "$W/in-mon.wav" 0 0
  [ -f "$W/zeros$rate.wav" ] || zeros "$W/zeros$rate.wav" $rate $((MAXPRE + apad + LEAD))
  reference "$W/cli.log" "$W/silence-$tag.wav" encode "$W/zeros$rate.wav" "${EPA[@]}" || true
  # The encoder's output goes to the decoder as written, bit for bit as
  # inside Ardour; the decoded file is copied once by sox, as the render was.
  monitor_ref() {
    pad "$W/in-mon.wav" "$W/ref-$tag-in.wav" "$1" "$apad" &&
      cli "$W/cli.log" encode "$W/ref-$tag-in.wav" "$W/ref-$tag-enc.wav" "${EPA[@]}" &&
      { "$CLI" decode "$W/ref-$tag-enc.wav" "$W/ref-$tag-dec.wav" "${DPA[@]}" --plugin "$DEC_SO" --quiet \
          > "$W/decode-$tag.log" 2>&1 || { echo "vantrel decode failed:"; sed 's/^/    /' "$W/decode-$tag.log"; false; }; } &&
      pad "$W/ref-$tag-dec.wav" "$2" 0 0
  }
  if render "ardour-$tag $rate" "$W/$tag.log" "$W/$tag.wav" "$(soxi -s "$W/in-mon.wav")" \
       env BLOCK=1024 bash "$HERE/ardour/ardour-monitor.sh" "$enc" "$dec" "$W/in-mon.wav" "$W/$tag.wav" "${EDP[@]}"; then
    sox "$W/$tag.wav" -e floating-point -b 32 "$W/$tag-front.wav" remix 1 2
    if ! pre=$($PY "$HERE/align.py" "$W/$tag-front.wav" "$W/silence-$tag.wav" "$LEAD" 1 "$apad" 2> "$W/$tag-align.log"); then
      cat "$W/$tag-align.log"; pre=0
      echo "$label: no pre-roll matches the decoder's leading dither; comparing without one"
    fi
    if monitor_ref $((pre + apad)) "$W/$tag-ref.wav"; then
      line=$($PY "$HERE/compare.py" --channels=6 "$label" "$W/$tag-ref.wav" "$W/$tag.wav" $((pre + apad))); st=$?
      verdict $st "$line pre-roll=$pre"
    else
      verdict 1 "$label FAIL (no reference)"
    fi
  else
    verdict 1 "$label FAIL (no render)"
  fi
}

# --- the monitoring chain: encoder -> decoder on a bus, six channels out ---
# The reference is `vantrel decode` of the command line's encode of the same
# padded input, with the decoder settings given to the host. In the leading
# silence the decoder is passive and its L and R outputs are Lt and Rt
# exactly, so the pre-roll is found from those two, as for the encoder.
DEC_SO=${DECODER_SO:-$(dirname "$SO")/vantrel-decoder.so}
rate=48000 LEAD=$((48000 / 4)) MAXPRE=$((60 * 48000)) apad=24000
EP=(0=0.25 1=0.3)         # encoder: pad between L, C and S
DP=(1=0.33333334 3=0.7)   # decoder: 5.1 layout, steering speed 70 %
EPA=(); for a in "${EP[@]}"; do EPA+=(--param "$a"); done
DPA=(--layout 5.1 --param 3=0.7)  # the same for vantrel decode, which sizes its file by the layout
label="ardour encoder -> decoder bus ${rate} Hz, 6 channels [e ${EP[*]}] [d ${DP[*]}]"
if [ -f "$DEC_SO" ]; then
  EDP=(); for a in "${EP[@]}"; do EDP+=("e:$a"); done; for a in "${DP[@]}"; do EDP+=("d:$a"); done
  monitor_chain monitor "$label" "$SO" "$DEC_SO"
else
  verdict 1 "$label FAIL (no $DEC_SO: build the linux preset)"
fi

# --- the VST3 bundles in Ardour: the scanner's listing, one track, the chain ---
# Ardour sets a VST3 parameter by its index in the controller's list, in the
# parameter's unit (percent, dB, a choice's number); the command line gets
# the same settings as options, and renders with the VST 1.0 modules.
VST3_DIR=${VST3_DIR:-$(dirname "$SO")/bundles}
ENC3=$VST3_DIR/Vantrel.vst3 DEC3=$VST3_DIR/VantrelDecoder.vst3
if [ -d "$ENC3" ] && [ -d "$DEC3" ]; then
  if host "ardour-vst3-scan" "$W/vst3-scan.log" bash "$HERE/ardour/ardour-vst3-scan.sh" "$ENC3" "$DEC3"; then
    grep '^listed:' "$W/vst3-scan.log"
    if grep -q '^listed: .*name="Vantrel" vendor="Brennick" category="Fx|Spatial".*n_inputs="2" n_outputs="2"' "$W/vst3-scan.log" &&
       grep -q '^listed: .*name="Vantrel Decoder" vendor="Brennick" category="Fx|Surround".*n_inputs="2" n_outputs="6"' "$W/vst3-scan.log"; then
      verdict 0 "ardour-vst3-scan: both bundles listed"
    else
      verdict 1 "ardour-vst3-scan: FAIL (listing differs)"
    fi
  else
    verdict 1 "ardour-vst3-scan: FAIL (scanner failed twice)"
  fi

  rate=48000 LEAD=$((48000 / 4)) MAXPRE=$((60 * 48000)) apad=24000
  P3=(0=80 1=30 5=-3 10=1)  # pad 80 %, 30 %; surround -3 dB; linear pan law
  PA3=(--pad 0.8,0.3 --level-s -3 --pan-law linear)
  [ -f "$W/raw$rate.wav" ] || $PY "$HERE/stimulus.py" "$W/raw$rate.wav" $rate
  [ -f "$W/in$rate.wav" ] || pad "$W/raw$rate.wav" "$W/in$rate.wav" 0 0
  [ -f "$W/zeros$rate.wav" ] || zeros "$W/zeros$rate.wav" $rate $((MAXPRE + apad + LEAD))
  reference "$W/cli.log" "$W/silence-vst3.wav" encode "$W/zeros$rate.wav" "${PA3[@]}" || true
  vst3_ref() { pad "$W/in$rate.wav" "$W/ref-in.wav" "$1" "$apad" && reference "$W/cli.log" "$2" encode "$W/ref-in.wav" "${PA3[@]}"; }
  label="ardour vst3 ${rate} Hz [${P3[*]}]"
  if render "ardour-vst3-render $rate" "$W/ardour-vst3.log" "$W/ardour-vst3.wav" "$(soxi -s "$W/in$rate.wav")" \
       env BLOCK=1024 bash "$HERE/ardour/ardour-render.sh" "$ENC3" "$W/in$rate.wav" "$W/ardour-vst3.wav" "${P3[@]}"; then
    compare_aligned "$label" "$W/ardour-vst3.wav" $apad 1 "$W/silence-vst3.wav" vst3_ref
  else
    verdict 1 "$label FAIL (no render)"
  fi

  # The encoder then the decoder on a bus into a six-channel master, against
  # `vantrel decode --layout 5.1` of the command line's encode.
  DEC_SO=${DECODER_SO:-$(dirname "$SO")/vantrel-decoder.so}
  EP3=(0=25 1=30) EPA3=(--pad 0.25,0.3)  # pad between L, C and S
  DP3=(2=70) DPA3=(--layout 5.1 --param 3=0.7)  # steering speed 70 %; the bus is 5.1
  EPA=("${EPA3[@]}") DPA=("${DPA3[@]}")
  EDP=(); for a in "${EP3[@]}"; do EDP+=("e:$a"); done; for a in "${DP3[@]}"; do EDP+=("d:$a"); done
  monitor_chain monitor3 "ardour vst3 encoder -> decoder bus ${rate} Hz, 6 channels [e ${EP3[*]}] [d ${DP3[*]}]" \
    "$ENC3" "$DEC3"
else
  verdict 1 "vst3: FAIL (no $ENC3 or $DEC3: build the linux preset)"
fi

echo "time in the hosts:"
printf '  %s\n' "${timings[@]}"
echo "  total stage time: $(since "$T_START")s"
echo "hosts: $pass passed, $fail failed"
[ $fail = 0 ]
