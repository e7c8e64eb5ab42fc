#!/usr/bin/env bash
# Inside a virtual X server: kestrel built with ThreadSanitizer through its dialog (music on, the
# default, on SDL's dummy audio driver), a few seconds of the show while the audio thread streams
# the song and the music clock paces the frames, then Escape. Status 0 only when the show ended
# with status 0 and ThreadSanitizer reported nothing.
#   show_run_session.sh BUILD_DIR
set -uo pipefail
build=$1
fail() { echo "tsan show run: $*" >&2; exit 1; }
source "$(dirname "$0")/../e2e/scripts/x11_helpers.sh"
log=$(mktemp)
trap 'rm -f "$log"' EXIT

"$build/shows/kestrel" 2>"$log" &
pid=$!
# Preparation under ThreadSanitizer takes many times its usual few seconds.
window=$(accept_dialog "$pid" 240 "VORTANEX - KESTREL") || {
  kill "$pid" 2>/dev/null
  wait "$pid"
  fail "no show window appeared (status $?): $(tail -n 30 "$log")"
}
sleep 8
escape_until_end "$pid" "$window" 60
grep -q 'WARNING: ThreadSanitizer' "$log" && { cat "$log" >&2; fail "ThreadSanitizer reported a race"; }
[ "$status" = 0 ] || { tail -n 40 "$log" >&2; fail "kestrel ended with status $status"; }
echo "tsan show run: kestrel played with music and ended with status 0, no race reported"
