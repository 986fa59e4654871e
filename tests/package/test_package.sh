#!/usr/bin/env bash
# Builds the Debian package, validates its desktop entry and metainfo, installs it, starts the
# installed program as an ordinary user on a real X display, pings through the installed helper
# as that user, and removes the package again. Root only; leaves the machine as it found it.
set -euo pipefail
build=$1; probe=$2
[ "$(id -u)" -eq 0 ] || { echo "SKIP: needs root to install a package"; exit 0; }
if dpkg-query -W -f='${Status}' tarvenix 2>/dev/null | grep -q "install ok installed"; then
  echo "SKIP: a tarvenix package is installed already; not touching it"; exit 0
fi
for tool in cpack dpkg desktop-file-validate appstreamcli getcap setpriv Xvfb xdotool; do
  command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed"; exit 0; }
done
work=$(mktemp -d)
chmod 755 "$work"
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  dpkg -r tarvenix >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap cleanup EXIT

(cd "$build" && cpack -G DEB -B "$work/pkg" >/dev/null)
deb=$(ls "$work"/pkg/tarvenix_*_amd64.deb)
echo "package: $(basename "$deb")"
dpkg-deb -f "$deb" Depends | grep -q libqt6widgets6 || { echo "FAIL: no dependency on Qt's widgets"; exit 1; }

dpkg -x "$deb" "$work/root"
desktop-file-validate "$work/root/usr/share/applications/io.tarvenix.Tarvenix.desktop"
appstreamcli validate --no-net --pedantic "$work/root/usr/share/metainfo/io.tarvenix.Tarvenix.metainfo.xml" || \
  appstreamcli validate --no-net "$work/root/usr/share/metainfo/io.tarvenix.Tarvenix.metainfo.xml"

dpkg -i "$deb" >/dev/null
getcap /usr/libexec/tarvenix/zentrova-icmp-helper | grep -q cap_net_raw || { echo "FAIL: the helper has no cap_net_raw"; exit 1; }
[ -z "$(getcap /usr/bin/zentrova)" ] || { echo "FAIL: the window program holds a capability"; exit 1; }
echo "capabilities: helper $(getcap /usr/libexec/tarvenix/zentrova-icmp-helper | cut -d' ' -f2-), zentrova none"

# Ping as nobody through the installed helper.
out=$(setpriv --reuid=nobody --regid=nogroup --clear-groups "$probe" /usr/libexec/tarvenix/zentrova-icmp-helper 127.0.0.1)
echo "echo as nobody: $out"
case "$out" in *"kind=helper replied=1 status=0"*) ;; *) echo "FAIL: no echo through the helper"; exit 1 ;; esac

# The installed program, started as the desktop entry starts it, as nobody, on a real display.
exec 3< <(Xvfb -displayfd 1 -screen 0 1024x768x24 -nolisten tcp -ac 2>/dev/null)
pids+=($!)
read -r -t 10 display <&3 || { echo "FAIL: Xvfb did not start"; exit 1; }
home="$work/home"
mkdir -p "$home" && chown nobody "$home"
(cd / && exec setpriv --reuid=nobody --regid=nogroup --clear-groups env -i HOME="$home" DISPLAY=":$display" \
   PATH=/usr/bin:/bin tarvenix >"$work/app.log" 2>&1) &
pids+=($!)
for _ in $(seq 100); do
  DISPLAY=":$display" xdotool search --name '^Tarvenix$' >/dev/null 2>&1 && break
  sleep 0.1
done
DISPLAY=":$display" xdotool search --name '^Tarvenix$' >/dev/null || { echo "FAIL: no main window"; cat "$work/app.log"; exit 1; }
[ -d "$home/.local/share/tarvenix" ] || { echo "FAIL: no working folder under the data folder"; exit 1; }
echo "main window shown as nobody; working folder $home/.local/share/tarvenix"
kill "${pids[-1]}" 2>/dev/null || true
pkill -u nobody -x zentrova 2>/dev/null || true

dpkg -r tarvenix >/dev/null
[ ! -e /usr/bin/zentrova ] && [ ! -e /usr/libexec/tarvenix ] || { echo "FAIL: files left after removal"; exit 1; }
[ -d "$home/.local/share/tarvenix" ] || { echo "FAIL: removal touched the user's files"; exit 1; }
echo "removed; the user's folder stays"
echo "PASS"
