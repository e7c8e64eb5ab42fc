#!/usr/bin/env bash
# Rerenders every golden frame and song digest under tests/golden/ with the plain build (build/)
# and says what changed: each frame (how many pixels, by how much), each stretch of song (which
# chunks of 0.1 s), and the OpenGL that made them. Run it after an intended change to what the
# shows draw or play, look at what it lists and at the changed frames, and commit the
# goldens with the change.
#   bash scripts/refresh-golden.sh
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/setup.sh"
bash "$root/scripts/build.sh" "$root/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DENGINE_WERROR=ON -- -j"$(nproc)" \
  showtool e2e_tests
mkdir -p "$root/tests/golden"
# The golden tests, told to write what they render over the goldens instead of failing on it.
SHOW_GOLDEN_REFRESH=1 "$root/build/tests/e2e_tests" --gtest_filter='Golden*' --gtest_brief=1
if command -v git >/dev/null 2>&1 && git -C "$root" rev-parse --git-dir >/dev/null 2>&1; then
  echo "== files changed under tests/golden:"
  git -C "$root" status --short -- tests/golden
fi
