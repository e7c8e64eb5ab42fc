#!/usr/bin/env bash
# Builds the Windows players, kestrel.exe and marlin.exe, with Debian's mingw-w64 cross compiler.
#   scripts/build-windows.sh [BUILD_DIR]        (default: build-windows)
# The shows' blobs are compiled at build time by showcompile, which runs here: a native one is
# built first in BUILD_DIR/host (it links only the formats library), then the cross build in
# BUILD_DIR/cross uses it. The .exe files land in BUILD_DIR/cross/shows/. Packages:
# `bash scripts/setup.sh --windows`.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
dir=${1:-build-windows}
case "$dir" in /*) ;; *) dir="$root/$dir" ;; esac
jobs=${JOBS:-2}

for tool in x86_64-w64-mingw32-g++-posix x86_64-w64-mingw32-windres x86_64-w64-mingw32-objdump; do
  command -v "$tool" >/dev/null || { echo "build-windows: $tool is missing; run: bash scripts/setup.sh --windows" >&2; exit 1; }
done
[ -f /usr/x86_64-w64-mingw32/include/zlib.h ] ||
  { echo "build-windows: zlib for mingw-w64 is missing; run: bash scripts/setup.sh --windows" >&2; exit 1; }

bash "$root/scripts/build.sh" "$dir/host" -DCMAKE_BUILD_TYPE=Release -DENGINE_SHOWCOMPILE_ONLY=ON -- -j"$jobs" showcompile
bash "$root/scripts/build.sh" "$dir/cross" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64.cmake" \
  -DCMAKE_BUILD_TYPE=Release -DENGINE_WERROR=ON -DSHOWCOMPILE_EXECUTABLE="$dir/host/tools/showcompile" \
  -- -j"$jobs" kestrel marlin

# Each player must run on a plain Windows machine: every DLL it imports is part of the system.
system_dlls='^(KERNEL32|USER32|GDI32|OPENGL32|GLU32|DSOUND|WINMM|PSAPI|ADVAPI32|msvcrt|api-ms-win-.*)\.dll$'
for exe in kestrel marlin; do
  imports=$(x86_64-w64-mingw32-objdump -p "$dir/cross/shows/$exe.exe" | sed -n 's/^\s*DLL Name: //p')
  others=$(echo "$imports" | grep -Eiv "$system_dlls" || true)
  if [ -n "$others" ]; then
    echo "build-windows: $exe.exe imports DLLs that are not part of Windows: $others" >&2
    exit 1
  fi
  echo "build-windows: $dir/cross/shows/$exe.exe ($(du -k "$dir/cross/shows/$exe.exe" | cut -f1) KB), imports $(echo $imports)"
done
