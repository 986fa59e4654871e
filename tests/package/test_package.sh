#!/usr/bin/env bash
# Builds the Debian package, validates its desktop entry and metainfo, unpacks it into a
# throwaway root and runs its install script there (the helper's capability), pings through the
# unpacked helper as an ordinary user, and starts the unpacked program as that user on a real X
# display. Nothing is installed on this machine; only processes this script started are ended.
set -euo pipefail
build=$1; probe=$2
[ "$(id -u)" -eq 0 ] || { echo "SKIP: needs root to give the unpacked helper its capability"; exit 0; }
for tool in cpack dpkg-deb desktop-file-validate appstreamcli getcap setcap setpriv Xvfb xdotool lintian man readelf; do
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

# Lintian: no errors and no warnings (as root it would refuse to unpack without this switch), and
# not even a note on the binaries' hardening.
lintian --allow-root --fail-on error,warning --suppress-tags "" -I "$deb" | tee "$work/lintian.txt"
echo "lintian: $(grep -c '^[EW]:' "$work/lintian.txt" || true) errors and warnings"
# The sanitizer build leaves fortified calls to AddressSanitizer, which checks the same calls its own way.
sanitized=0
grep -q '^ZENTROVA_SANITIZE:BOOL=ON' "$build/CMakeCache.txt" 2>/dev/null && sanitized=1
not_hardened=$(grep 'hardening-' "$work/lintian.txt" || true)
[ "$sanitized" -eq 0 ] || not_hardened=$(grep -v 'hardening-no-fortify-functions' <<<"$not_hardened" || true)
if [ -n "$not_hardened" ]; then echo "FAIL: lintian finds a binary not hardened"; exit 1; fi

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
# Both binaries hardened as the distribution's own: position-independent, full RELRO with every
# symbol bound at start, fortified library calls and a stack protector.
for bin in usr/bin/zentrova usr/libexec/tarvenix/zentrova-icmp-helper; do
  elf="$work/root/$bin"
  readelf -h "$elf" | grep -q 'DYN (Position-Independent' || { echo "FAIL: $bin is not position-independent"; exit 1; }
  readelf -lW "$elf" | grep -q GNU_RELRO || { echo "FAIL: $bin has no RELRO"; exit 1; }
  readelf -dW "$elf" | grep -q 'BIND_NOW' || { echo "FAIL: $bin binds its symbols late"; exit 1; }
  symbols=$(readelf --dyn-syms -W "$elf")
  [ "$sanitized" -eq 1 ] || grep -qE '__[a-z]+_chk@' <<<"$symbols" || { echo "FAIL: $bin calls no fortified function"; exit 1; }
  grep -q '__stack_chk_fail@' <<<"$symbols" || { echo "FAIL: $bin has no stack protector"; exit 1; }
  echo "hardened: $bin ($(grep -oE '__[a-z]+_chk@' <<<"$symbols" | sort -u | tr -d '@' | tr '\n' ' '))"
done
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
