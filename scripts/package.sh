#!/usr/bin/env bash
# Builds the release archives in dist/:
#   kestrel-windows.zip, marlin-windows.zip   the .exe (runs alone on Windows 10 or 11) and a
#                                             README.txt on how to run it
#   shows-linux-x86_64.tar.gz                 both native players (Release, stripped) and a
#                                             README.txt with the Debian 12 packages they need
# Then checks them: every archive unpacks to the files above, each .exe imports only DLLs of
# Windows, and the Linux players find every shared library they link on this machine.
#   scripts/package.sh [OUT_DIR]   (default dist)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out=${1:-dist}
case "$out" in /*) ;; *) out="$root/$out" ;; esac
jobs=${JOBS:-2}
mkdir -p "$out"
stage=$(mktemp -d /tmp/package.XXXXXX)
trap 'rm -rf "$stage"' EXIT

# The runtime packages of the Linux players on Debian 12: the libraries they link (SDL2, X11, GL,
# GLU, FreeType, fontconfig, zlib, stb under Dear ImGui), Mesa's drivers and the fonts the shows
# name.
linux_packages="libsdl2-2.0-0 libx11-6 libgl1 libglu1-mesa libgl1-mesa-dri libfreetype6 libfontconfig1 zlib1g libstb0 \
fonts-dejavu fonts-liberation2 fonts-symbola"

bash "$root/scripts/build-windows.sh" build-windows
bash "$root/scripts/build.sh" "$root/build-release" -DCMAKE_BUILD_TYPE=Release -DENGINE_BENCHMARKS=OFF -- -j"$jobs" kestrel marlin

title() { case "$1" in kestrel) echo "VORTANEX - KESTREL" ;; marlin) echo "VORTANEX - MARLIN" ;; esac; }

for show in kestrel marlin; do
  mkdir -p "$stage/$show-windows"
  cp "$root/build-windows/cross/shows/$show.exe" "$stage/$show-windows/"
  # Windows line ends, so that Notepad shows the lines.
  sed 's/$/\r/' >"$stage/$show-windows/README.txt" <<EOF
$(title "$show") for Windows

Run $show.exe (double-click it). Nothing needs installing: it is one program
with everything it shows and plays inside it, for 64-bit Windows 10 or 11
with an OpenGL driver (every graphics card's driver has one).

A setup dialog comes first: the resolution, full screen or a window, music on
or off (and for a window, whether to centre it and keep it on top). It works
with the keyboard alone: Tab moves between the controls, the arrow keys pick a
resolution, Space ticks a box, Enter is OK and Escape is Cancel.

Escape ends the show, or the window's close button. Without a sound device,
turn the music off in the dialog: with music on the program says it found no
sound device and ends.

On Linux it runs under Wine too: wine $show.exe
EOF
  rm -f "$out/$show-windows.zip"
  (cd "$stage/$show-windows" && cmake -E tar cf "$out/$show-windows.zip" --format=zip "$show.exe" README.txt)
done

linux="$stage/shows-linux-x86_64"
mkdir -p "$linux"
for show in kestrel marlin; do
  cp "$root/build-release/shows/$show" "$linux/"
  strip "$linux/$show"
done
cat >"$linux/README.txt" <<EOF
kestrel and marlin for Linux (x86-64)

On Debian 12, install the libraries, the OpenGL drivers and the fonts the shows use:

  sudo apt-get install $linux_packages

Then, in a desktop session (X11 or Wayland):

  ./kestrel        ("VORTANEX - KESTREL")
  ./marlin         ("VORTANEX - MARLIN")

A setup dialog comes first (resolution, full screen, music; the keyboard alone works: Tab,
the arrow keys, Space, Enter for OK, Escape for Cancel). Escape ends the show. Without a sound
device, turn the music off in the dialog, or run with SDL_AUDIODRIVER=dummy to play the show in
time without sound.
EOF
rm -f "$out/shows-linux-x86_64.tar.gz"
tar -C "$stage" -czf "$out/shows-linux-x86_64.tar.gz" shows-linux-x86_64

# The checks.
check="$stage/check"
fail() { echo "package: FAIL: $*" >&2; exit 1; }
for show in kestrel marlin; do
  mkdir -p "$check/$show"
  (cd "$check/$show" && cmake -E tar xf "$out/$show-windows.zip")
  [ "$(cd "$check/$show" && ls | tr '\n' ' ')" = "README.txt $show.exe " ] ||
    fail "$show-windows.zip holds $(ls "$check/$show")"
  others=$(x86_64-w64-mingw32-objdump -p "$check/$show/$show.exe" | sed -n 's/^\s*DLL Name: //p' |
           grep -Eiv '^(KERNEL32|USER32|GDI32|OPENGL32|GLU32|DSOUND|WINMM|msvcrt)\.dll$' || true)
  [ -z "$others" ] || fail "$show.exe imports $others"
done
tar -C "$check" -xzf "$out/shows-linux-x86_64.tar.gz"
for show in kestrel marlin; do
  missing=$(ldd "$check/shows-linux-x86_64/$show" | grep "not found" || true)
  [ -z "$missing" ] || fail "the Linux $show lacks $missing"
done
echo "package: wrote, unpacked and checked:"
ls -l "$out"/kestrel-windows.zip "$out"/marlin-windows.zip "$out"/shows-linux-x86_64.tar.gz | awk '{print "  " $5 " bytes  " $9}'
