#!/usr/bin/env bash
# Sets everything up, builds, and runs every test (unit, GL, end-to-end) twice: in a plain build,
# then in a build with AddressSanitizer and UndefinedBehaviorSanitizer. Tests that need a real
# window run under a virtual X server. Then the fuzz targets replay their committed regression
# inputs and each runs for a short while (FUZZ_SECONDS, default 10), and everything that runs more
# than one thread runs under ThreadSanitizer.
#   bash scripts/test.sh
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
# Each stage's start, with the seconds since the run began: where a slow run spends its time.
stage() { echo "== [$SECONDS s] $*"; }
stage "setup"
bash "$root/scripts/setup.sh"

jobs=$(nproc)
stage "builds: plain, then sanitizers"
bash "$root/scripts/build.sh" "$root/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DENGINE_WERROR=ON \
  -DENGINE_LINE_TABLES_ONLY=ON -- -j"$jobs"
bash "$root/scripts/build.sh" "$root/build-sanitize" -DCMAKE_BUILD_TYPE=Debug -DENGINE_WERROR=ON \
  -DENGINE_SANITIZE=ON -DENGINE_BENCHMARKS=OFF -DENGINE_LINE_TABLES_ONLY=ON -- -j"$jobs"

run_tests() {  # build directory, further ctest options
  local dir=$1
  shift
  xvfb-run -a -s "-screen 0 1280x1024x24 -noreset" \
    ctest --test-dir "$dir" --output-on-failure --timeout 600 -j"$jobs" "$@"
}

stage "tests: plain build"
run_tests "$root/build"
stage "tests: sanitizer build"
# Three window scripts run in the plain build only: they watch, in real time and one at a time, what
# the window system and the sound device do to a playing show (full-screen modes, the focus going
# away, the disk audio's samples), and take two and a half minutes under the sanitizers for code
# that show_window, show_signals and show_platform_loss already run there.
sanitizer_skips=(-E '^e2e\.show_(fullscreen|focus_loss|music)$')
# intercept_tls_get_addr=0: the leak checker then keeps no record of the dynamic TLS blocks of
# libraries loaded at run time. For one of the GL driver's it could record a range at a made-up
# address (it guesses a block's bounds from the address alone), and its tracer then crashed at exit
# ("Tracer caught signal 11") after the test had passed, depending only on where memory happened to
# lie: the build directory's path was enough to bring it on or off. Static TLS, where the programs'
# own thread-locals live, is still scanned.
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:intercept_tls_get_addr=0 \
UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
LSAN_OPTIONS=suppressions="$root/tests/lsan.supp":print_suppressions=0 \
  run_tests "$root/build-sanitize" "${sanitizer_skips[@]}"

stage "fuzz: committed regression inputs, then each target for ${FUZZ_SECONDS:-10} s"
bash "$root/scripts/fuzz.sh" --replay
bash "$root/scripts/fuzz.sh" "${FUZZ_SECONDS:-10}"
stage "ThreadSanitizer: the audio thread, the music clock, the texture workers, a show run"
bash "$root/scripts/tsan.sh"
stage "done"
