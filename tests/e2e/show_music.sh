#!/usr/bin/env bash
# The shows with music on (the setup dialog's default), in a real window: without an audio device
# the program ends with one clear line and status 1; with SDL's disk audio driver each show plays
# two seconds of silence (the streaming buffer's first turn) and then its song, the very samples
# `showtool audio` renders (in a plain build), and Escape ends it with status 0; with music
# unticked in the dialog kestrel plays without opening any audio device.
# Runs its own virtual X server.
#   show_music.sh BUILD_DIR
set -euo pipefail
build=$1
here=$(cd "$(dirname "$0")" && pwd)

if ! command -v xvfb-run >/dev/null || ! command -v xdotool >/dev/null; then
  echo "show_music: xvfb-run and xdotool are needed (scripts/setup.sh installs them)" >&2
  exit 1
fi

exec xvfb-run -a -s "-screen 0 1280x1024x24 -noreset" bash "$here/scripts/show_music_session.sh" "$build"
