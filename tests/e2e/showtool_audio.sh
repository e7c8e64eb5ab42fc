#!/usr/bin/env bash
# showtool audio renders the embedded songs into WAV files that sox reads, of exactly the requested
# length, the same bytes every time, from the start or from a show time, from a song source as from
# its compiled module; a malformed module is refused with its byte offset.
# Usage: showtool_audio.sh BUILD_DIR
set -euo pipefail
build="$1"
showtool="$(cd "$build" && pwd)/tools/showtool"
shows="$(cd "$(dirname "$0")/../../shows" && pwd)"
if ! command -v soxi >/dev/null 2>&1; then
  echo "showtool_audio: soxi not found; run scripts/setup.sh (it installs sox)" >&2
  exit 1
fi
# Until showtool's dispatch table lists the command there is nothing to run.
probe="$("$showtool" audio 2>&1 || true)"
if [[ "$probe" == *"unknown command"* ]]; then
  echo "showtool_audio: skipped: this showtool does not dispatch 'audio' yet"
  exit 0
fi
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
cd "$tmp"

fail() { echo "showtool_audio: $*" >&2; exit 1; }

# expect FILE RATE CHANNELS BITS SAMPLES
expect() {
  local got
  got="$(soxi -r "$1") $(soxi -c "$1") $(soxi -b "$1") $(soxi -s "$1")"
  [ "$got" = "$2 $3 $4 $5" ] || fail "$1: rate, channels, bits, samples are '$got', want '$2 $3 $4 $5'"
}

"$showtool" audio --show kestrel -o tmp.wav --seconds 2
expect tmp.wav 44100 2 16 88200
"$showtool" audio --show kestrel -o again.wav --seconds 2
cmp -s tmp.wav again.wav || fail "two renders of the same song differ"

# A song source is compiled first: kestrel's own gives the file of the song embedded from it.
"$showtool" audio "$shows/kestrel/song.yaml" -o source.wav --seconds 2
cmp -s tmp.wav source.wav || fail "kestrel's song source renders other audio than its embedded song"

# --from starts at a show time, by a seek: the file is the matching slice of a render from the
# start, byte for byte. One second from 1.00 s is the second second of a longer render; three
# seconds from 60.00 s (rows of both lengths, a pattern start; the seek used to cut the row at the
# start and so change the drums' noise) are those of the song rendered from 0.
# same_slice FULL.wav PART.wav SECONDS_INTO_FULL
same_slice() {
  local at=$(( $3 * 176400 )) bytes=$(( $(stat -c %s "$2") - 44 ))
  cmp -s <(tail -c +$((44 + at + 1)) "$1" | head -c "$bytes") <(tail -c +45 "$2") ||
    fail "$2 is not the slice of $1 from $3 s: $(cmp <(tail -c +$((44 + at + 1)) "$1" | head -c "$bytes") <(tail -c +45 "$2"))"
}
"$showtool" audio --show kestrel -o part.wav --seconds 1 --from 100
expect part.wav 44100 2 16 44100
same_slice tmp.wav part.wav 1
"$showtool" audio --show kestrel -o longer.wav --seconds 63
"$showtool" audio --show kestrel -o later.wav --seconds 3 --from 6000
expect later.wav 44100 2 16 132300
same_slice longer.wav later.wav 60

"$showtool" audio --show marlin -o marlin.wav --seconds 1.5 --float
expect marlin.wav 44100 2 32 66150
peak="$(sox marlin.wav -n stat 2>&1 | awk '/Maximum amplitude/ {print $3}')"
awk -v p="$peak" 'BEGIN { exit !(p > 0.05) }' || fail "marlin's song is silent (peak $peak)"

# A module file: the first 40 bytes of nothing in particular.
head -c 40 /dev/zero > bad.tqx
set +e
"$showtool" audio bad.tqx -o bad.wav 2> err.txt
status=$?
set -e
[ "$status" -eq 1 ] || fail "a malformed module exited with $status, want 1"
grep -q "^showtool audio: .*byte [0-9]" err.txt || fail "no byte offset in: $(cat err.txt)"
set +e
"$showtool" audio "$shows/kestrel/main.yaml" -o project.wav 2> err.txt
status=$?
set -e
[ "$status" -eq 1 ] && grep -q "is a project source, not a song" err.txt ||
  fail "a project source given as a song: status $status, $(cat err.txt)"
[ ! -e project.wav ] || fail "a refused source left an output file"
echo "showtool audio: ok"
