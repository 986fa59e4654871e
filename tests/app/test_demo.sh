#!/usr/bin/env bash
# The demo's servers all answer, its files stay in its own folder, and two demos run at once.
set -euo pipefail
build=$1
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
run() { HOME="$home" XDG_CONFIG_HOME= XDG_CACHE_HOME= TMPDIR="$home" "$(dirname "$0")/../../tools/demo" "$build" --query --favorites --format csv --timeout 20 > "$home/out$1.csv" 2> "$home/err$1.txt"; }
run 1 & a=$!
run 2 & b=$!
wait "$a" || { echo "the first demo failed"; cat "$home/err1.txt"; exit 1; }
wait "$b" || { echo "the second demo failed"; cat "$home/err2.txt"; exit 1; }
for n in 1 2; do
  # A heading and six servers (four listed, two favourites), every one answering.
  rows=$(tail -n +2 "$home/out$n.csv" | wc -l)
  [ "$rows" -eq 6 ] || { echo "demo $n listed $rows servers"; cat "$home/out$n.csv"; exit 1; }
  if grep -qi "down\|no answer" "$home/out$n.csv"; then echo "demo $n has a silent server"; cat "$home/out$n.csv"; exit 1; fi
  grep -q "Localhost Duel,.*,locked," "$home/out$n.csv" || { echo "demo $n: localhost was not asked, or not locked"; cat "$home/out$n.csv"; exit 1; }
done
# Nothing in the user's own folders, and no working folder left behind.
if [ -e "$home/.config/tarvenix" ] || [ -e "$home/.cache/tarvenix" ]; then echo "the demo wrote the user's settings"; exit 1; fi
if ls -d "$home"/tarvenix-demo.* >/dev/null 2>&1; then echo "a demo left its folder: $(ls -d "$home"/tarvenix-demo.*)"; exit 1; fi
echo "demo: two at once, 6 servers each, all answering"
