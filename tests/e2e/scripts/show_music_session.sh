#!/usr/bin/env bash
# Inside a virtual X server: kestrel and marlin with music on, without and with an audio device.
set -uo pipefail
build=$1
fail() { echo "show_music: $*" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

second=176400  # bytes of one second of 44100 Hz 16-bit stereo
# A build with the sanitizers plays too slowly to hold the device's pace for sure.
sanitized=false
grep -q '^ENGINE_SANITIZE:BOOL=ON' "$build/CMakeCache.txt" 2>/dev/null && sanitized=true

source "$(dirname "$0")/x11_helpers.sh"

# Index of the first frame of raw 16-bit stereo file $1, from byte $2 on, with a sample that is not
# 0 (counted from byte $2); empty if there is none.
first_sound() {
  od -An -v -w4 -t d2 -j "$2" "$1" | awk '$1 != 0 || $2 != 0 { print NR - 1; exit }'
}

# Largest absolute 16-bit sample of file $1 in bytes [$2, $2 + $3).
peak() {
  od -An -v -t d2 -j "$2" -N "$3" "$1" | tr -s ' ' '\n' | awk '
    NF { v = $1 < 0 ? -$1 : $1; if (v > m) m = v } END { print m + 0 }'
}

# Starts show $1 with its standard error in file $2 (the audio driver comes from the caller's
# environment) and waits for its setup dialog; sets pid and dialog.
start_at_dialog() {
  "$build/shows/$1" 2>"$2" &
  pid=$!
  dialog=$(wait_window "$pid" 30 ".") || fail "$1: no setup dialog appeared"
}

no_device() {  # program
  local program=$1 pid dialog
  SDL_AUDIODRIVER=no-such-driver start_at_dialog "$program" "$work/$program.err"
  # Return again every few seconds: a key pressed before the dialog has the focus is lost.
  for _ in $(seq 20); do
    kill -0 "$pid" 2>/dev/null && press "$dialog" Return 2>/dev/null
    wait_end "$pid" 3 keep
    [ "$status" = 124 ] || break
  done
  [ "$status" = 124 ] && { kill "$pid" 2>/dev/null; fail "$program: still running 60 s without an audio device"; }
  [ "$status" -ne 0 ] || fail "$program: status 0 without an audio device"
  local line
  line=$(tail -n 1 "$work/$program.err")
  case "$line" in
    *"cannot play the music"*"turn music off"*) echo "show_music: $program without a device: status $status: $line" ;;
    *) fail "$program: unexpected message without a device: $line (all it printed: $(cat "$work/$program.err"))" ;;
  esac
}

with_disk_audio() {  # program, expected title, seconds of song to compare
  local program=$1 title=$2 seconds=$3 out="$work/$1.raw"
  SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$out" "$build/shows/$program" 2>"$work/$program.err" &
  local pid=$!
  local window
  window=$(accept_dialog "$pid" 60 "$title") ||
    fail "$program: no window titled '$title' appeared after the dialog (windows: $(xdotool search --pid "$pid" --name . getwindowname %@ 2>/dev/null | tr '\n' ';'); it printed: $(cat "$work/$program.err"))"
  # SDL's disk driver writes from the moment the device opens, before the main project loads: the
  # silence of the paused device while the main project loads and the show warms up, then the
  # ring's silent first turn, then the song. Wait for 12 s of audio (up to 120 s), and in a plain
  # build for the seconds of song to compare after its first sound.
  "$build/tools/showtool" audio --show "$program" -o "$work/$program.wav" --seconds $((seconds + 1)) ||
    fail "$program: showtool audio failed"
  local rendered played="" length=$((second * seconds)) want=$((second * 12)) size=0
  rendered=$(first_sound "$work/$program.wav" 44)
  [ -n "$rendered" ] || fail "$program: showtool audio rendered silence"
  for _ in $(seq 1200); do
    size=$(stat -c %s "$out" 2>/dev/null || echo 0)
    if [ "$size" -ge "$want" ]; then
      [ -n "$played" ] || played=$(first_sound "$out" $((second * 2)))
      if [ -n "$played" ]; then
        # A build with the sanitizers loads and warms up slowly, so its song may begin late in the
        # file: a second of it is enough there.
        if $sanitized; then
          [ "$size" -ge $((second * 3 + played * 4)) ] && break
        else
          [ "$size" -ge $((second * 2 + (played - rendered) * 4 + length + second / 10)) ] && break
        fi
      fi
    fi
    kill -0 "$pid" 2>/dev/null || fail "$program: ended before playing 12 s: $(tail -n 1 "$work/$program.err")"
    sleep 0.1
  done
  escape_until_end "$pid" "$window" 30
  [ "$status" = 0 ] || fail "$program: ended with status $status after Escape"
  size=$(stat -c %s "$out")
  [ "$size" -ge "$want" ] || fail "$program: only $size bytes of audio"
  local silent song
  silent=$(peak "$out" 0 $((second * 19 / 10)))
  # The song's first second from its first sound after the ring's silent first turn: loading
  # (slow in a build with the sanitizers) comes before that turn.
  [ "$silent" = 0 ] || fail "$program: the first 1.9 s are not silent (peak $silent)"
  [ -n "$played" ] || fail "$program: no sound after the first turn in $((size / second)) s of audio"
  song=$(peak "$out" $((second * 2 + played * 4)) "$second")
  [ "$song" -gt 1000 ] || fail "$program: no song after 2 s (peak $song)"
  if $sanitized; then
    echo "show_music: $program with disk audio: silent first turn, song peak $song, Escape -> status 0 (samples not compared: a sanitized audio thread may fall behind)"
    return
  fi

  # What the device played is what showtool audio renders, sample for sample: the song's first
  # sound lines the two up, and the song from its start must be the same bytes.
  local start=$((second * 2 + (played - rendered) * 4))
  [ "$size" -ge $((start + length)) ] ||
    fail "$program: only $(((size - start) / 4)) frames of song were played, want $seconds s"
  tail -c +$((start + 1)) "$out" | head -c "$length" > "$work/$program-played.raw"
  tail -c +45 "$work/$program.wav" | head -c "$length" > "$work/$program-rendered.raw"
  local differing
  differing=$(cmp -l "$work/$program-played.raw" "$work/$program-rendered.raw" | wc -l)
  if [ "$differing" != 0 ]; then
    keep=$(mktemp -d)
    cp "$work/$program-played.raw" "$work/$program-rendered.raw" "$keep"
    fail "$program: the device played other samples than showtool audio renders: $differing of $length bytes differ, the first at byte $(cmp "$work/$program-played.raw" "$work/$program-rendered.raw" | awk '{print $5}' | tr -d ,) (both kept in $keep)"
  fi
  echo "show_music: $program with disk audio: silent first turn, song peak $song, its first $seconds s as showtool audio renders them, Escape -> status 0"
}

# Music off in the dialog, with the disk audio driver: the show runs and no audio device is ever
# opened (the driver would create its file), and Escape ends it with status 0.
music_off() {  # program, expected title
  local program=$1 title=$2 out="$work/$1-off.raw" pid dialog
  SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$out" start_at_dialog "$program" "$work/$program-off.err"
  sleep 1  # the dialog's first frame, so that the click lands on a drawn control
  click "$dialog" "$music_x" "$music_y"
  local window
  window=$(accept_dialog "$pid" 60 "$title") || fail "$program: no window titled '$title' appeared after the dialog"
  # The song would be prepared right after the small loading-screen project; by then the main
  # project loads and the show follows.
  sleep 10
  kill -0 "$pid" 2>/dev/null || fail "$program: ended with music off: $(cat "$work/$program-off.err")"
  [ ! -e "$out" ] || fail "$program: opened an audio device with music off (did the click miss the Music box?)"
  escape_until_end "$pid" "$window" 30
  [ "$status" = 0 ] || fail "$program: ended with status $status after Escape"
  [ ! -e "$out" ] || fail "$program: opened an audio device with music off"
  ! grep -qi "music\|audio" "$work/$program-off.err" || fail "$program: with music off: $(cat "$work/$program-off.err")"
  echo "show_music: $program with music off: no audio device, Escape -> status 0"
}

# Centre of the Music box in the setup dialog: the fourth row (resolution, full screen, centre on
# top, music) of the dialog's style: 14-pixel padding, rows of a 15-pixel font plus 2 x 4 frame
# padding, 8 pixels apart; the box is as wide as a row is high.
music_x=$((14 + 23 / 2))
music_y=$((14 + 3 * (23 + 8) + 23 / 2))

no_device kestrel
no_device marlin
music_off kestrel "VORTANEX - KESTREL"
# kestrel's 18 s reach past 16.2 s, from where a quiet drum's noise used to come out 1 or 2 LSB
# off wherever a pass of the audio thread cut its row.
with_disk_audio kestrel "VORTANEX - KESTREL" 18
with_disk_audio marlin "VORTANEX - MARLIN" 8
