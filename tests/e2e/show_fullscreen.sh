#!/usr/bin/env bash
# The shows driven through their setup dialog by keys alone, full-screen at a size the display
# lacks (scaled to the whole screen, aspect kept) and at one it has (a mode change that survives
# another window taking the focus), and windowed with music off. Each part runs its own virtual X
# server with a single screen mode.
#   show_fullscreen.sh BUILD_DIR
set -euo pipefail
build=$1
here=$(cd "$(dirname "$0")" && pwd)

for tool in xvfb-run xdotool xwininfo xev xmessage ffmpeg; do
  command -v "$tool" >/dev/null || {
    echo "show_fullscreen: $tool is needed (scripts/setup.sh installs it)" >&2
    exit 1
  }
done

# A 16:9 screen without a 640 x 480 or 800 x 600 mode.
xvfb-run -a -s "-screen 0 1280x720x24 -noreset" bash "$here/scripts/show_fullscreen_session.sh" "$build" scaled
# A screen whose only mode is 640 x 480.
xvfb-run -a -s "-screen 0 640x480x24 -noreset" bash "$here/scripts/show_fullscreen_session.sh" "$build" focus
