#!/usr/bin/env bash
# More than 2^31 bytes through pipes: a generated streamed WAV (placeholder
# sizes, as sox and ffmpeg write on a pipe) through `encode - -`, its
# streamed Lt/Rt through `decode - -`, that through `check -`. Each stage
# must take every frame: a reader that believes the header's 32-bit size
# stops at 2 or 4 GiB. 64-bit float samples at 8 kHz keep the frames few
# (16 bytes a stereo frame, 140 million frames: 2.24 GB per pipe).
#   long_stream.sh VANTREL_EXE
set -uo pipefail
exe=$1
frames=140000000
work=$(mktemp -d "${TMPDIR:-/tmp}/vantrel-long.XXXXXX")
trap 'rm -rf "$work"' EXIT

python3 - "$frames" <<'PY' |
import math, struct, sys
frames, rate = int(sys.argv[1]), 8000
out = sys.stdout.buffer
out.write(b"RIFF" + struct.pack("<I", 0xFFFFFFFF) + b"WAVEfmt " + struct.pack("<IHHIIHHH", 18, 3, 1, rate, rate * 8, 8, 64, 0)
          + b"fact" + struct.pack("<II", 4, 0xFFFFFFFF) + b"data" + struct.pack("<I", 0xFFFFFFFF))
period = struct.pack("<8d", *(0.25 * math.sin(2 * math.pi * i / 8) for i in range(8)))
block = period * 16384
n = frames
while n >= 16384 * 8:
    out.write(block)
    n -= 16384 * 8
out.write(period * (n // 8) + period[: 8 * (n % 8)])
PY
  "$exe" encode - - 2>"$work/encode.err" | "$exe" decode - - --layout stereo 2>"$work/decode.err" |
  "$exe" check - --json >"$work/check.json" 2>"$work/check.err"
rcs=("${PIPESTATUS[@]}")
status=0
fail() { echo "FAIL $*"; status=1; }
[ "${rcs[0]}" = 0 ] || fail "the generator exited ${rcs[0]}"
[ "${rcs[1]}" = 0 ] || fail "encode exited ${rcs[1]}: $(head -c 300 "$work/encode.err")"
[ "${rcs[2]}" = 0 ] || fail "decode exited ${rcs[2]}: $(head -c 300 "$work/decode.err")"
# check's exit 1 is a warning about the audio, not a failure to read it.
[ "${rcs[3]}" -le 1 ] || fail "check exited ${rcs[3]}: $(head -c 300 "$work/check.err")"
grep -q "($frames frames)" "$work/encode.err" || fail "encode did not read $frames frames: $(grep input "$work/encode.err")"
grep -q "($frames frames)" "$work/decode.err" || fail "decode did not read $frames frames: $(grep input "$work/decode.err")"
grep -q "\"frames\": $frames," "$work/check.json" || fail "check did not read $frames frames: $(grep frames "$work/check.json")"
[ $status -eq 0 ] && echo "ok    $frames frames ($(( frames * 16 )) bytes per pipe) through encode - -, decode - -, check -"
exit $status
