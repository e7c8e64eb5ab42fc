# Helpers for driving the show programs inside a virtual X server; sourced by the session scripts.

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

# Accepts the setup dialog of process $1 with Enter and waits up to $2 seconds for its show window
# named $3; prints the window's id. Enter is pressed again every few seconds, since a key pressed
# before the dialog has mapped and taken the focus is lost (harmless once the show runs: only
# Escape acts there).
accept_dialog() {
  local pid=$1 seconds=$2 title=$3 dialog window
  dialog=$(wait_window "$pid" 30 ".") || return 1
  for _ in $(seq $(((seconds + 2) / 3))); do
    press "$dialog" Return
    window=$(wait_window "$pid" 3 "^$title\$") && { echo "$window"; return 0; }
    kill -0 "$pid" 2>/dev/null || return 1
  done
  return 1
}

# Presses Escape in window $2 of process $1 until the process ends, for up to $3 seconds; sets
# `status` as wait_end does. Pressed again every few seconds, as a key sent while the window does
# not yet have the focus is lost.
escape_until_end() {
  local pid=$1 window=$2 seconds=$3
  status=124
  for _ in $(seq $(((seconds + 2) / 3))); do
    kill -0 "$pid" 2>/dev/null && press "$window" Escape
    wait_end "$pid" 3 keep
    [ "$status" = 124 ] || return
  done
  kill "$pid" 2>/dev/null
}

# Clicks at ($2, $3) in window $1. The pointer rests there first: a dialog drawn with Dear ImGui
# takes a click only on a control it already saw the pointer over.
click() {  # window, x, y (window coordinates)
  xdotool windowfocus --sync "$1" 2>/dev/null || xdotool windowfocus "$1"
  sleep 0.3
  xdotool mousemove --window "$1" "$2" "$3"
  sleep 0.5
  xdotool click 1
}

press() {  # window, key
  xdotool windowfocus --sync "$1" 2>/dev/null || xdotool windowfocus "$1"
  sleep 0.3
  xdotool key --clearmodifiers "$2"
}

# Waits up to $2 seconds for process $1 to end; sets `status` (124 if it did not end, and then
# the process is killed unless $3 is "keep").
wait_end() {
  local pid=$1 keep=${3:-}
  status=124
  for _ in $(seq $(($2 * 10))); do
    if ! kill -0 "$pid" 2>/dev/null; then
      wait "$pid"
      status=$?
      return
    fi
    sleep 0.1
  done
  [ "$keep" = keep ] || kill "$pid" 2>/dev/null
}

# Starts a virtual X server of its own on a free display (Xvfb picks the number) and points
# DISPLAY at it; sets `xserver` to its process id. For tests that end the server under a program.
start_own_x() {  # work directory
  local file="$1/display.$RANDOM"
  rm -f "$file"
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset 3>"$file" 2>/dev/null &
  xserver=$!
  for _ in $(seq 100); do
    [ -s "$file" ] && break
    kill -0 "$xserver" 2>/dev/null || return 1
    sleep 0.1
  done
  [ -s "$file" ] || return 1
  export DISPLAY=":$(head -n 1 "$file")"
}

# Starts show $1 on an X server of its own (start_own_x), its standard error in file $3, and
# accepts its setup dialog; sets `pid` and `window`. Calls `fail` (the caller's) if no window
# titled $2 appears.
start_show_on_own_x() {  # program, title, stderr file
  start_own_x "$work" || fail "cannot start Xvfb"
  "$build/shows/$1" 2>"$3" &
  pid=$!
  window=$(accept_dialog "$pid" 60 "$2") || fail "$1: no show window (it printed: $(cat "$3"))"
}

# Ends the X server started by start_own_x, as a crash would (SIGKILL), and waits for it.
kill_own_x() {
  kill -KILL "$xserver" 2>/dev/null
  wait "$xserver" 2>/dev/null
  return 0
}

# Milliseconds since the epoch.
now_ms() { echo $(($(date +%s%N) / 1000000)); }
