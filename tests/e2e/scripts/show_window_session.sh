#!/usr/bin/env bash
# Inside a virtual X server: drives kestrel and marlin through dialog, window and Escape.
set -uo pipefail
build=$1
# The dialog's default is music on: SDL's dummy driver plays it without sound hardware.
export SDL_AUDIODRIVER=dummy
fail() { echo "show_window: $*" >&2; exit 1; }

# Waits up to $2 seconds for a window of process $1 whose name matches $3; prints its id.
wait_window() {
  local pid=$1 seconds=$2 name=$3 id=""
  for _ in $(seq $((seconds * 10))); do
    id=$(xdotool search --pid "$pid" --name "$name" 2>/dev/null | head -n 1)
    [ -n "$id" ] && { echo "$id"; return 0; }
    kill -0 "$pid" 2>/dev/null || return 1
    sleep 0.1
  done
  return 1
}

press() {  # window, key
  xdotool windowfocus --sync "$1" 2>/dev/null || xdotool windowfocus "$1"
  sleep 0.3
  xdotool key --clearmodifiers "$2"
}

play() {  # program, expected title
  local program=$1 title=$2
  "$build/shows/$program" &
  local pid=$!
  local dialog
  dialog=$(wait_window "$pid" 30 ".") || fail "$program: no setup dialog appeared"
  press "$dialog" Return
  local window
  window=$(wait_window "$pid" 60 "^$title\$") || fail "$program: no window titled '$title' appeared"
  local name
  name=$(xdotool getwindowname "$window")
  [ "$name" = "$title" ] || fail "$program: window is titled '$name', not '$title'"
  sleep 1
  press "$window" Escape
  local status=124
  for _ in $(seq 100); do
    if ! kill -0 "$pid" 2>/dev/null; then
      wait "$pid"
      status=$?
      break
    fi
    sleep 0.1
  done
  if [ "$status" = 124 ]; then
    kill "$pid" 2>/dev/null
    fail "$program: still running 10 s after Escape"
  fi
  [ "$status" = 0 ] || fail "$program: ended with status $status after Escape"
  echo "show_window: $program: dialog, window '$title', Escape -> status 0"
}

play kestrel "VORTANEX - KESTREL"
play marlin "VORTANEX - MARLIN"
