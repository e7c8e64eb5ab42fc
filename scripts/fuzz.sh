#!/usr/bin/env bash
# Builds the fuzz configuration (clang, libFuzzer, AddressSanitizer and UndefinedBehaviorSanitizer)
# and runs every fuzz target, two at a time.
#   bash scripts/fuzz.sh [SECONDS]   run each target for SECONDS (default 600); new inputs are kept
#                                    in build-fuzz/corpus/<target>/, seeded from the shows' sources,
#                                    tests/fixtures and the authoring guide's examples
#   bash scripts/fuzz.sh --replay    run every committed regression input (fuzz/regressions/<target>/)
#                                    once; inputs under pending/ wait for a fix elsewhere and are
#                                    only listed
# A crash, a hang past the per-input time limit, a leak or an out-of-memory stops that target and
# leaves the input in build-fuzz/artifacts/<target>/; the script then ends with status 1.
# FUZZ_TARGETS picks targets (default: all four).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build-fuzz
mode=${1:-600}
targets=(${FUZZ_TARGETS:-project song source texture})

bash "$root/scripts/setup.sh"
bash "$root/scripts/build.sh" "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang \
  -DCMAKE_CXX_COMPILER=clang++ -DENGINE_FUZZ=ON -DENGINE_BENCHMARKS=OFF -DENGINE_LINE_TABLES_ONLY=ON -- fuzzers

# Leaks are checked at the end of each input; the GL driver is never loaded by the targets, so no
# suppressions are needed. A UB report stops the target like a crash.
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:intercept_tls_get_addr=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

# Seconds one input may take before it counts as a hang. The gate's limits bound what a stream
# costs; under AddressSanitizer the engine runs ten to thirty times slower than in the release
# build. The heaviest texture section the gate accepts (64 crystallize operators at 512 x 512)
# takes about one minute of CPU here, the heaviest project (those textures, a million faces, and
# four world events on 16,384 particles played for five seconds) 2 min 14 s, against 7 s in the
# release build. The limits leave a margin for a loaded machine; a real runaway (an operator or a
# loop that never ends) still stops at them.
timeout_of() {
  case "$1" in
    texture) echo 240 ;;
    project) echo 600 ;;
    *) echo 60 ;;
  esac
}

if [ "$mode" = "--replay" ]; then
  status=0
  for t in "${targets[@]}"; do
    for p in "$root/fuzz/regressions/$t"/pending/*; do
      [ -e "$p" ] && echo "== fuzz replay: $t: pending, not replayed: ${p#$root/}"
    done
    inputs=()
    for f in "$root/fuzz/regressions/$t"/*; do [ -f "$f" ] && inputs+=("$f"); done
    [ ${#inputs[@]} -gt 0 ] || continue
    echo "== fuzz replay: $t (${#inputs[@]} inputs)"
    if ! "$build/fuzz/${t}_fuzzer" -timeout="$(timeout_of "$t")" -rss_limit_mb=2048 "${inputs[@]}" \
        >"$build/replay-$t.log" 2>&1; then
      tail -40 "$build/replay-$t.log"
      echo "fuzz: a committed regression input of $t fails again (log: $build/replay-$t.log)" >&2
      status=1
    fi
  done
  exit $status
fi

case "$mode" in ''|*[!0-9]*) echo "fuzz: SECONDS must be a whole number, or --replay" >&2; exit 2 ;; esac
seeds=$build/seeds
rm -rf "$seeds"
"$build/fuzz/make_seeds" "$root" "$seeds"

run_target() {
  local t=$1
  mkdir -p "$build/corpus/$t" "$build/artifacts/$t"
  local dirs=("$build/corpus/$t" "$seeds/$t")
  [ -d "$root/fuzz/seeds/$t" ] && dirs+=("$root/fuzz/seeds/$t")
  [ -d "$root/fuzz/regressions/$t" ] && dirs+=("$root/fuzz/regressions/$t")
  "$build/fuzz/${t}_fuzzer" -max_total_time="$mode" -timeout="$(timeout_of "$t")" -rss_limit_mb=2048 \
    -dict="$root/fuzz/formats.dict" -artifact_prefix="$build/artifacts/$t/" -print_final_stats=1 \
    "${dirs[@]}" >"$build/fuzz-$t.log" 2>&1
}

status=0
summary() {
  local t=$1 rc=$2
  local done_line
  done_line=$(grep -E '^#[0-9]+[[:space:]]+(DONE|pulse|NEW|REDUCE|INITED)' "$build/fuzz-$t.log" | tail -1 | tr -s '[:space:]' ' ' || true)
  local execs
  execs=$(grep -E 'stat::number_of_executed_units' "$build/fuzz-$t.log" | awk '{print $2}' || true)
  echo "== fuzz $t: status $rc, ${execs:-?} executions, corpus $(ls "$build/corpus/$t" | wc -l) new files; ${done_line:-no stats}"
  if [ "$rc" -ne 0 ]; then
    grep -E 'ERROR|SUMMARY|fuzz:|Test unit written' "$build/fuzz-$t.log" | head -20 || true
    echo "fuzz: $t failed (log: $build/fuzz-$t.log)" >&2
    status=1
  fi
}

# Two at a time: the machine has two cores.
for ((i = 0; i < ${#targets[@]}; i += 2)); do
  pids=()
  names=()
  for t in "${targets[@]:i:2}"; do
    run_target "$t" &
    pids+=($!)
    names+=("$t")
  done
  for k in "${!pids[@]}"; do
    rc=0
    wait "${pids[$k]}" || rc=$?
    summary "${names[$k]}" "$rc"
  done
done
exit $status
