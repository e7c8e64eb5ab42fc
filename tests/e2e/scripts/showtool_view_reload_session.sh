#!/usr/bin/env bash
# Inside a virtual X server: showtool view's live reload of a show directory.
set -uo pipefail
build=$1
tool="$build/tools/showtool"
fail() { echo "showtool_view_reload: $*" >&2; exit 1; }
work=$(mktemp -d)
trap 'kill "${pid:-}" 2>/dev/null; rm -rf "$work"' EXIT
source "$(dirname "$0")/x11_helpers.sh"
source "$(dirname "$0")/view_helpers.sh"
cd "$work" || fail "no work directory"
size=320x240
second=176400  # bytes of one second of 44100 Hz 16-bit stereo
scene=demo/scenes/orbit.yaml

# Waits up to 60 s for the viewer's stderr to hold $1 more lines matching $2 than it had ($3).
wait_line() {  # pattern, count before
  for _ in $(seq 600); do
    [ "$(grep -c -- "$1" viewer.err)" -gt "$2" ] && return 0
    kill -0 "$pid" 2>/dev/null || return 1
    sleep 0.1
  done
  return 1
}

# The first frame of 16-bit stereo file $1 from byte $2 on that is not silent, counted from there.
first_sound() {  # file, byte offset
  od -An -v -w4 -t d2 -j "$2" "$1" | awk '$1 != 0 || $2 != 0 { print NR - 1; exit }'
}

"$tool" new demo >/dev/null || fail "showtool new failed"
SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$work/played.raw" "$tool" view demo --size $size --at 400 2>viewer.err &
pid=$!
window=$(wait_window "$pid" 120 "^showtool view") || fail "no viewer window (it printed: $(cat viewer.err))"
xdotool mousemove 1270 1010  # away from the controls
sleep 1
keys "$window" space Home Right Right Right Right
t=$(shoot "$window" before.png demo) || fail "no screenshot after Home and Right x4"
[ "$t" = 400 ] || fail "Home and Right x4 give $t, not 400"

# A texture edit, saved by renaming as many editors do (sed -i).
reloads=$(grep -c "reloaded the show" viewer.err)
edited_at=$(now_ms)
sed -i 's/from=#203050ff to=#60c0ffff/from=#ff2020ff to=#ffe040ff/' $scene
wait_line "reloaded the show" "$reloads" || fail "no reload after the texture edit (it printed: $(cat viewer.err))"
took=$(($(now_ms) - edited_at))
t=$(shoot "$window" edited.png demo) || fail "no screenshot after the texture edit"
[ "$t" = 400 ] || fail "after the reload the picture is at $t, not 400"
cmp -s before.png edited.png && fail "the texture edit did not change the picture"
"$tool" render demo --size $size --time 400 -o render-edited.png || fail "render of the edited show failed"
cmp -s edited.png render-edited.png || fail "after the texture edit the picture differs from render --time 400"
echo "showtool_view_reload: a texture edit: the picture at 400 is the edited show's (shown $took ms after the save)"

# A broken edit: its error with file, line and column; the last good show stays.
failures=$(grep -c "reload failed" viewer.err)
cp $scene good.yaml
sed -i 's/^    size: 128$/    size: 128: 3/' $scene
wait_line "reload failed" "$failures" || fail "no error after a broken edit (it printed: $(cat viewer.err))"
line=$(grep -n "size: 128: 3" $scene | cut -d: -f1)
grep -q "reload failed: .*scenes/orbit.yaml:$line:[0-9]*: " viewer.err ||
  fail "the error does not name scenes/orbit.yaml:$line:column (it printed: $(grep 'reload failed' viewer.err))"
sleep 0.5
t=$(shoot "$window" broken.png demo) || fail "no screenshot after the broken edit"
[ "$t" = 400 ] && cmp -s edited.png broken.png || fail "after a broken edit the picture is not the last show's at 400"
echo "showtool_view_reload: a broken edit: $(grep 'reload failed' viewer.err | tail -n 1 | sed 's/.*reload failed: //'); the last show stays"

# The fix, in other colours: the new show.
sed 's/from=#ff2020ff to=#ffe040ff/from=#20ff20ff to=#2040ffff/' good.yaml >$scene
wait_line "reloaded the show" "$((reloads + 1))" || fail "no reload after the fix (it printed: $(cat viewer.err))"
t=$(shoot "$window" fixed.png demo) || fail "no screenshot after the fix"
"$tool" render demo --size $size --time 400 -o render-fixed.png || fail "render of the fixed show failed"
[ "$t" = 400 ] && cmp -s fixed.png render-fixed.png || fail "after the fix the picture at $t is not render's at 400"
echo "showtool_view_reload: the fix: the picture at 400 is the new show's"

# A song edit while paused at 400, then play: the device plays the new song from 400.
songs=$(grep -c "the new song plays" viewer.err)
shows=$(grep -c "reloaded the show" viewer.err)
sed -i 's/volume: 220/volume: 120/' demo/song.yaml
wait_line "the new song plays" "$songs" || fail "no new song after the song edit (it printed: $(cat viewer.err))"
[ "$(grep -c "reloaded the show" viewer.err)" = "$shows" ] && grep -q "reloaded the song" viewer.err ||
  fail "the song edit reloaded more than the song (it printed: $(cat viewer.err))"
"$tool" audio demo --from 400 --seconds 2 -o new-song.wav || fail "showtool audio --from 400 failed"
mark=$(stat -c %s played.raw)
keys "$window" space
for _ in $(seq 300); do
  [ "$(stat -c %s played.raw)" -ge $((mark + second)) ] && break
  sleep 0.1
done
keys "$window" space
played=$(first_sound played.raw "$mark")
rendered=$(first_sound new-song.wav 44)
[ -n "$played" ] && [ -n "$rendered" ] || fail "no sound after playing on (played $played, rendered $rendered)"
length=$((second / 2))
tail -c +$((mark + played * 4 + 1)) played.raw | head -c $length >played-song.raw
tail -c +$((44 + rendered * 4 + 1)) new-song.wav | head -c $length >rendered-song.raw
[ "$(stat -c %s played-song.raw)" = $length ] || fail "less than half a second was played after the song edit"
cmp -s played-song.raw rendered-song.raw ||
  fail "after the song edit the device played other samples than showtool audio --from 400 renders ($(cmp -l played-song.raw rendered-song.raw | wc -l) bytes differ)"
echo "showtool_view_reload: a song edit: the device plays the new song from 400, as showtool audio --from 400 renders it"

# The four inspectors open (the model turning in its own framebuffer), then a seek to 400: the
# show's picture is still render's, the inspectors' drawing leaves the show's GL state alone.
keys "$window" t m w s
sleep 1
keys "$window" Home Right Right Right Right
t=$(shoot "$window" inspected.png demo) || fail "no screenshot with the inspectors open"
[ "$t" = 400 ] && cmp -s inspected.png render-fixed.png ||
  fail "with the inspectors open the picture at $t is not render's at 400"
echo "showtool_view_reload: with the inspectors open the picture at 400 is still render's"

keys "$window" Escape
wait_end "$pid" 20
[ "$status" = 0 ] || fail "ended with status $status after Escape (it printed: $(cat viewer.err))"
grep -E "reloads|own cost" viewer.err | sed 's/^/showtool_view_reload: /'

# One project source given alone is watched too (no song: paused, it stays where it was put).
SDL_AUDIODRIVER=dummy "$tool" view demo/main.yaml --size $size --at 400 2>viewer.err &
pid=$!
window=$(wait_window "$pid" 120 "^showtool view") || fail "no viewer window for main.yaml (it printed: $(cat viewer.err))"
keys "$window" space Home Right Right Right Right
t=$(shoot "$window" source-before.png main) || fail "main.yaml: no screenshot after Home and Right x4"
sed -i 's/from=#20ff20ff to=#2040ffff/from=#ffffffff to=#ff00ffff/' $scene
wait_line "reloaded the show" 0 || fail "main.yaml: no reload after the texture edit (it printed: $(cat viewer.err))"
t=$(shoot "$window" source-edited.png main) || fail "main.yaml: no screenshot after the texture edit"
"$tool" render demo/main.yaml --size $size --time 400 -o render-source.png || fail "render of main.yaml failed"
[ "$t" = 400 ] && cmp -s source-edited.png render-source.png && ! cmp -s source-before.png source-edited.png ||
  fail "main.yaml: after the texture edit the picture at $t is not render's of the edited source at 400"
echo "showtool_view_reload: a project source alone: a texture edit in a file it includes, the picture at 400 is the edited source's"
keys "$window" Escape
wait_end "$pid" 20
[ "$status" = 0 ] || fail "main.yaml: ended with status $status after Escape (it printed: $(cat viewer.err))"
