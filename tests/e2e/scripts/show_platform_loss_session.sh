#!/usr/bin/env bash
# The display lost under kestrel and marlin and under a setup dialog, and an Escape tap.
set -uo pipefail
build=$1
export SDL_AUDIODRIVER=dummy  # music on (the dialog's default): the audio thread runs
fail() { echo "show_platform_loss: $*" >&2; [ -n "${xserver:-}" ] && kill_own_x; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

source "$(dirname "$0")/x11_helpers.sh"

# What the program printed, apart from the warning a full-screen show gives on a screen without
# its mode.
said() { grep -v "the display has no .* mode" "$1"; }

# The program must end with status 1 and exactly one line, which says the display was lost.
expect_display_lost() {  # program, what was on screen, stderr file
  local program=$1 what=$2 err=$3
  wait_end "$pid" 30
  [ "$status" = 124 ] && fail "$program: still running 30 s after its X server ended under the $what"
  [ "$status" = 1 ] || fail "$program: status $status after its X server ended under the $what (it printed: $(cat "$err"))"
  local lines
  lines=$(said "$err")
  [ "$(printf '%s\n' "$lines" | wc -l)" = 1 ] || fail "$program: printed more than one line after losing the display under the $what: $lines"
  case "$lines" in
    "$program: lost the display :"*) ;;
    *) fail "$program: unexpected line after losing the display under the $what: $lines" ;;
  esac
  echo "show_platform_loss: $program: X server killed under the $what -> status 1: $lines"
}

display_lost_in_show() {  # program, title
  local program=$1 title=$2 err="$work/$1-show.err"
  start_show_on_own_x "$program" "$title" "$err"
  sleep 3  # the show plays, with the music's thread running
  kill -0 "$pid" 2>/dev/null || fail "$program: ended before its X server did: $(cat "$err")"
  kill_own_x
  expect_display_lost "$program" show "$err"
}

display_lost_in_dialog() {  # program
  local program=$1 err="$work/$1-dialog.err"
  start_own_x "$work" || fail "cannot start Xvfb"
  "$build/shows/$program" 2>"$err" &
  pid=$!
  wait_window "$pid" 30 "." >/dev/null || fail "$program: no setup dialog appeared"
  sleep 1
  kill_own_x
  expect_display_lost "$program" "setup dialog" "$err"
}

# One press and release of Escape, sent once, ends the show.
escape_tap() {  # program, title
  local program=$1 title=$2 err="$work/$1-tap.err"
  start_show_on_own_x "$program" "$title" "$err"
  sleep 4
  xdotool windowfocus --sync "$window" 2>/dev/null || fail "$program: cannot focus the show window"
  xdotool key Escape
  wait_end "$pid" 20
  [ "$status" = 124 ] && fail "$program: one tap of Escape left the show running"
  [ "$status" = 0 ] || fail "$program: status $status after a tap of Escape (it printed: $(cat "$err"))"
  kill_own_x
  echo "show_platform_loss: $program: one tap of Escape -> status 0"
}

display_lost_in_show kestrel "VORTANEX - KESTREL"
display_lost_in_show marlin "VORTANEX - MARLIN"
display_lost_in_dialog kestrel
escape_tap kestrel "VORTANEX - KESTREL"
escape_tap marlin "VORTANEX - MARLIN"
