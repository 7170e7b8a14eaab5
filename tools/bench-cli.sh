#!/usr/bin/env bash
# Whole-job throughput of `vantrel encode` on one core, against the I/O floor
# (a plain libsndfile float copy) and two ffmpeg peers, on a 10-minute
# 44.1 kHz stereo float file in /dev/shm. Prints x real time for each.
#   tools/bench-cli.sh [BUILD-DIR]     (default: build/linux; build it first)
# BENCH_CORE picks the core (default: the last one), BENCH_RUNS the runs per
# job (default 3, the best counts), BENCH_SECONDS the file length (600).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build/linux}
vantrel=$build/vantrel
peer=${PEER_FFMPEG:-$root/../shared/bench/peer-ffmpeg.sh}
[ -x "$vantrel" ] || { echo "bench-cli: no $vantrel; build first (cmake --build --preset linux)" >&2; exit 1; }
[ -f "$peer" ] || { echo "bench-cli: no peer script at $peer (set PEER_FFMPEG)" >&2; exit 1; }
for tool in sox ffmpeg taskset cc; do
  command -v $tool >/dev/null || { echo "bench-cli: needs $tool" >&2; exit 1; }
done

core=${BENCH_CORE:-$(( $(nproc) - 1 ))}
runs=${BENCH_RUNS:-3}
seconds=${BENCH_SECONDS:-600}
work=$(mktemp -d /dev/shm/vantrel-bench-XXXXXX)
trap 'rm -rf "$work"' EXIT

echo "inputs: ${seconds} s, 44100 Hz float, stereo and 4-channel, in $work"
sox -q -n -r 44100 -c 2 -e floating-point -b 32 "$work/in.wav" synth "$seconds" pinknoise vol 0.5
sox -q -n -r 44100 -c 4 -e floating-point -b 32 "$work/in4.wav" synth "$seconds" pinknoise vol 0.5
cc -O2 -o "$work/sndfile-copy" "$root/bench/cli/sndfile-copy.c" -lsndfile

calc() { awk "BEGIN { print ($1) }"; }

# best wall time of $runs runs of "$@" on one core, in seconds
best() {
  local best_t="" t0 t1 t
  for _ in $(seq "$runs"); do
    t0=$(date +%s.%N)
    taskset -c "$core" "$@" >/dev/null
    t1=$(date +%s.%N)
    t=$(calc "$t1 - $t0")
    if [ -z "$best_t" ] || [ "$(calc "$t < $best_t")" = 1 ]; then best_t=$t; fi
  done
  echo "$best_t"
}

t_copy=$(best "$work/sndfile-copy" "$work/in.wav" "$work/copy.wav")
t_vantrel=$(best "$vantrel" encode "$work/in.wav" "$work/out.wav" --quiet)
# With the summary: its loudness meter runs on a second thread, here on the same core.
t_summary=$(best "$vantrel" encode "$work/in.wav" "$work/out.wav")
t_quad=$(best bash "$peer" quadrature "$work/in.wav" "$work/quad.wav")
t_matrix=$(best bash "$peer" matrix "$work/in4.wav" "$work/matrix.wav")

row() { printf '%-34s %8.3f s %8.0f x real time\n' "$1" "$2" "$(calc "$seconds / $2")"; }
echo
echo "one core (cpu $core), best of $runs, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //')"
row "libsndfile float copy (I/O floor)" "$t_copy"
row "vantrel encode --quiet" "$t_vantrel"
row "vantrel encode (with its summary)" "$t_summary"
row "peer-ffmpeg.sh quadrature" "$t_quad"
row "peer-ffmpeg.sh matrix (4 ch in)" "$t_matrix"
echo
status=0
check() { # name value op limit
  if [ "$(calc "$2 $3 $4")" = 1 ]; then printf '  ok    %-52s %.2f (%s %s)\n' "$1" "$2" "$3" "$4"
  else printf '  MISS  %-52s %.2f (%s %s)\n' "$1" "$2" "$3" "$4"; status=1; fi
}
targets() { # label time
  check "$1: x real time" "$(calc "$seconds / $2")" ">=" 500
  check "$1: speed / quadrature peer speed" "$(calc "$t_quad / $2")" ">=" 3
  check "$1: time / libsndfile copy time" "$(calc "$2 / $t_copy")" "<=" 3
}
echo "targets"
targets "encode --quiet" "$t_vantrel"
targets "encode with its summary" "$t_summary"
exit $status
