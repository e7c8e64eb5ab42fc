#!/usr/bin/env bash
# Sets everything up, builds, and plays kestrel: the setup dialog, then the show.
#   bash scripts/play.sh [kestrel|marlin]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
show=${1:-kestrel}
case "$show" in kestrel|marlin) ;; *) echo "play: unknown show '$show' (kestrel or marlin)" >&2; exit 2 ;; esac

bash "$root/scripts/setup.sh"
bash "$root/scripts/build.sh" "$root/build" -DCMAKE_BUILD_TYPE=Release -- "$show" showtool

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "play: no display here (neither DISPLAY nor WAYLAND_DISPLAY is set); render frames instead: $root/build/tools/showtool render --show $show --time 1000 -o frame.png" >&2
  exit 1
fi
exec "$root/build/shows/$show"
