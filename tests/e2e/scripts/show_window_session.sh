#!/usr/bin/env bash
# Inside a virtual X server: drives kestrel and marlin through dialog, window and Escape.
set -uo pipefail
build=$1
# The dialog's default is music on: SDL's dummy driver plays it without sound hardware.
export SDL_AUDIODRIVER=dummy
fail() { echo "show_window: $*" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

source "$(dirname "$0")/x11_helpers.sh"

# Starts the program and accepts its dialog; sets `pid` and `window`. On failure says why (with
# what the program printed) and returns 1, the program no longer running.
start() {  # program, expected title
  local program=$1 title=$2
  "$build/shows/$program" 2>"$work/$program.err" &
  pid=$!
  window=$(accept_dialog "$pid" 60 "$title") && return 0
  local ended="still running"
  if kill -0 "$pid" 2>/dev/null; then kill "$pid" 2>/dev/null; wait "$pid" 2>/dev/null
  else wait "$pid"; ended="ended with status $?"; fi
  echo "show_window: $program: no window titled '$title' appeared after the dialog ($ended; it printed: $(cat "$work/$program.err"))" >&2
  return 1
}

play() {  # program, expected title
  local program=$1 title=$2
  start "$program" "$title" || exit 1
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
