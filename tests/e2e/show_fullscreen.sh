#!/usr/bin/env bash
# The shows driven through their setup dialog by keys alone: kestrel full-screen at a size the
# display lacks (scaled to the whole screen, aspect kept), marlin windowed, centred, with music
# off. Runs its own virtual X server whose single screen mode is 1280 x 720.
#   show_fullscreen.sh BUILD_DIR
set -euo pipefail
build=$1
here=$(cd "$(dirname "$0")" && pwd)

for tool in xvfb-run xdotool xwininfo ffmpeg; do
  command -v "$tool" >/dev/null || {
    echo "show_fullscreen: $tool is needed (Debian packages xvfb, xdotool, x11-utils and ffmpeg)" >&2
    exit 1
  }
done

exec xvfb-run -a -s "-screen 0 1280x720x24 -noreset" bash "$here/scripts/show_fullscreen_session.sh" "$build" scaled
