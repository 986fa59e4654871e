#!/usr/bin/env bash
# Runs a test program on a real X display with the accessibility bus up and Qt's accessibility
# forced on, as a screen reader user runs the program.
set -euo pipefail
for tool in Xvfb dbus-daemon /usr/libexec/at-spi-bus-launcher; do
  command -v "$tool" >/dev/null || [ -x "$tool" ] || { echo "SKIP: $tool is not installed"; exit 0; }
done
. "$(dirname "$0")/../support/session.sh"
start_display
start_session_bus
/usr/libexec/at-spi-bus-launcher >/dev/null 2>&1 &
pids+=($!)
export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 QT_QPA_PLATFORM=xcb QT_ACCESSIBILITY=1
"$@"
