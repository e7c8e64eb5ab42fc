#!/usr/bin/env bash
# A show program in a real window: the setup dialog is accepted with Enter, the show window with
# the show's title appears, and Escape ends the program with status 0. Runs its own virtual X
# server, so it never shares a display (or the keyboard focus) with other tests.
#   show_window.sh BUILD_DIR
set -euo pipefail
build=$1
here=$(cd "$(dirname "$0")" && pwd)

if ! command -v xvfb-run >/dev/null || ! command -v xdotool >/dev/null; then
  echo "show_window: xvfb-run and xdotool are needed (scripts/setup.sh installs them)" >&2
  exit 1
fi

exec xvfb-run -a -s "-screen 0 1280x1024x24 -noreset" bash "$here/scripts/show_window_session.sh" "$build"
