#!/usr/bin/env bash
# Inside a virtual X server: showtool view's screenshots against showtool render.
set -uo pipefail
build=$1
tool="$build/tools/showtool"
export SDL_AUDIODRIVER=dummy
fail() { echo "showtool_view: $*" >&2; exit 1; }
work=$(mktemp -d)
trap 'kill "${pid:-}" 2>/dev/null; rm -rf "$work"' EXIT
source "$(dirname "$0")/x11_helpers.sh"
source "$(dirname "$0")/view_helpers.sh"
cd "$work" || fail "no work directory"
size=400x300

# Frames at times off the 60 fps step (1234: trunc(k x 100 / 60) never gives it) and on it (2001).
for case in kestrel:1234 marlin:2001; do
  show=${case%%:*} t=${case##*:}
  "$tool" view --show "$show" --size $size --screenshot-at "$t" -o "view-$show.png" 2>"$show.err" ||
    fail "$show: view --screenshot-at $t failed: $(cat "$show.err")"
  "$tool" render --show "$show" --size $size --time "$t" -o "render-$show.png" || fail "$show: render failed"
  cmp -s "view-$show.png" "render-$show.png" || fail "$show: view --screenshot-at $t differs from render --time $t"
  echo "showtool_view: $show: --screenshot-at $t equals render --time $t"
done

# The picture at time t must be render --time t's.
same_as_render() {  # time, screenshot
  "$tool" render --show kestrel --size $size --time "$1" -o "render-$1.png" || fail "render --time $1 failed"
  cmp -s "$2" "render-$1.png" || fail "the viewer's picture at $1 differs from render --time $1"
}

mkdir shots
"$tool" view --show kestrel --size $size --at 500 2>viewer.err &
pid=$!
window=$(wait_window "$pid" 120 "^showtool view") || fail "no viewer window (it printed: $(cat viewer.err))"
xdotool mousemove 1270 1010  # away from the timeline bar: I and O take the time played
sleep 1
# Paused while playing: the picture kept is the frame at the time it paused at, render's. (The
# window comes before the show has loaded; a screenshot while playing is of the next frame drawn,
# so the first tells that it plays.)
t0=$(shoot "$window" "shots/$(date +%s%N).png" kestrel) || fail "no screenshot while playing"
sleep 1
keys "$window" space
t=$(shoot "$window" "shots/$(date +%s%N).png" kestrel) || fail "no screenshot after pausing"
[ "$t" -gt "$t0" ] || fail "paused at $t after playing from $t0"
same_as_render "$t" "$(ls -t shots/* | head -n 1)"
echo "showtool_view: paused while playing: the picture at $t is render's"
keys "$window" Home Right Right Right
t=$(shoot "$window" "shots/$(date +%s%N).png" kestrel) || fail "no screenshot after Home and Right x3"
[ "$t" = 300 ] || fail "Home and three Right give $t, not 300"
shot=$(ls -t shots/* | head -n 1)
same_as_render 300 "$shot"
echo "showtool_view: paused, Home, Right x3: the picture at 300 is render's"

sleep 1.5
t=$(shoot "$window" "shots/$(date +%s%N).png" kestrel) || fail "no second screenshot while paused"
[ "$t" = 300 ] || fail "paused at 300, the picture moved on to $t"
second=$(ls -t shots/* | head -n 1)
cmp -s "$shot" "$second" || fail "two pictures 1.5 s apart while paused differ"
echo "showtool_view: paused, the picture holds"

# Ctrl+Right: the next bar start after 300: bar 2 at 2 x 86832 frames = 393.80 -> 394 cs.
keys "$window" ctrl+Right
t=$(shoot "$window" "shots/$(date +%s%N).png" kestrel) || fail "no screenshot after Ctrl+Right"
[ "$t" = 394 ] || fail "Ctrl+Right from 300 gives $t, not bar 2 at 394"
same_as_render 394 "$(ls -t shots/* | head -n 1)"
echo "showtool_view: Ctrl+Right to the next bar: the picture at 394 is render's"

# A loop from 10 s to 12 s, played: every picture within it, and it goes round.
keys "$window" Home Right Right Right Right Right Right Right Right Right Right i Right Right o space
times=()
for _ in $(seq 8); do
  sleep 0.6
  t=$(shoot "$window" "shots/$(date +%s%N).png" kestrel) || fail "no screenshot while the loop plays"
  times+=("$t")
done
wrapped=false
for i in "${!times[@]}"; do
  t=${times[$i]}
  [ "$t" -ge 1000 ] && [ "$t" -le 1200 ] || fail "loop 1000..1200 played $t (all: ${times[*]})"
  [ "$i" -gt 0 ] && [ "$t" -lt "${times[$((i - 1))]}" ] && wrapped=true
done
$wrapped || fail "the loop 1000..1200 never went round (pictures at ${times[*]})"
echo "showtool_view: loop 1000..1200 plays within its range and goes round (${times[*]})"

keys "$window" Escape
wait_end "$pid" 20
[ "$status" = 0 ] || fail "ended with status $status after Escape (it printed: $(cat viewer.err))"
grep -q "seeks: " viewer.err || fail "no seek report on exit (it printed: $(cat viewer.err))"
grep -q "own cost per frame" viewer.err || fail "no frame cost report on exit"
grep -E "seeks|own cost" viewer.err | sed 's/^/showtool_view: /'

# marlin with its song: the song is read and its snapshots made by marlin's rules (made before the
# show loads, they once read it as kestrel's, and the snapshot thread divided by a tempo of 0).
"$tool" view --show marlin --size $size 2>marlin-view.err &
pid=$!
window=$(wait_window "$pid" 120 "^showtool view") || fail "marlin: no viewer window (it printed: $(cat marlin-view.err))"
sleep 3
kill -0 "$pid" 2>/dev/null || { wait "$pid"; fail "marlin: the viewer ended by itself with status $? (it printed: $(cat marlin-view.err))"; }
keys "$window" Escape
wait_end "$pid" 20
[ "$status" = 0 ] || fail "marlin: ended with status $status after Escape (it printed: $(cat marlin-view.err))"
echo "showtool_view: marlin plays with its song and ends on Escape"
