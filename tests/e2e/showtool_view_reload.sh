#!/usr/bin/env bash
# showtool view on a show directory from `showtool new`, its sources edited while it plays: a
# texture edit changes the picture at the same show time (render's frame of the edited show), a
# broken edit reports its error with file and line and keeps the last show, the fix brings the new
# show, and a song edit plays from the same time the song `showtool audio --from T` renders (the
# disk audio driver's samples); with the inspectors open the picture is still render's; a project
# source given alone is watched as well. Runs its own virtual X server.
#   showtool_view_reload.sh BUILD_DIR
set -euo pipefail
build=$1
here=$(cd "$(dirname "$0")" && pwd)

if ! command -v xvfb-run >/dev/null || ! command -v xdotool >/dev/null; then
  echo "showtool_view_reload: xvfb-run and xdotool are needed (scripts/setup.sh installs them)" >&2
  exit 1
fi

exec xvfb-run -a -s "-screen 0 1280x1024x24 -noreset" bash "$here/scripts/showtool_view_reload_session.sh" "$build"
