#!/bin/bash
# The UI in jalv.gtk3, run by run-lv2.sh under xvfb-run: a dummy JACK server
# of its own, jalv embedding the panel, the panel's pixels against the raster
# rendering of the same port values, and a press on the pad reaching the
# plug-in's pad ports, seen in the meters of a click track (jack_metro): at
# C before the press, at L after it.
# usage: jalv-ui.sh BUILD_DIR WORK_DIR   (needs DISPLAY)
# Prints one line per check, each ending in PASS or FAIL; exits non-zero
# when any failed.
set -uo pipefail
BUILD=$1 W=$2
URI=urn:brennick:vantrel
CHECK=$BUILD/tests/lv2/lv2_panel_check
# a non-default state, so that the panel shows more than a new instance
STATE=(level_s=-3 surround_limit=40 level_lt=2)
export LV2_PATH=$BUILD/bundles
export JACK_DEFAULT_SERVER=vantrel-lv2-$$-$RANDOM
server= pids=()
# stop PID...: TERM, up to 5 s to go, then KILL
stop() {
  local p _ alive
  kill "$@" 2> /dev/null
  for _ in $(seq 25); do
    alive=0; for p in "$@"; do kill -0 "$p" 2> /dev/null && alive=1; done
    [ $alive = 0 ] && return; sleep 0.2
  done
  kill -9 "$@" 2> /dev/null
}
# The clients before the server: a JACK client whose server has gone can
# hang in its own exit and ignore TERM.
cleanup() {
  [ ${#pids[@]} -gt 0 ] && stop "${pids[@]}"
  [ -n "$server" ] && stop "$server"
  wait 2> /dev/null
}
trap cleanup EXIT
failed=0
say() { echo "$1"; case $1 in *FAIL*) failed=1 ;; esac; }

jackd -n "$JACK_DEFAULT_SERVER" -d dummy -r 48000 -p 256 > "$W/jackd.log" 2>&1 & server=$!
jack_wait -w -t 10 > /dev/null 2>&1 || { say "jack dummy server: FAIL"; sed 's/^/    /' "$W/jackd.log"; exit 1; }
C=(); for s in "${STATE[@]}"; do C+=(-c "$s"); done
jalv.gtk3 --no-menu --print-controls --jack-name vantrel "${C[@]}" "$URI" > "$W/jalv.out" 2> "$W/jalv.err" & pids+=($!)
for _ in $(seq 50); do jack_lsp 2> /dev/null | grep -q '^vantrel:in_1$' && break; sleep 0.2; done

say "$("$CHECK" "$W/jalv-panel.png" "${STATE[@]}")"

# Clicks well below full scale: Lt's peaks on a click run some 7 dB over the
# C feed's, and with level_lt at +2 dB a 0.9 click lit Lt's clip light in
# the C run now and then, which the pressed panel's reference lacks.
jack_metro -n metro -b 300 -A 0.5 -D 40 -f 440 > "$W/metro.log" 2>&1 & pids+=($!)
for _ in $(seq 50); do jack_lsp 2> /dev/null | grep -q '^metro:' && break; sleep 0.2; done
click=$(jack_lsp | grep '^metro:' | head -1)
# meters PLACE: the highest L and C meter values jalv printed while the clicks played
meters() {
  local from
  from=$(wc -l < "$W/jalv.out")
  jack_connect "$click" vantrel:in_1 && jack_connect "$click" vantrel:in_2
  sleep 1.5
  jack_disconnect "$click" vantrel:in_1; jack_disconnect "$click" vantrel:in_2
  # meters are in dB, -40 (nothing lit) to 0
  tail -n +"$((from + 1))" "$W/jalv.out" | awk -v place="$1" '
    BEGIN { l = -40; c = -40 }
    $1 == "meter_l" && $3 > l { l = $3 } $1 == "meter_c" && $3 > c { c = $3 }
    END { ok = place == "C" ? (c > -40 && l == -40) : (l > -40 && c == -40)
          printf "jalv meters with the source at %s: %s (meter_l %.1f dB, meter_c %.1f dB)\n", place, ok ? "PASS" : "FAIL", l, c }'
  sleep 2  # the held peaks fall back to nothing before the next screenshot
}
say "$(meters C)"
say "$("$CHECK" --press "$W/jalv-panel-pressed.png" "${STATE[@]}")"
say "$(meters L)"
grep -v -E '^(UI|Comm buffers|Update rate):' "$W/jalv.err" | grep -q . && { echo "jalv said:"; sed 's/^/    /' "$W/jalv.err"; }
exit $failed
