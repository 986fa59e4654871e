#!/usr/bin/env bash
# Runs a test program on a real X display with the accessibility bus up and Qt's accessibility
# forced on, as a screen reader user runs the program.
set -euo pipefail
for tool in Xvfb dbus-daemon /usr/libexec/at-spi-bus-launcher; do
  command -v "$tool" >/dev/null || [ -x "$tool" ] || { echo "SKIP: $tool is not installed"; exit 0; }
done
pids=()
cleanup() { for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done; wait 2>/dev/null || true; }
trap cleanup EXIT
exec 3< <(Xvfb -displayfd 1 -screen 0 1024x768x24 -nolisten tcp 2>/dev/null)
pids+=($!)
read -r -t 10 display <&3 || { echo "Xvfb did not start"; exit 1; }
export DISPLAY=":$display"
# A private session bus of our own, ended with the test.
exec 4< <(dbus-daemon --session --nofork --print-address=1 --print-pid=1 2>/dev/null)
read -r -t 10 address <&4 || { echo "dbus-daemon did not start"; exit 1; }
read -r -t 10 buspid <&4 || true
pids+=("$buspid")
export DBUS_SESSION_BUS_ADDRESS=$address
/usr/libexec/at-spi-bus-launcher >/dev/null 2>&1 &
pids+=($!)
export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 QT_QPA_PLATFORM=xcb QT_ACCESSIBILITY=1
"$@"
