#!/usr/bin/env bash
# Runs a test program on a real X display whose notification area speaks the D-Bus
# StatusNotifierItem protocol: a private session bus with a watcher and host of our own
# (sni_watcher.py), and no XEmbed tray.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
for tool in Xvfb dbus-daemon /usr/bin/python3; do
  command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed"; exit 0; }
done
/usr/bin/python3 -c 'import dbus, gi' 2>/dev/null || { echo "SKIP: python3-dbus or python3-gi is not installed"; exit 0; }
pids=()
cleanup() { for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done; wait 2>/dev/null || true; }
trap cleanup EXIT
exec 3< <(Xvfb -displayfd 1 -screen 0 1024x768x24 -nolisten tcp 2>/dev/null)
pids+=($!)
read -r -t 10 display <&3 || { echo "Xvfb did not start"; exit 1; }
export DISPLAY=":$display"
exec 4< <(dbus-daemon --session --nofork --print-address=1 --print-pid=1 2>/dev/null)
read -r -t 10 address <&4 || { echo "dbus-daemon did not start"; exit 1; }
read -r -t 10 buspid <&4 || true
pids+=("$buspid")
export DBUS_SESSION_BUS_ADDRESS=$address
exec 5< <(/usr/bin/python3 "$here/sni_watcher.py" 240)
pids+=($!)
read -r -t 10 ready <&5 && [ "$ready" = ready ] || { echo "the watcher did not start"; exit 1; }
export ZENTROVA_TRAY_MODE=sni QT_QPA_PLATFORM=xcb
"$@"
