#!/usr/bin/env bash
# Digests a fixed set of showtool outputs made with BUILD's showtool, one line each, on stdout.
#   bash scripts/digests.sh BUILD_DIR [SOURCE_TREE]
# Run it before and after a change that must not change what the engine makes, and compare: the
# streams and their decompiled sources, texture layers, models, songs from the start and from a
# seek, storyboards, and render sequences from 0 and from a seek.
set -euo pipefail
build=$(cd "$1" && pwd)
src=${2:-$(cd "$build/.." && pwd)}
tool=$build/tools/showtool
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
dig() { sha256sum "$@" | sed "s|$out/||"; }
for show in kestrel marlin; do
  for part in main loading song; do
    "$tool" compile "$src/shows/$show/$part.yaml" -o "$out/$show-$part.bin" >/dev/null
    dig "$out/$show-$part.bin"
    flag=--project; [ $part = song ] && flag=--song
    "$tool" decompile "$out/$show-$part.bin" -o "$out/$show-$part.txt" --variant $show $flag >/dev/null
    dig "$out/$show-$part.txt"
  done
  "$tool" texture --show $show -o "$out/tex-$show" --layers >/dev/null
  (cd "$out" && find "tex-$show" -type f | sort | xargs sha256sum)
  for m in 0 1 2; do
    if (cd "$out" && "$tool" model "$show-main.bin" --variant $show --model $m -o "$show-model$m.obj" >/dev/null 2>&1); then
      dig "$out/$show-model$m.obj"
    fi
  done
  "$tool" audio --show $show --seconds 12 -o "$out/$show-song.wav" >/dev/null
  dig "$out/$show-song.wav"
  "$tool" audio --show $show --from 6000 --seconds 3 -o "$out/$show-song-from6000.wav" >/dev/null
  dig "$out/$show-song-from6000.wav"
  "$tool" storyboard --show $show --every 2000 --size 320x240 -o "$out/$show-board.png" >/dev/null
  dig "$out/$show-board.png"
done
"$tool" render --show kestrel --size 400x300 --from 0 --to 400 --fps 20 -o "$out/r-k0" >/dev/null
(cd "$out" && find r-k0 -type f | sort | xargs sha256sum)
"$tool" render --show kestrel --size 400x300 --from 3080 --to 3200 --fps 30 -o "$out/r-k3080" >/dev/null
(cd "$out" && find r-k3080 -type f | sort | xargs sha256sum)
"$tool" render --show marlin --size 400x300 --from 4800 --to 4900 --fps 30 -o "$out/r-m4800" >/dev/null
(cd "$out" && find r-m4800 -type f | sort | xargs sha256sum)
"$tool" render --show marlin --size 400x300 --time 12190 -o "$out/r-m12190.png" >/dev/null
dig "$out/r-m12190.png"
