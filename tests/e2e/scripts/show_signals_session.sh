#!/usr/bin/env bash
# Stop signals under kestrel and marlin and under a setup dialog; the sound server killed under a
# show.
set -uo pipefail
build=$1
fail() {
  echo "show_signals: $*" >&2
  [ -n "${xserver:-}" ] && kill_own_x
  [ -n "${pulse:-}" ] && kill -KILL "$pulse" 2>/dev/null
  exit 1
}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

source "$(dirname "$0")/x11_helpers.sh"

signal_number() { kill -l "$1"; }

# The show ends on the signal, with the music stopped and the display restored; status 128 + n.
# The time from the signal to the end is printed (it should stay under half a second on a quiet
# machine; a sanitizer build is slower).
signal_show() {  # program, title, signal
  local program=$1 title=$2 sig=$3 err="$work/$1-$3.err"
  SDL_AUDIODRIVER=dummy start_show_on_own_x "$program" "$title" "$err"
  sleep 3
  kill -0 "$pid" 2>/dev/null || fail "$program: ended before the signal: $(cat "$err")"
  local t0
  t0=$(now_ms)
  kill "-$sig" "$pid"
  wait_end "$pid" 30
  local took=$(($(now_ms) - t0))
  [ "$status" = 124 ] && fail "$program: still running 30 s after SIG$sig"
  local want=$((128 + $(signal_number "$sig")))
  [ "$status" = "$want" ] || fail "$program: status $status after SIG$sig, not $want (it printed: $(cat "$err"))"
  ! grep -v "the display has no .* mode" "$err" | grep -q . || fail "$program: printed after SIG$sig: $(cat "$err")"
  kill_own_x
  echo "show_signals: $program: SIG$sig during the show -> status $status after $took ms"
}

signal_dialog() {  # program, signal
  local program=$1 sig=$2 err="$work/$1-dialog-$2.err"
  start_own_x "$work" || fail "cannot start Xvfb"
  "$build/shows/$program" 2>"$err" &
  pid=$!
  wait_window "$pid" 30 "." >/dev/null || fail "$program: no setup dialog appeared"
  sleep 1
  kill "-$sig" "$pid"
  wait_end "$pid" 30
  local want=$((128 + $(signal_number "$sig")))
  [ "$status" = "$want" ] || fail "$program: status $status after SIG$sig in the setup dialog, not $want (it printed: $(cat "$err"))"
  [ ! -s "$err" ] || fail "$program: printed after SIG$sig in the setup dialog: $(cat "$err")"
  kill_own_x
  echo "show_signals: $program: SIG$sig in the setup dialog -> status $status"
}

# A PulseAudio server of the test's own, with a null sink that plays in real time; sets `pulse`.
start_pulse() {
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
  for _ in $(seq 100); do
    [ -S "$work/pulse.socket" ] && return 0
    kill -0 "$pulse" 2>/dev/null || return 1
    sleep 0.1
  done
  return 1
}

# The sound server ends under a show with music: the show goes on, says once that the music
# stopped, and ends on Escape as usual.
sound_device_lost() {  # program, title
  local program=$1 title=$2 err="$work/$1-sound.err"
  start_pulse || fail "cannot start a PulseAudio server (log: $(cat "$work/pulse.log" 2>/dev/null))"
  SDL_AUDIODRIVER=pulseaudio start_show_on_own_x "$program" "$title" "$err"
  sleep 4  # past the ring's first turn: the song is heard
  kill -KILL "$pulse"
  wait "$pulse" 2>/dev/null
  pulse=
  for _ in $(seq 100); do
    grep -q "music stopped" "$err" && break
    kill -0 "$pid" 2>/dev/null || fail "$program: ended when its sound device went away (status: $(wait "$pid"; echo $?); it printed: $(cat "$err"))"
    sleep 0.1
  done
  grep -q "music stopped" "$err" || fail "$program: said nothing 10 s after its sound device went away: $(cat "$err")"
  sleep 5
  kill -0 "$pid" 2>/dev/null || fail "$program: ended after its sound device went away: $(cat "$err")"
  [ "$(grep -c "music stopped" "$err")" = 1 ] || fail "$program: said more than once that the music stopped: $(cat "$err")"
  escape_until_end "$pid" "$window" 30
  [ "$status" = 0 ] || fail "$program: status $status after Escape (it printed: $(cat "$err"))"
  kill_own_x
  echo "show_signals: $program: sound server killed under the show -> goes on, '$(grep "music stopped" "$err")', Escape -> status 0"
}

signal_show kestrel "VORTANEX - KESTREL" INT
signal_show kestrel "VORTANEX - KESTREL" HUP
signal_show marlin "VORTANEX - MARLIN" TERM
signal_dialog marlin TERM
sound_device_lost kestrel "VORTANEX - KESTREL"
