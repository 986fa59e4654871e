#!/usr/bin/env bash
# Runs a test program with a private session bus and, with "keyring" first, a secret store on
# it: GNOME's keyring daemon with a login keyring of its own in a folder of its own, unlocked.
# With "empty" the daemon runs with no keyring to keep passwords in (TEST_SECRET_STORE=2); with
# "none" the bus has no secret store. No display: offscreen windows.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
store=$1; shift
command -v dbus-daemon >/dev/null || { echo "SKIP: dbus-daemon is not installed"; exit 0; }
. "$here/../support/session.sh"
home=$(mktemp -d)
trap 'cleanup; rm -rf "$home"' EXIT
export HOME=$home XDG_DATA_HOME=$home/data XDG_CONFIG_HOME=$home/config XDG_CACHE_HOME=$home/cache XDG_RUNTIME_DIR=$home/run
mkdir -p "$XDG_DATA_HOME" "$XDG_CONFIG_HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
# A bus that starts no service on demand: the system's session bus would start a keyring for
# anyone who asks, and "none" must have none.
cat > "$home/bus.conf" <<CONF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:tmpdir=$home</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
CONF
exec 4< <(dbus-daemon --config-file="$home/bus.conf" --nofork --print-address=1 --print-pid=1 2>/dev/null)
read -r -t 10 address <&4 || { echo "dbus-daemon did not start"; exit 1; }
read -r -t 10 buspid <&4 || true
pids+=("$buspid")
export DBUS_SESSION_BUS_ADDRESS=$address
if [ "$store" = keyring ] || [ "$store" = empty ]; then
  command -v gnome-keyring-daemon >/dev/null || { echo "SKIP: gnome-keyring-daemon is not installed"; exit 0; }
  if [ "$store" = keyring ]; then
    # The login keyring is made and unlocked with this password, read from standard input.
    gnome-keyring-daemon --foreground --unlock --components=secrets < <(printf 'test-login') >/dev/null 2>&1 &
  else
    gnome-keyring-daemon --foreground --components=secrets </dev/null >/dev/null 2>&1 &
  fi
  pids+=($!)
  for _ in $(seq 100); do
    dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
      org.freedesktop.DBus.NameHasOwner string:org.freedesktop.secrets 2>/dev/null | grep -q true && break
    sleep 0.1
  done
  export TEST_SECRET_STORE=$([ "$store" = keyring ] && echo 1 || echo 2)
else
  export TEST_SECRET_STORE=0
fi
export QT_QPA_PLATFORM=offscreen
"$@"
