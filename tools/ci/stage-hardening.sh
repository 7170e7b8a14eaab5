#!/usr/bin/env bash
# Hardening stage: every Linux test under ASan+UBSan, the concurrency tests
# under TSan, each fuzzer for a bounded time (FUZZ_SECONDS, default 60) after
# its corpus replays as a test, and the long run on the release build.
# Exit status is non-zero when any of them fails.
set -uo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
cd "$root"
jobs=$(nproc)
fuzz_seconds=${FUZZ_SECONDS:-60}
status=0
summary=()
stage_start=$(date +%s)

step() {  # step NAME COMMAND...: runs, times and records one step
  local name=$1; shift
  local t0=$(date +%s)
  echo "-- $name"
  if "$@"; then
    summary+=("ok    $name ($(( $(date +%s) - t0 )) s)")
  else
    summary+=("FAIL  $name ($(( $(date +%s) - t0 )) s)")
    status=1
  fi
}

asan_build() { cmake --preset linux-asan >/dev/null && cmake --build --preset linux-asan -j "$jobs"; }
asan_tests() { ctest --preset linux-asan -j "$jobs"; }
tsan_build() { cmake --preset linux-tsan >/dev/null && cmake --build --preset linux-tsan -j "$jobs"; }
# A failing ThreadSanitizer report fails the test (exit 66); -V keeps the call counts in the log.
tsan_tests() { ctest --preset linux-tsan -V | grep -E '^[0-9]+: (concurrency:|\[  (PASSED|FAILED))|tests passed|WARNING: ThreadSanitizer'; return "${PIPESTATUS[0]}"; }

fuzz_all() {
  local dir=build/linux-asan/tests/fuzz
  local out=build/linux-asan/fuzz-run
  rm -rf "$out" && mkdir -p "$out"
  local pids=() names=()
  for fuzzer in "$dir"/*_fuzzer; do
    [ -x "$fuzzer" ] || continue
    local name=$(basename "$fuzzer" _fuzzer)
    # New inputs go to a scratch corpus; the repo's corpus is only read.
    mkdir -p "$out/$name/corpus" "$out/$name/artifacts"
    # The command line's own output and error lines would flood the log
    # (libFuzzer and the sanitizers still report on a stderr of their own).
    local quiet=()
    [ "$name" = cli ] && quiet=(-close_fd_mask=3)
    LSAN_OPTIONS=suppressions=$root/tools/ci/lsan.supp \
    "$fuzzer" -max_total_time="$fuzz_seconds" -print_final_stats=1 -timeout=20 -rss_limit_mb=4096 "${quiet[@]}" \
      -artifact_prefix="$out/$name/artifacts/" "$out/$name/corpus" "tests/fuzz/corpus/$name" \
      >"$out/$name/log" 2>&1 &
    pids+=($!) names+=("$name")
  done
  [ ${#pids[@]} -gt 0 ] || { echo "no fuzzers built"; return 1; }
  local rc=0
  for i in "${!pids[@]}"; do
    local name=${names[$i]}
    if wait "${pids[$i]}"; then
      echo "$name: $(grep -E 'stat::number_of_executed_units' "$out/$name/log" | awk '{print $2}') executions," \
           "$(ls "$out/$name/corpus" | wc -l) corpus entries"
    else
      echo "$name: FAILED; crash input in $out/$name/artifacts/"; tail -40 "$out/$name/log"; rc=1
    fi
  done
  return $rc
}

longrun() {
  cmake --preset linux >/dev/null && cmake --build --preset linux -j "$jobs" --target longrun_check &&
    build/linux/tests/longrun/longrun_check
}

step "ASan+UBSan build" asan_build
step "ASan+UBSan tests (every Linux test, corpus replays)" asan_tests
step "TSan build" tsan_build
step "TSan concurrency tests" tsan_tests
step "fuzzers, ${fuzz_seconds} s each" fuzz_all
step "long run, 2^31 + 10^6 samples" longrun

echo "== hardening summary"
printf '%s\n' "${summary[@]}"
echo "total $(( $(date +%s) - stage_start )) s"
exit $status
