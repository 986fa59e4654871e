#!/usr/bin/env bash
# Draws every window at 1x and at 1.5x into docs/windows: tools/screenshots.sh [build folder]
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$here/build}
out=$here/docs/windows
export QT_QPA_PLATFORM=offscreen QT_LOGGING_RULES="qt.qpa.*=false"
"$build/tools/screenshots" "$out" "@1x"
QT_SCALE_FACTOR=1.5 "$build/tools/screenshots" "$out" "@1.5x"
ls "$out"
