#!/usr/bin/env bash
# Runs a test program on a real X display of a given size and scale, under a window manager: run_screen.sh 1600x900 1.5 prog...
set -euo pipefail
size=$1 scale=$2; shift 2
command -v Xvfb >/dev/null || { echo "SKIP: Xvfb is not installed"; exit 0; }
. "$(dirname "$0")/../support/session.sh"
start_display "$size"
start_window_manager
export QT_QPA_PLATFORM=xcb QT_SCALE_FACTOR=$scale
"$@"
