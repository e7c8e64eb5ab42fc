#!/usr/bin/env bash
# Runs the Windows players under Wine on an Xvfb display of its own, in a fresh Wine prefix, and
# checks the backend's own behaviour (tests/windows/platform_checks.cpp: fonts, clocks, the
# ring's lock regions), then what a viewer would see:
#   1. kestrel, the dialog's defaults (music on) without a sound device: it says so and ends with
#      status 1;
#   2. kestrel, windowed and centred on top, music off: a window titled "VORTANEX - KESTREL" whose
#      outer corner sits where an 800 x 600 window is centred; the frame read back at show time
#      2200 matches the Linux offscreen render of that time; Escape ends it with status 0;
#   3. marlin full-screen on a bare X display without a 640 x 480 mode: the fallback (the desktop's
#      mode kept, the show scaled onto the whole screen), a window titled "VORTANEX - MARLIN"; the
#      frame at 1700 matches; Escape, status 0;
#   4. marlin full-screen in Wine's virtual desktop, which has the mode: the display really
#      switches to 640 x 480 and back at the end; the frame at 1700 matches; Escape, status 0;
#   5. kestrel with music on a PulseAudio null sink: the show time follows DirectSound's play
#      cursor (the frame at 1500 matches); the sound server killed under the show: the player
#      says the music stopped and goes on; Escape, status 0.
# The dialogs are driven by keys, as a viewer without a mouse would.
#
#   scripts/test-windows.sh [BUILD_DIR]   (default build-windows, from scripts/build-windows.sh)
# Needs showtool built in build/ (for the Linux renders) and the packages of
# `bash scripts/setup.sh --windows`. Takes about 2 minutes. KEEP=1 keeps the work folder.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
dir=${1:-build-windows}
case "$dir" in /*) ;; *) dir="$root/$dir" ;; esac
exes="$dir/cross/shows"
showtool=${SHOWTOOL:-$root/build/tools/showtool}

# The frame comparison's tolerance: mean absolute difference per channel value (0-255) and the
# share of pixels off by more than 48 in some channel. Both players draw on Mesa's llvmpipe, so
# only what differs between the platforms' font rasterisers (GDI against FreeType, with their own
# font substitutes) and driver paths remains.
max_mean=2.0
max_far_share=0.02

fail() { echo "test-windows: FAIL: $*" >&2; exit 1; }
for tool in wine wineserver Xvfb xdotool xwininfo python3; do
  command -v "$tool" >/dev/null || fail "$tool is missing; run: bash scripts/setup.sh --windows"
done
for exe in kestrel marlin; do
  [ -f "$exes/$exe.exe" ] || fail "$exes/$exe.exe is missing; run: bash scripts/build-windows.sh"
done
[ -x "$showtool" ] || fail "$showtool is missing; run: bash scripts/build.sh build -- showtool"
ninja -C "$dir/cross" platform_checks >/dev/null || fail "platform_checks does not build"

work=$(mktemp -d /tmp/test-windows.XXXXXX)
xvfb_pid=
pulse=
cleanup() {
  if [ -n "$pulse" ]; then kill -KILL "$pulse" 2>/dev/null || true; fi
  wineserver -k 2>/dev/null || true
  wineserver -w 2>/dev/null || true
  if [ -n "$xvfb_pid" ]; then kill "$xvfb_pid" 2>/dev/null || true; fi
  if [ -n "${KEEP:-}" ]; then echo "test-windows: kept $work"; else rm -rf "$work"; fi
}
trap cleanup EXIT

# A display of our own: the first free number from 61.
for n in $(seq 61 120); do
  [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ] || { display=":$n"; break; }
done
[ -n "${display:-}" ] || fail "no free X display number"
Xvfb "$display" -screen 0 1024x768x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
export DISPLAY=$display
for _ in $(seq 50); do xwininfo -root >/dev/null 2>&1 && break; sleep 0.1; done
xwininfo -root >/dev/null 2>&1 || fail "Xvfb did not start on $display ($(cat "$work/xvfb.log"))"

export WINEPREFIX="$work/prefix" HOME="$work/home" WINEDEBUG=-all
# No Mono or Gecko installers, no menu entries.
export WINEDLLOVERRIDES="mscoree=;mshtml=;winemenubuilder.exe="
mkdir -p "$HOME"
started=$(date +%s)
wineboot -i >"$work/wineboot.log" 2>&1 || fail "wineboot failed: $(tail -n 5 "$work/wineboot.log")"
# Without a window manager, Wine's own frames: closing a dialog or a window then takes
# milliseconds instead of seconds.
wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null 2>&1
echo "test-windows: Wine prefix ready in $(( $(date +%s) - started )) s on $display"
cp "$exes/kestrel.exe" "$exes/marlin.exe" "$work/"

status=0
(cd "$work" && wine "$dir/cross/platform_checks.exe" >"$work/checks.out" 2>/dev/null) || status=$?
tr -d '\r' <"$work/checks.out" | grep -v '^ok: ' | sed 's/^/test-windows: platform checks: /'
[ "$status" = 0 ] || fail "platform checks: status $status"

# run NAME EXE [VAR=VALUE...]: starts the player in the background; its standard error goes to
# NAME.err and its exit status to NAME.status.
run() {
  local name=$1 exe=$2
  shift 2
  rm -f "$work/$name.status"
  (
    cd "$work"
    status=0
    env "$@" wine "$exe" >"$work/$name.out" 2>"$work/$name.err" || status=$?
    echo "$status" >"$work/$name.status"
  ) &
}

# X window id of the window named exactly TITLE, waiting up to SECONDS.
window_named() {
  local title=$1 seconds=$2 id
  for _ in $(seq $((seconds * 5))); do
    id=$(xdotool search --onlyvisible --name "^$title\$" 2>/dev/null | head -n 1 || true)
    [ -n "$id" ] && { echo "$id"; return 0; }
    sleep 0.2
  done
  return 1
}

# Gives WINDOW the focus, then sends KEYS: a key sent before the focus is lost.
keys() {
  local window=$1
  shift
  # A window just mapped may refuse the focus for a moment.
  for _ in $(seq 20); do
    xdotool windowfocus --sync "$window" 2>/dev/null && break
    sleep 0.25
  done
  sleep 0.3
  xdotool key --delay 80 "$@"
}

wait_file() {  # PATH SECONDS
  for _ in $(seq $(($2 * 5))); do [ -s "$1" ] && return 0; sleep 0.2; done
  return 1
}

# The exit status of run NAME, waiting up to SECONDS; "timeout" if it is still running.
status_of() {
  local name=$1 seconds=$2
  for _ in $(seq $((seconds * 5))); do
    [ -s "$work/$name.status" ] && { cat "$work/$name.status"; return 0; }
    sleep 0.2
  done
  echo timeout
}

messages() { tr -d '\r' <"$work/$1.err" | grep -v '^ALSA lib' || true; }

# compare NAME SHOW TIME WxH: the frame NAME.bmp against the Linux render of SHOW at TIME.
compare() {
  local name=$1 show=$2 time=$3 size=$4 result
  "$showtool" render --show "$show" --quality 2 --time "$time" --size "$size" -o "$work/$name-linux.png" >/dev/null
  if result=$(python3 "$root/tests/windows/compare_frames.py" "$work/$name.bmp" "$work/$name-linux.png" \
      "$max_mean" "$max_far_share" "$work/$name-diff.ppm"); then
    echo "test-windows: $name: frame at $time against the Linux render: $result (tolerance: mean $max_mean, share $max_far_share)"
  else
    fail "$name: frame at $time against the Linux render: $result (tolerance: mean $max_mean, share $max_far_share)"
  fi
}

# Escape in WINDOW ends run NAME with status 0.
escape_ends() {
  local name=$1 window=$2 status
  keys "$window" Escape
  status=$(status_of "$name" 20)
  [ "$status" = 0 ] || fail "$name: Escape gave status $status; it said: $(messages "$name")"
  echo "test-windows: $name: Escape ends it with status 0"
}

# 1. Music on (the default) and no sound device: Wine has none here.
run nodevice kestrel.exe
dialog=$(window_named "Show setup" 60) || fail "nodevice: no setup dialog"
keys "$dialog" Return
status=$(status_of nodevice 60)
line=$(messages nodevice | tail -n 1)
[ "$status" = 1 ] || fail "nodevice: status $status without a sound device; it said: $(messages nodevice)"
case "$line" in
  *"cannot play the music: no sound device"*"turn music off in the setup dialog"*) ;;
  *) fail "nodevice: unclear message without a sound device: $line" ;;
esac
echo "test-windows: nodevice: status 1: $line"

# 2. kestrel windowed, centred on top, music off. From the resolution list: Tab to full-screen,
# Space unticks it (centring becomes possible), Tab, Space ticks centring, Tab to music, Space
# unticks it, Return is OK.
run kestrel kestrel.exe SHOW_CAPTURE_TIME=2200 SHOW_CAPTURE_FILE=kestrel.bmp
dialog=$(window_named "Show setup" 60) || fail "kestrel: no setup dialog"
keys "$dialog" Tab space Tab space Tab space Return
window=$(window_named "VORTANEX - KESTREL" 60) || fail "kestrel: no window titled VORTANEX - KESTREL; it said: $(messages kestrel)"
geometry=$(xwininfo -id "$window")
x=$(echo "$geometry" | sed -n 's/.*Absolute upper-left X: *//p')
y=$(echo "$geometry" | sed -n 's/.*Absolute upper-left Y: *//p')
[ "$x,$y" = "112,84" ] || fail "kestrel: a centred 800 x 600 window belongs at 112,84 on 1024 x 768, it is at $x,$y"
echo "test-windows: kestrel: window 'VORTANEX - KESTREL' centred at $x,$y"
wait_file "$work/kestrel.bmp" 120 || fail "kestrel: no frame captured; it said: $(messages kestrel)"
compare kestrel kestrel 2200 800x600
escape_ends kestrel "$window"

# 3. marlin with its defaults but music off (Tab, Tab to music, Space): full-screen at 640 x 480,
# which bare Xvfb lacks.
run marlin-scaled marlin.exe SHOW_CAPTURE_TIME=1700 SHOW_CAPTURE_FILE=marlin-scaled.bmp
dialog=$(window_named "Show setup" 60) || fail "marlin-scaled: no setup dialog"
keys "$dialog" Tab Tab space Return
window=$(window_named "VORTANEX - MARLIN" 60) || fail "marlin-scaled: no window titled VORTANEX - MARLIN"
size=$(xwininfo -id "$window" | awk '/Width:/ {w = $2} /Height:/ {h = $2} END {print w "x" h}')
[ "$size" = 1024x768 ] || fail "marlin-scaled: the full-screen window is $size, not the whole 1024 x 768 screen"
messages marlin-scaled | grep -q "no 640 x 480 mode" || fail "marlin-scaled: no word of the missing mode"
echo "test-windows: marlin-scaled: window 'VORTANEX - MARLIN' covers the screen ($size) without a 640 x 480 mode"
wait_file "$work/marlin-scaled.bmp" 120 || fail "marlin-scaled: no frame captured; it said: $(messages marlin-scaled)"
compare marlin-scaled marlin 1700 640x480
escape_ends marlin-scaled "$window"

# 4. The same in Wine's virtual desktop, which offers the 640 x 480 mode: its X window is the
# screen, and takes the mode's size while the show plays. Notepad keeps the desktop open after
# marlin ends, so that the restored mode can be seen.
wine reg add 'HKCU\Software\Wine\Explorer' /v Desktop /d Default /f >/dev/null 2>&1
wine reg add 'HKCU\Software\Wine\Explorer\Desktops' /v Default /d 1024x768 /f >/dev/null 2>&1
# The desktop is made when the prefix's first program starts: the running ones end first.
wineserver -k 2>/dev/null || true
wineserver -w 2>/dev/null || true
desktop_size() {
  xwininfo -id "$desktop" 2>/dev/null | awk '/Width:/ {w = $2} /Height:/ {h = $2} END {print w "x" h}'
}
(cd "$work" && wine notepad >/dev/null 2>&1 || true) &
desktop=$(window_named "Default - Wine desktop" 60) || fail "marlin-mode: no virtual desktop"
window_named "Untitled - Notepad" 60 >/dev/null || fail "marlin-mode: Notepad did not open in the desktop"
run marlin-mode marlin.exe SHOW_CAPTURE_TIME=1700 SHOW_CAPTURE_FILE=marlin-mode.bmp
dialog=$(window_named "Show setup" 60) || fail "marlin-mode: no setup dialog"
keys "$dialog" Tab Tab space Return
window=$(window_named "VORTANEX - MARLIN" 60) || fail "marlin-mode: no window titled VORTANEX - MARLIN"
wait_file "$work/marlin-mode.bmp" 120 || fail "marlin-mode: no frame captured; it said: $(messages marlin-mode)"
size=$(desktop_size)
[ "$size" = 640x480 ] || fail "marlin-mode: the display did not switch to 640 x 480 (the desktop is $size)"
if messages marlin-mode | grep -q "no 640 x 480 mode"; then fail "marlin-mode: the desktop's 640 x 480 mode was not found"; fi
echo "test-windows: marlin-mode: the display switched to $size"
compare marlin-mode marlin 1700 640x480
escape_ends marlin-mode "$window"
for _ in $(seq 25); do [ "$(desktop_size)" = 1024x768 ] && break; sleep 0.2; done
size=$(desktop_size)
[ "$size" = 1024x768 ] || fail "marlin-mode: the display mode was not restored (the desktop is $size)"
echo "test-windows: marlin-mode: the display is back at $size"

# 5. Music on, with a PulseAudio server of the test's own whose null sink plays in real time: the
# show time follows DirectSound's play cursor (the frame at 1500 comes only if it advances). Then
# the server ends under the show: the player says once that the music stopped and goes on.
export XDG_RUNTIME_DIR="$work/xdg" PULSE_SERVER="unix:$work/pulse.socket"
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
cat >"$work/pulse.pa" <<PA
load-module module-null-sink sink_name=nowhere
set-default-sink nowhere
load-module module-native-protocol-unix socket=$work/pulse.socket auth-anonymous=1
PA
HOME="$work" pulseaudio -n -F "$work/pulse.pa" --daemonize=no --exit-idle-time=-1 --use-pid-file=no \
  --log-target=file:"$work/pulse.log" >/dev/null 2>&1 &
pulse=$!
for _ in $(seq 100); do [ -S "$work/pulse.socket" ] && break; sleep 0.1; done
[ -S "$work/pulse.socket" ] || fail "music: cannot start a PulseAudio server ($(cat "$work/pulse.log" 2>/dev/null))"
# Back to Wine's own windows, out of the virtual desktop.
wine reg delete 'HKCU\Software\Wine\Explorer' /v Desktop /f >/dev/null 2>&1
wineserver -k 2>/dev/null || true
wineserver -w 2>/dev/null || true
run music kestrel.exe SHOW_CAPTURE_TIME=1500 SHOW_CAPTURE_FILE=music.bmp
dialog=$(window_named "Show setup" 60) || fail "music: no setup dialog"
keys "$dialog" Tab space Return  # windowed, music on
window=$(window_named "VORTANEX - KESTREL" 60) || fail "music: no window titled VORTANEX - KESTREL; it said: $(messages music)"
wait_file "$work/music.bmp" 120 || fail "music: the show time did not reach 1500 with music; it said: $(messages music)"
compare music kestrel 1500 800x600
{ kill -KILL "$pulse"; wait "$pulse"; } 2>/dev/null || true
pulse=
for _ in $(seq 50); do messages music | grep -q "music stopped" && break; sleep 0.2; done
messages music | grep -q "music stopped" || fail "music: said nothing 10 s after its sound device went away: $(messages music)"
[ ! -s "$work/music.status" ] || fail "music: ended when its sound device went away: $(messages music)"
echo "test-windows: music: with the sound server gone: $(messages music | grep "music stopped")"
escape_ends music "$window"

echo "test-windows: all passed in $(( $(date +%s) - started )) s"
