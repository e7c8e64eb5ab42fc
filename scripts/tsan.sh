#!/usr/bin/env bash
# Runs everything that uses more than one thread under ThreadSanitizer, in its own build
# (build-tsan/): thread_tests (the audio thread and the music clock, one test streaming through
# SDL's dummy device; the clocks; the texture generator's worker threads), and
# kestrel itself in a real window under a virtual X server with the dummy audio driver, from its
# setup dialog through a few seconds of show with the music playing to Escape.
#   bash scripts/tsan.sh
# Only the targets these need are built. A race report fails the run.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build-tsan

bash "$root/scripts/setup.sh"
bash "$root/scripts/build.sh" "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DENGINE_WERROR=ON -DENGINE_TSAN=ON \
  -DENGINE_BENCHMARKS=OFF -DENGINE_LINE_TABLES_ONLY=ON -- thread_tests kestrel

# exitcode: a program that raced ends with 66, whatever it would have returned. The suppressions
# name races inside libraries built without ThreadSanitizer, never the engine's own code.
export TSAN_OPTIONS="halt_on_error=1:exitcode=66:second_deadlock_stack=1:suppressions=$root/tests/tsan.supp"
export SDL_AUDIODRIVER=dummy

echo "== tsan: threaded unit tests"
"$build/tests/thread_tests"

echo "== tsan: kestrel in a window, with music"
xvfb-run -a -s "-screen 0 1280x1024x24 -noreset" bash "$root/tests/tsan/show_run_session.sh" "$build"
