#!/usr/bin/env bash
# Sets everything up, builds, and plays kestrel: the setup dialog, then the show.
#   bash scripts/play.sh [kestrel|marlin]
# SHOW_BUILD_DIR chooses the build directory (default: build/, shared with scripts/test.sh).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
show=${1:-kestrel}
case "$show" in kestrel|marlin) ;; *) echo "play: unknown show '$show' (kestrel or marlin)" >&2; exit 2 ;; esac
build=${SHOW_BUILD_DIR:-$root/build}

bash "$root/scripts/setup.sh"
# A build directory keeps the options it was configured with; a new one gets the test build's.
options=()
[ -f "$build/CMakeCache.txt" ] || options=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DENGINE_WERROR=ON)
bash "$root/scripts/build.sh" "$build" "${options[@]}" -- "$show" showtool

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "play: no display here (neither DISPLAY nor WAYLAND_DISPLAY is set); render frames instead: $build/tools/showtool render --show $show --time 1000 -o frame.png" >&2
  exit 1
fi
exec "$build/shows/$show"
