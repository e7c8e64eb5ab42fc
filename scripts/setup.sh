#!/usr/bin/env bash
# Installs every Debian package the project needs. Idempotent: packages already present are
# skipped, and apt is not touched at all when nothing is missing. Runs as root or through sudo.
#   scripts/setup.sh             the Linux build, its tests and tools
#   scripts/setup.sh --windows   the Windows players' cross build (scripts/build-windows.sh),
#                                their tests under Wine (scripts/test-windows.sh) and
#                                scripts/package.sh: add these to the above
set -euo pipefail

packages=(
  # build, tests, benchmarks
  build-essential cmake ninja-build pkg-config libgtest-dev libgmock-dev libbenchmark-dev
  # window, GL context, input, display modes, audio device
  libsdl2-dev libx11-dev
  # OpenGL 1.1 + GLU headers, offscreen EGL on Mesa llvmpipe
  libgl-dev libglu1-mesa-dev libegl-dev libegl-mesa0 libgl1-mesa-dri
  # text rasterising and the fonts the shows name
  libfreetype-dev libfontconfig-dev fonts-dejavu fonts-liberation2
  fonts-symbola  # the Symbol, Wingdings and Webdings faces' Greek letters, signs and pictograms
  # setup dialog drawing
  libimgui-dev
  # images, authoring format
  libpng-dev libyaml-cpp-dev
  # video export, real-window tests
  ffmpeg xvfb xauth xdotool
  x11-utils  # xwininfo, xev and xmessage for the full-screen and focus-loss window tests
  sox  # reads the WAV files that the audio end-to-end test writes
  pulseaudio  # a sound server with a null sink, killed under a playing show to take its device away
  # fuzz targets (their own clang build) and readable sanitizer stacks
  clang libclang-rt-14-dev llvm
)

if [ "${1:-}" = --windows ]; then
  packages+=(
    # the mingw-w64 cross compiler (posix threads, for std::thread), its tools and zlib
    g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 mingw-w64-tools libz-mingw-w64-dev
    # running the players: Wine, and Python for the frame comparison
    wine wine64 python3 zip
  )
elif [ $# -gt 0 ]; then
  echo "setup: unknown option $1 (give --windows or nothing)" >&2
  exit 1
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then
  if ! command -v sudo >/dev/null 2>&1; then
    echo "setup: missing packages (${missing[*]}) and no sudo to install them; run this script as root" >&2
    exit 1
  fi
  sudo_cmd=(sudo)
fi

echo "setup: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -qq
"${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
