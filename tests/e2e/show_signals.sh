#!/usr/bin/env bash
# Signals and a sound device that goes away: SIGINT, SIGTERM and SIGHUP end a playing show (and
# the setup dialog) as Escape does, with status 128 + the signal's number; a sound server killed
# under a show with music leaves the show running, with one line saying the music stopped. Starts
# its own X servers (Xvfb picks free displays) and its own PulseAudio server with a null sink.
#   show_signals.sh BUILD_DIR
set -euo pipefail
build=$1
here=$(cd "$(dirname "$0")" && pwd)

for tool in Xvfb xdotool pulseaudio; do
  command -v "$tool" >/dev/null || {
    echo "show_signals: $tool is needed (Debian packages xvfb, xdotool and pulseaudio; scripts/setup.sh installs them)" >&2
    exit 1
  }
done

exec bash "$here/scripts/show_signals_session.sh" "$build"
