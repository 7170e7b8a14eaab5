#!/usr/bin/env bash
# The command line against a hostile caller: signals while a FIFO or pipe
# blocks, closed standard streams, a full standard output, an output that is
# the input it reads, a rate no filter is designed for. One table, one
# shape: a command run in the scratch folder (with a time limit), the exit
# status and a line of stderr it must give, and then every file there as it
# was (nothing replaced, nothing left behind).
#   hostile_cases.sh VANTREL_EXE
set -uo pipefail
exe=$(readlink -f "$1")
work=$(mktemp -d "${TMPDIR:-/tmp}/vantrel-hostile.XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1

python3 - <<'PY'
import math, struct, wave
def write(name, seconds, rate=44100, channels=2):
    with wave.open(name, "wb") as w:
        w.setnchannels(channels); w.setsampwidth(2); w.setframerate(rate)
        n = int(seconds * rate)
        w.writeframes(b"".join(struct.pack("<h", int(9000 * math.sin(i * 0.06))) * channels for i in range(n)))
write("in.wav", 1)
write("high.wav", 0.05, rate=1600000)
PY
mkfifo fifo.wav hold.fifo
# Open both ways by this shell, so it never blocks an open: a reader of it
# waits for a writer that never writes.
exec 3<>hold.fifo

# interrupt SIGNAL COMMAND...: COMMAND in the background, the signal 0.5 s
# later; its exit status, or 124 when it is still running 3 s after that.
interrupt() {
  local sig=$1; shift
  "$@" <&0 &  # a background job would otherwise read /dev/null
  local pid=$!
  sleep 0.5
  kill -"$sig" $pid
  for _ in $(seq 1 300); do kill -0 $pid 2>/dev/null || break; sleep 0.01; done
  if kill -0 $pid 2>/dev/null; then kill -KILL $pid; wait $pid; return 124; fi
  wait $pid
}

v=$exe
# name | exit | stderr must hold | command (bash, in the scratch folder)
cases=(
  "decode, SIGINT while its FIFO input blocks|130|vantrel: interrupted|interrupt INT $v decode fifo.wav out.wav"
  "decode, SIGTERM while its FIFO input blocks|130|vantrel: interrupted|interrupt TERM $v decode fifo.wav out.wav"
  "check, SIGINT while its FIFO input blocks|130|vantrel: interrupted|interrupt INT $v check fifo.wav"
  "check, SIGTERM while its FIFO input blocks|130|vantrel: interrupted|interrupt TERM $v check fifo.wav"
  "check -, SIGINT while standard input waits|130|vantrel: interrupted|interrupt INT $v check - <hold.fifo"
  "decode -, SIGTERM while standard input waits|130|vantrel: interrupted|interrupt TERM $v decode - out.wav <hold.fifo"
  "decode - with standard input closed|3|standard input: is closed|timeout 5 $v decode - out.wav <&-"
  "check - with standard input closed|3|standard input: is closed|timeout 5 $v check - <&-"
  "encode - with standard input closed|3|standard input: is closed|timeout 5 $v encode - out.wav <&-"
  "decode - with standard input write-only|3|standard input: is closed or not open for reading|timeout 5 $v decode - out.wav 0>/dev/null"
  "check --json to a full disk|5|standard output: write failed: No space left on device|$v check in.wav --json >/dev/full"
  "check to a full disk|5|standard output: write failed: No space left on device|$v check in.wav >/dev/full"
  "info --json to a full disk|5|standard output: write failed: No space left on device|$v info --json >/dev/full"
  "check with standard output closed|5|standard output: write failed|$v check in.wav >&-"
  "decode - in.wav < in.wav|2|in.wav: is also the input (standard input)|$v decode - in.wav <in.wav"
  "encode - in.wav < in.wav|2|in.wav: is also an input (standard input)|$v encode - in.wav <in.wav"
  "decode in.wav - >> in.wav|2|standard output: is also the input|$v decode in.wav - >>in.wav"
  "decode at 1.6 MHz warns of the rate|0|1600000 Hz is outside 1000 to 1536000 Hz; the decoder keeps its 44100 Hz|$v decode high.wav - --quiet >/dev/null"
)

# What the folder holds: names, and the regular files' sums (a FIFO's open would block).
files() { ls -A | grep -vx .err; find . -maxdepth 1 -type f ! -name .err -exec md5sum {} + | sort; }

failures=0
for row in "${cases[@]}"; do
  IFS='|' read -r name want needle command <<<"$row"
  before=$(files)
  start=$(date +%s%N)
  ( eval "$command" ) 2>"$work/.err"
  rc=$?
  ms=$(( ($(date +%s%N) - start) / 1000000 ))
  after=$(files)
  problems=()
  [ "$rc" = "$want" ] || problems+=("exit $rc, expected $want")
  grep -qF -- "$needle" "$work/.err" || problems+=("stderr lacks '$needle'")
  [ "$before" = "$after" ] || problems+=("files changed: $(diff <(echo "$before") <(echo "$after") | tr '\n' ' ')")
  if [ ${#problems[@]} -eq 0 ]; then
    echo "ok    $name: exit $rc in $ms ms: $(grep -F -- "$needle" "$work/.err" | head -1)"
  else
    echo "FAIL  $name: ${problems[*]}: $(head -c 300 "$work/.err")"
    failures=$((failures + 1))
  fi
  rm -f "$work/.err"
done
[ $failures -eq 0 ] && echo "all hostile cases passed" || echo "$failures hostile case(s) failed"
exit $(( failures > 0 ))
