#!/usr/bin/env bash
# Configures and builds one build directory.
#   scripts/build.sh DIR [cmake options...] [-- ninja targets...]
# Compiles through ccache where it is installed (scripts/setup.sh does not install it; a fresh
# machine builds without it). SHOW_NO_CCACHE=1 builds without it anyway.
set -euo pipefail
dir=$1
shift
cmake_args=()
while [ $# -gt 0 ] && [ "$1" != "--" ]; do
  cmake_args+=("$1")
  shift
done
[ $# -gt 0 ] && shift
if [ -z "${SHOW_NO_CCACHE:-}" ] && command -v ccache >/dev/null 2>&1; then
  cmake_args+=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
else
  # A directory configured with the launcher before keeps it unless told otherwise.
  cmake_args+=(-UCMAKE_C_COMPILER_LAUNCHER -UCMAKE_CXX_COMPILER_LAUNCHER)
fi
cmake -S "$(dirname "$0")/.." -B "$dir" -G Ninja "${cmake_args[@]}" >/dev/null
ninja -C "$dir" "$@"
