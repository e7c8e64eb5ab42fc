#!/usr/bin/env bash
# kestrel full-screen at a display mode the screen has (a mode change) keeps its window mapped,
# full-screen and drawing when another window takes the focus, and asks the window manager for
# nothing (neither to leave full-screen nor to minimise). Runs its own virtual X server whose
# single screen mode is 640 x 480.
#   show_focus_loss.sh BUILD_DIR
set -euo pipefail
build=$1
here=$(cd "$(dirname "$0")" && pwd)

for tool in xvfb-run xdotool xwininfo xev xmessage ffmpeg; do
  command -v "$tool" >/dev/null || {
    echo "show_focus_loss: $tool is needed (Debian packages xvfb, xdotool, x11-utils and ffmpeg)" >&2
    exit 1
  }
done

exec xvfb-run -a -s "-screen 0 640x480x24 -noreset" bash "$here/scripts/show_fullscreen_session.sh" "$build" focus
