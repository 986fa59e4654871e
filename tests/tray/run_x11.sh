#!/usr/bin/env bash
# Runs a test program on a real X display: Xvfb, and with "tray" the trayer panel at the bottom,
# whose work area is published as a window manager with a bottom panel would.
set -euo pipefail
mode=$1; shift
for tool in Xvfb xdotool xprop; do
  command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed"; exit 0; }
done
. "$(dirname "$0")/../support/session.sh"
start_display
if [ "$mode" = tray ] || [ "$mode" = tray-noedge ]; then
  command -v trayer >/dev/null || { echo "SKIP: trayer is not installed"; exit 0; }
  trayer --edge bottom --align right --widthtype pixel --width 120 --height 28 --SetDockType true >/dev/null 2>&1 &
  pids+=($!)
  for _ in $(seq 50); do xdotool search --class trayer >/dev/null 2>&1 && break; sleep 0.1; done
  if [ "$mode" = tray ]; then
    # As a window manager publishes the work area beside a bottom panel, once the panel is up.
    xprop -root -f _NET_SUPPORTED 32a -set _NET_SUPPORTED "_NET_WORKAREA"
    xprop -root -f _NET_WORKAREA 32c -set _NET_WORKAREA "0, 0, 1024, 740"
  fi
fi
export ZENTROVA_TRAY_MODE=$mode QT_QPA_PLATFORM=xcb
"$@"
