#!/usr/bin/env bash
# Inside a virtual X server: the part of show_fullscreen.sh (scaled) or show_focus_loss.sh (focus).
#   show_fullscreen_session.sh BUILD_DIR scaled|focus
set -uo pipefail
build=$1
part=$2
export SDL_AUDIODRIVER=dummy
name=$([ "$part" = focus ] && echo show_focus_loss || echo show_fullscreen)
fail() { echo "$name: $*" >&2; exit 1; }
work=$(mktemp -d)
helpers=()
trap 'kill "${helpers[@]}" 2>/dev/null; rm -rf "$work"' EXIT

source "$(dirname "$0")/x11_helpers.sh"

read -r screen_w screen_h < <(xwininfo -root | awk '/Width:/ { w = $2 } /Height:/ { h = $2 } END { print w, h }')

# Starts show $1 (standard error to $work/$1.err, further environment from the caller), waits for
# its setup dialog, types the keys $3... into it and waits for the show window titled $2; sets
# pid and window.
start_with_keys() {
  local program=$1 title=$2
  shift 2
  "$build/shows/$program" 2>"$work/$program.err" &
  pid=$!
  local dialog
  dialog=$(wait_window "$pid" 30 ".") || fail "$program: no setup dialog appeared"
  sleep 1  # the dialog's first frame, and the focus
  xdotool windowfocus --sync "$dialog" 2>/dev/null || xdotool windowfocus "$dialog"
  sleep 0.3
  local key
  for key in "$@"; do
    xdotool key --clearmodifiers "$key"
    sleep 0.15
  done
  window=$(wait_window "$pid" 30 "^$title\$") ||
    fail "$program: no window titled '$title' after the keys $* (it printed: $(cat "$work/$program.err"))"
}

# The box around every pixel brighter than black that the screen showed over the show's first
# 30 s or so, from its loading screen on (ffmpeg's cropdetect, kept over all frames): sets x1 x2
# y1 y2, in pixels from the top left. kestrel opens in the dark: a spot light on a seed in rising
# dust; by then its title and the flashes on it have spanned the band.
picture_box() {
  local line
  line=$(ffmpeg -hide_banner -loglevel info -f x11grab -framerate 10 -video_size "${screen_w}x${screen_h}" \
    -i "$DISPLAY" -frames:v "${PICTURE_FRAMES:-300}" -vf cropdetect=limit=16:round=1:reset=0:skip=0 -f null - 2>&1 |
    grep -o 'x1:[0-9]* x2:[0-9]* y1:[0-9]* y2:[0-9]*' | tail -n 1)
  [ -n "$line" ] || fail "cannot read the screen back with ffmpeg"
  read -r x1 x2 y1 y2 < <(echo "$line" | sed 's/[xy][12]://g')
}

# Distinct frames among 10 grabbed over 2 s: more than one means the show is drawing.
distinct_frames() {
  ffmpeg -hide_banner -loglevel error -f x11grab -framerate 5 -video_size "${screen_w}x${screen_h}" \
    -i "$DISPLAY" -frames:v 10 -f framemd5 - 2>/dev/null | grep -v '^#' | awk -F, '{ print $6 }' | sort -u | wc -l
}

end_show() {  # program
  escape_until_end "$pid" "$window" 30
  [ "$status" = 0 ] || fail "$1: ended with status $status after Escape (it printed: $(cat "$work/$1.err"))"
}

geometry() {  # window: prints x y width height map-state
  xwininfo -id "$1" | awk '/Absolute upper-left X:/ { x = $4 } /Absolute upper-left Y:/ { y = $4 }
    /Width:/ { w = $2 } /Height:/ { h = $2 } /Map State:/ { m = $3 } END { print x, y, w, h, m }'
}

scaled() {
  [ "$screen_w $screen_h" = "1280 720" ] || fail "scaled: needs a 1280 x 720 screen, not $screen_w x $screen_h"
  # kestrel: Up picks 640 x 480 (the entry above the default 800 x 600); full-screen stays ticked.
  start_with_keys kestrel "VORTANEX - KESTREL" Up Return
  picture_box
  local g
  g=$(geometry "$window")
  [ "$g" = "0 0 1280 720 IsViewable" ] || fail "kestrel at 640 x 480: the window is at '$g', not the whole screen"
  # 640 x 480 scaled by 1.5 is 960 x 720 at x = 160; the show's 16:9 band in it is 960 x 540 at
  # y = 90 (linear filtering may bleed one row or column). Everything drawn lies in that band,
  # reaches across most of it and is centred. Unscaled it would lie in x 0..639, y 300..659.
  echo "show_fullscreen: kestrel 640 x 480 on 1280 x 720: drawn in x $x1..$x2, y $y1..$y2"
  [ "$x1" -ge 159 ] && [ "$x2" -le 1120 ] && [ "$y1" -ge 89 ] && [ "$y2" -le 630 ] ||
    fail "kestrel: drawn outside the scaled band x 160..1119, y 90..629"
  [ $((x2 - x1)) -ge 900 ] || fail "kestrel: the picture is $((x2 - x1 + 1)) pixels wide, not scaled to 960"
  # How high the drawing reaches depends on the scene; its lower edge is the band's.
  [ "$y2" -ge 600 ] || fail "kestrel: nothing drawn near the scaled band's lower edge (row 629)"
  local off=$((x1 + x2 - 1279))
  [ "${off#-}" -le 8 ] || fail "kestrel: the picture is not centred across the screen"
  end_show kestrel
  grep -q "no 640 x 480 mode" "$work/kestrel.err" || fail "kestrel: no word that the picture is scaled"

  # marlin: Down picks 800 x 600; Tab, Space unticks full-screen; Tab, Space ticks centre on top;
  # Tab, Space unticks music; Tab, Home picks quality Low; Return is OK.
  SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$work/marlin.raw" \
    start_with_keys marlin "VORTANEX - MARLIN" Down Tab space Tab space Tab space Tab Home Return
  sleep 2
  g=$(geometry "$window")
  # Without a window manager the centred client area sits at ((1280 - 800) / 2, (720 - 600) / 2).
  [ "$g" = "240 60 800 600 IsViewable" ] || fail "marlin: the window is at '$g', not an 800 x 600 window at 240, 60"
  # The song would be prepared right after the small loading-screen project.
  sleep 5
  [ ! -e "$work/marlin.raw" ] || fail "marlin: opened an audio device with music unticked"
  end_show marlin
  [ ! -e "$work/marlin.raw" ] || fail "marlin: opened an audio device with music unticked"
  echo "show_fullscreen: marlin by keys: 800 x 600 window centred, music off"
}

focus() {
  [ "$screen_w $screen_h" = "640 480" ] || fail "focus: needs a 640 x 480 screen, not $screen_w x $screen_h"
  start_with_keys kestrel "VORTANEX - KESTREL" Up Return
  picture_box
  local g
  g=$(geometry "$window")
  [ "$g" = "0 0 640 480 IsViewable" ] || fail "kestrel at 640 x 480: the window is at '$g', not the whole screen"
  ! grep -q "no 640 x 480 mode" "$work/kestrel.err" || fail "kestrel: scaled although the display has the mode"
  echo "$name: kestrel 640 x 480 at its own mode: drawn in x $x1..$x2, y $y1..$y2"
  [ "$y1" -ge 59 ] && [ "$y2" -le 420 ] && [ $((x2 - x1)) -ge 600 ] ||
    fail "kestrel: not drawn across the 640 x 360 band at y 60..419"

  # Another window takes the focus. What the show asks of the window manager is watched on the
  # root window: leaving full-screen (_NET_WM_STATE) or minimising (WM_CHANGE_STATE).
  xev -root -event substructure >"$work/root-events" 2>&1 &
  helpers+=($!)
  sleep 0.5
  xmessage -geometry 200x60+20+20 "another window" 2>/dev/null &
  helpers+=($!)
  local other
  other=$(xdotool search --sync --class Xmessage | head -n 1)
  xdotool windowfocus --sync "$other" 2>/dev/null || xdotool windowfocus "$other"
  sleep 2
  [ "$(xdotool getwindowfocus)" = "$other" ] || fail "the other window did not take the focus"
  local asked
  asked=$(grep -A1 "ClientMessage event.*window $(printf '0x%x' "$window")," "$work/root-events" | grep -o 'message_type.*' | sort -u)
  [ -z "$asked" ] || fail "kestrel asked the window manager on losing the focus: $asked"
  g=$(geometry "$window")
  [ "$g" = "0 0 640 480 IsViewable" ] || fail "kestrel after losing the focus: the window is at '$g'"
  local frames
  frames=$(distinct_frames)
  [ "$frames" -gt 1 ] || fail "kestrel stopped drawing after losing the focus"
  echo "$name: kestrel kept full-screen and drawing ($frames distinct frames in 2 s) without the focus"
  end_show kestrel
}

"$part"
