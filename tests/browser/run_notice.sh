#!/usr/bin/env bash
# Runs a test program with a private session bus of its own (no display: offscreen windows).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
command -v dbus-daemon >/dev/null || { echo "SKIP: dbus-daemon is not installed"; exit 0; }
. "$here/../support/session.sh"
start_session_bus
export QT_QPA_PLATFORM=offscreen
"$@"
