#!/usr/bin/env bash
# Builds the Debian package, validates its desktop entry and metainfo, unpacks it into a
# throwaway root and runs its install script there (the helper's capability), pings through the
# unpacked helper as an ordinary user, and starts the unpacked program as that user on a real X
# display. Nothing is installed on this machine; only processes this script started are ended.
set -euo pipefail
build=$1; probe=$2
[ "$(id -u)" -eq 0 ] || { echo "SKIP: needs root to give the unpacked helper its capability"; exit 0; }
for tool in cpack dpkg-deb desktop-file-validate appstreamcli getcap setcap setpriv Xvfb xdotool lintian man; do
  command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed"; exit 0; }
done
work=$(mktemp -d)
chmod 755 "$work"
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

(cd "$build" && cpack -G DEB -B "$work/pkg" >/dev/null)
deb=$(ls "$work"/pkg/tarvenix_*_amd64.deb)
echo "package: $(basename "$deb")"
dpkg-deb -f "$deb" Depends | grep -q libqt6widgets6 || { echo "FAIL: no dependency on Qt's widgets"; exit 1; }

# Lintian: no errors and no warnings (as root it would refuse to unpack without this switch).
lintian --allow-root --fail-on error,warning --suppress-tags "" "$deb" | tee "$work/lintian.txt"
echo "lintian: $(grep -c '^[EW]:' "$work/lintian.txt" || true) errors and warnings"

dpkg -x "$deb" "$work/root"
# Every option of the program is in its manual page.
for page in zentrova tarvenix; do
  [ -s "$work/root/usr/share/man/man1/$page.1.gz" ] || { echo "FAIL: no manual page for $page"; exit 1; }
done
manual=$(MANWIDTH=200 man -l "$work/root/usr/share/man/man1/zentrova.1.gz" 2>/dev/null)
for option in $("$work/root/usr/bin/zentrova" --help | grep -o -- '--[a-z-]*' | sort -u); do
  grep -q -- "$option" <<<"$manual" || { echo "FAIL: $option is not in the manual page"; exit 1; }
done
echo "manual pages: zentrova and tarvenix, every option"
desktop-file-validate "$work/root/usr/share/applications/io.tarvenix.Tarvenix.desktop"
appstreamcli validate --no-net --pedantic "$work/root/usr/share/metainfo/io.tarvenix.Tarvenix.metainfo.xml" || \
  appstreamcli validate --no-net "$work/root/usr/share/metainfo/io.tarvenix.Tarvenix.metainfo.xml"

# The install script, run against the unpacked helper instead of /usr/libexec.
dpkg-deb -e "$deb" "$work/control"
helper_installed=/usr/libexec/tarvenix/zentrova-icmp-helper
grep -q "^  helper=$helper_installed\$" "$work/control/postinst" || { echo "FAIL: postinst names another helper"; exit 1; }
helper="$work/root$helper_installed"
sed "s#^  helper=.*#  helper=$helper#" "$work/control/postinst" >"$work/postinst"
sh "$work/postinst" configure
getcap "$helper" | grep -q cap_net_raw || { echo "FAIL: the helper has no cap_net_raw"; exit 1; }
[ -z "$(getcap "$work/root/usr/bin/zentrova")" ] || { echo "FAIL: the window program holds a capability"; exit 1; }
echo "capabilities: helper $(getcap "$helper" | cut -d' ' -f2-), zentrova none"

# Ping as nobody through the installed helper.
out=$(setpriv --reuid=nobody --regid=nogroup --clear-groups "$probe" "$helper" 127.0.0.1)
echo "echo as nobody: $out"
case "$out" in *"kind=helper replied=1 status=0"*) ;; *) echo "FAIL: no echo through the helper"; exit 1 ;; esac

# The installed program, started as the desktop entry starts it, as nobody, on a real display.
exec 3< <(Xvfb -displayfd 1 -screen 0 1024x768x24 -nolisten tcp -ac 2>/dev/null)
pids+=($!)
read -r -t 10 display <&3 || { echo "FAIL: Xvfb did not start"; exit 1; }
home="$work/home"
mkdir -p "$home" && chown nobody "$home"
(cd / && exec setpriv --reuid=nobody --regid=nogroup --clear-groups env -i HOME="$home" DISPLAY=":$display" \
   PATH=/usr/bin:/bin "$work/root/usr/bin/tarvenix" >"$work/app.log" 2>&1) &
pids+=($!)
for _ in $(seq 100); do
  DISPLAY=":$display" xdotool search --name '^Tarvenix$' >/dev/null 2>&1 && break
  sleep 0.1
done
DISPLAY=":$display" xdotool search --name '^Tarvenix$' >/dev/null || { echo "FAIL: no main window"; cat "$work/app.log"; exit 1; }
[ -d "$home/.local/share/tarvenix" ] || { echo "FAIL: no working folder under the data folder"; exit 1; }
echo "main window shown as nobody; working folder $home/.local/share/tarvenix"
# The start script execs the program: the process started above is the program itself.
app=${pids[-1]}
[ "$(readlink -f /proc/"$app"/exe)" = "$work/root/usr/bin/zentrova" ] || { echo "FAIL: the started process is not the unpacked program"; exit 1; }
kill "$app"
wait "$app" 2>/dev/null || true
[ ! -e /usr/bin/zentrova ] || dpkg-query -W -f='${Status}' tarvenix 2>/dev/null | grep -q "install ok installed" || \
  { echo "FAIL: something put zentrova into /usr/bin"; exit 1; }
echo "PASS"
