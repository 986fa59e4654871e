#!/usr/bin/env bash
# A suite under the subreaper gets a home, XDG folders and a temporary folder of its own, and
# they are gone when it ends: what it or its daemons write never reaches the user's folders.
set -euo pipefail
reap=$1
real_home=$HOME
out=$(ZENTROVA_SHARED_NETWORK=1 /usr/bin/python3 "$reap" sh -c '
  echo "$HOME" "$XDG_CONFIG_HOME" "$XDG_CACHE_HOME" "$XDG_DATA_HOME" "$XDG_RUNTIME_DIR" "$TMPDIR"
  mkdir -p "$XDG_CACHE_HOME/dconf" "$HOME/.dbus" && touch "$TMPDIR/left" "$XDG_CONFIG_HOME/left"')
read -r -a folders <<<"$out"
[ "${#folders[@]}" -eq 6 ] || { echo "FAIL: not every folder was set: $out"; exit 1; }
for d in "${folders[@]}"; do
  case "$d" in "$real_home"|"$real_home"/*) echo "FAIL: $d is in the real home"; exit 1 ;; esac
  [ ! -e "$d" ] || { echo "FAIL: $d is left behind"; exit 1; }
done
echo "PASS: six folders of the suite's own, none left"
