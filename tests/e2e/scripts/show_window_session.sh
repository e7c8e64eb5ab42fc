#!/usr/bin/env bash
# Inside a virtual X server: drives kestrel and marlin through dialog, window and Escape.
set -uo pipefail
build=$1
# The dialog's default is music on: SDL's dummy driver plays it without sound hardware.
export SDL_AUDIODRIVER=dummy
fail() { echo "show_window: $*" >&2; exit 1; }

source "$(dirname "$0")/x11_helpers.sh"

play() {  # program, expected title
  local program=$1 title=$2
  "$build/shows/$program" &
  local pid=$!
  local window
  window=$(accept_dialog "$pid" 60 "$title") || fail "$program: no window titled '$title' appeared after the dialog"
  local name
  name=$(xdotool getwindowname "$window")
  [ "$name" = "$title" ] || fail "$program: window is titled '$name', not '$title'"
  sleep 1
  escape_until_end "$pid" "$window" 30
  [ "$status" = 124 ] && fail "$program: still running 30 s after Escape"
  [ "$status" = 0 ] || fail "$program: ended with status $status after Escape"
  echo "show_window: $program: dialog, window '$title', Escape -> status 0"
}

play kestrel "VORTANEX - KESTREL"
play marlin "VORTANEX - MARLIN"
