#!/bin/bash
# Real third-party hosts against the freshly built binaries: Ardour 7.3 scans
# and renders the Linux module, LMMS 1.2 renders the 32-bit DLL through its
# Wine VST server, and each render must match the command line's render of
# the same input with the same parameters (lag 0, within 1e-4).
# usage: run-hosts.sh LINUX_MODULE WIN32_DLL VANTREL_CLI WORK_DIR
#   env: HOSTS (the shared host workflows; default ../shared/hosts from the
#   repository root), LMMS_WINEPREFIX (default WORK_DIR/../lmms-wineprefix).
# Exit status 0 only when every scan, render and comparison passed. A host
# run that fails is run once more (hosts have rare hiccups of their own, such
# as Ardour's short real-time take); a second failure fails. A mismatch is
# never retried.
set -uo pipefail
HERE=$(cd "$(dirname "$0")" && pwd)
HOSTS=${HOSTS:-$(cd "$HERE/../../.." && pwd)/shared/hosts}
[ $# -eq 4 ] || { sed -n 2,12p "$0"; exit 2; }
SO=$(realpath "$1") DLL=$(realpath "$2") CLI=$(realpath "$3") W=$4
export HOSTS
export LMMS_WINEPREFIX=${LMMS_WINEPREFIX:-$(realpath -m "$W/../lmms-wineprefix")}
PY=/usr/bin/python3

missing=()
for f in "$SO" "$DLL" "$CLI"; do [ -f "$f" ] || missing+=("$f"); done
for t in /usr/lib/ardour7/ardour-vst-scanner /usr/bin/ardour7-lua /usr/bin/lmms \
         /usr/lib/i386-linux-gnu/lmms/RemoteVstPlugin /usr/bin/xvfb-run /usr/bin/sox "$HOSTS/ardour-render.sh"; do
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

# host NAME LOG COMMAND...: a host run, retried once when it fails.
host() {
  local name=$1 log=$2 t0 attempt; shift 2
  t0=$(now)
  for attempt in 1 2; do
    if "$@" > "$log" 2>&1; then
      timings+=("$(printf '%-34s %6ss%s' "$name" "$(since "$t0")" "$([ $attempt = 2 ] && echo ' (second try)')")")
      return 0
    fi
    echo "$name: host run $attempt failed; its log ends:"
    tail -15 "$log" | sed 's/^/    /'
    cp "$log" "$log.$attempt"
  done
  timings+=("$(printf '%-34s %6ss (failed twice)' "$name" "$(since "$t0")")")
  return 1
}

verdict() { # NAME STATUS LINE
  if [ "$2" = 0 ]; then pass=$((pass + 1)); else fail=$((fail + 1)); fi
  results+=("$3")
  echo "$3"
}

# cli LOG ARGS...: the command line's reference render.
cli() {
  local log=$1; shift
  "$CLI" "$@" --plugin "$SO" --quiet > "$log" 2>&1 || { echo "vantrel $1 failed:"; sed 's/^/    /' "$log"; return 1; }
}

params_args() { local a; for a in "$@"; do printf -- '--param\n%s\n' "$a"; done; }

T_START=$(now)

# --- Ardour's scanner and an instance's parameter list ---
if host "ardour-scan" "$W/scan.log" bash "$HOSTS/ardour-scan.sh" "$SO"; then
  line=$($PY "$HERE/check-scan.py" "$W/scan.log"); st=$?
  [ $st = 0 ] || grep '^scan:' <<< "$line" | sed 's/^/    /'
  verdict scan $st "$(tail -1 <<< "$line")"
else
  verdict scan 1 "ardour-scan: FAIL (scanner or instance failed twice)"
fi

# --- one track, one instance: each host at 44.1 and 48 kHz ---
# pad position, one level, and the linear pan law, as a host sends them
declare -A PARAMS=([44100]="0=0.2 1=0.65 5=0.85 21=1" [48000]="0=0.8 1=0.3 6=0.4 21=1")
for rate in 44100 48000; do
  pad=$((rate / 2))  # ardour-render.sh pads both ends with half a second
  read -r -a P <<< "${PARAMS[$rate]}"
  mapfile -t PA < <(params_args "${P[@]}")
  $PY "$HERE/stimulus.py" "$W/in$rate.wav" $rate
  $PY "$HERE/stimulus.py" "$W/in$rate-padded.wav" $rate $pad $pad

  # Ardour: the reference is the command line's render of the padded input
  label="ardour ${rate} Hz [${P[*]}]"
  if cli "$W/cli-a$rate.log" encode "$W/in$rate-padded.wav" "$W/ref-a$rate.wav" "${PA[@]}" \
     && host "ardour-render $rate" "$W/ardour$rate.log" \
          bash "$HOSTS/ardour-render.sh" "$SO" "$W/in$rate.wav" "$W/ardour$rate.wav" "${P[@]}"; then
    line=$($PY "$HERE/compare.py" "$label" "$W/ref-a$rate.wav" "$W/ardour$rate.wav" $pad); st=$?
    verdict "$label" $st "$line"
  else
    verdict "$label" 1 "$label FAIL (no render)"
  fi

  # LMMS pads the end only; the input's own tail is silence, so the
  # reference is the command line's render of the input itself
  label="lmms ${rate} Hz [${P[*]}]"
  if cli "$W/cli-l$rate.log" encode "$W/in$rate.wav" "$W/ref-l$rate.wav" "${PA[@]}" \
     && host "lmms-render $rate" "$W/lmms$rate.log" \
          bash "$HOSTS/lmms-render.sh" "$DLL" "$W/in$rate.wav" "$W/lmms$rate.wav" "${P[@]}"; then
    line=$($PY "$HERE/compare.py" "$label" "$W/ref-l$rate.wav" "$W/lmms$rate.wav"); st=$?
    if [ $st = 0 ] && ! grep -q 'unique ID: AVnT' "$W/lmms$rate.log"; then
      line="$line (but LMMS did not report the unique ID AVnT)"; st=1
    fi
    verdict "$label" $st "$line"
  else
    verdict "$label" 1 "$label FAIL (no render)"
  fi
done

# --- four tracks, one instance each at its speaker, summed on the master bus ---
rate=48000 pad=24000
mkdir -p "$W/stems" "$W/stems-padded"
$PY "$HERE/stimulus.py" --stems "$W/stems" $rate
$PY "$HERE/stimulus.py" --stems "$W/stems-padded" $rate $pad $pad
label="ardour 4 tracks ${rate} Hz L/C/R/S"
S=$W/stems-padded
if cli "$W/cli-stems.log" encode-stems "$S/L.wav" "$S/C.wav" "$S/R.wav" "$S/S.wav" "$W/ref-stems.wav" \
   && host "ardour-stems $rate" "$W/stems.log" bash "$HERE/ardour-stems.sh" "$SO" "$W/stems.wav" \
        "L=$W/stems/L.wav:0=0,1=0" "C=$W/stems/C.wav:0=0.5,1=0" \
        "R=$W/stems/R.wav:0=1,1=0" "S=$W/stems/S.wav:0=0.5,1=1"; then
  line=$($PY "$HERE/compare.py" "$label" "$W/ref-stems.wav" "$W/stems.wav" $pad); st=$?
  verdict "$label" $st "$line"
else
  verdict "$label" 1 "$label FAIL (no render)"
fi

echo "time in the hosts:"
printf '  %s\n' "${timings[@]}"
echo "  total stage time: $(since "$T_START")s"
echo "hosts: $pass passed, $fail failed"
[ $fail = 0 ]
