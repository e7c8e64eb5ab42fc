#!/usr/bin/env bash
# The play command on a machine without a display: one clear line naming showtool render, and a
# non-zero status.
#   play_without_display.sh BUILD_DIR
set -uo pipefail
build=$1
root=$(cd "$(dirname "$0")/../.." && pwd)
output=$(env -u DISPLAY -u WAYLAND_DISPLAY SHOW_BUILD_DIR="$build" bash "$root/scripts/play.sh" 2>&1 >/dev/null)
status=$?
last=$(printf '%s\n' "$output" | tail -n 1)
[ "$status" -ne 0 ] || { echo "play_without_display: status 0 without a display" >&2; exit 1; }
case "$last" in
  *"no display here"*"showtool render --show kestrel"*) echo "play_without_display: $last" ;;
  *) echo "play_without_display: unexpected last line: $last" >&2; exit 1 ;;
esac
