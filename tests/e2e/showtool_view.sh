#!/usr/bin/env bash
# showtool view in a real window: --screenshot-at T writes render --time T's frame byte for byte
# (both shows), and driven by keys the viewer pauses and holds its picture, seeks by seconds and
# bars to render's frames, and plays a loop within its range. Runs its own virtual X server.
#   showtool_view.sh BUILD_DIR
set -euo pipefail
build=$1
here=$(cd "$(dirname "$0")" && pwd)

if ! command -v xvfb-run >/dev/null || ! command -v xdotool >/dev/null; then
  echo "showtool_view: xvfb-run and xdotool are needed (scripts/setup.sh installs them)" >&2
  exit 1
fi

exec xvfb-run -a -s "-screen 0 1280x1024x24 -noreset" bash "$here/scripts/showtool_view_session.sh" "$build"
