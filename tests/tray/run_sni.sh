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
. "$here/../support/session.sh"
start_display
start_session_bus
exec 5< <(/usr/bin/python3 "$here/sni_watcher.py" 240)
pids+=($!)
read -r -t 10 ready <&5 && [ "$ready" = ready ] || { echo "the watcher did not start"; exit 1; }
export ZENTROVA_TRAY_MODE=sni QT_QPA_PLATFORM=xcb
"$@"
