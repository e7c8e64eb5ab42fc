#!/usr/bin/env bash
# Configures and builds one build directory.
#   scripts/build.sh DIR [cmake options...] [-- ninja targets...]
set -euo pipefail
dir=$1
shift
cmake_args=()
while [ $# -gt 0 ] && [ "$1" != "--" ]; do
  cmake_args+=("$1")
  shift
done
[ $# -gt 0 ] && shift
cmake -S "$(dirname "$0")/.." -B "$dir" -G Ninja "${cmake_args[@]}" >/dev/null
ninja -C "$dir" "$@"
