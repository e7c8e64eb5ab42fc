#!/usr/bin/env bash
# What the platform takes away from a playing show: its X server killed under the show and under
# the setup dialog (status 1, one line saying so, no abort), and a tap of Escape (one short press)
# ending the show. Starts X servers of its own (Xvfb picks free displays) and kills them.
#   show_platform_loss.sh BUILD_DIR
set -euo pipefail
build=$1
here=$(cd "$(dirname "$0")" && pwd)

for tool in Xvfb xdotool; do
  command -v "$tool" >/dev/null || {
    echo "show_platform_loss: $tool is needed (Debian packages xvfb and xdotool; scripts/setup.sh installs them)" >&2
    exit 1
  }
done

exec bash "$here/scripts/show_platform_loss_session.sh" "$build"
