#!/usr/bin/env bash
# The program's libraries and what each links, read from the build's own dependency graph
# (cmake --graphviz): the table in docs/ARCHITECTURE.md.
#   tools/library-graph.sh           print the table
#   tools/library-graph.sh --write   put it into docs/ARCHITECTURE.md, between its markers
#   tools/library-graph.sh --check   fail, showing the difference, where the page is not the build's
set -euo pipefail
mode=${1:-print}
here=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cmake -S "$here" -B "$work/build" --graphviz="$work/graph.dot" -DZENTROVA_TESTS=OFF >/dev/null
python3 - "$work/graph.dot" >"$work/table.md" <<'PY'
import re, sys
edges = {}
for line in open(sys.argv[1]):
    m = re.search(r'->.*?(?:\[ style = (\w+) \])?\s*// (\S+) -> (\S+)', line)
    if not m:
        continue
    style, a, b = m.groups()
    if not a.startswith("zentrova_") or a == "zentrova_all_layers":
        continue
    kind = "private" if style == "dotted" else "public"
    if b == "Qt6::rcc":
        continue   # resource compiling, not a library
    edges.setdefault(a, {"public": [], "private": []})[kind].append(b.replace("zentrova_", "").replace("Qt6::", "Qt "))
order = ["state", "net", "icmp", "country", "serverlist", "probe", "favorites", "matcher", "launch", "tray", "widgets",
         "serverlist_ui", "probe_ui", "listfile_ui", "favorites_ui", "tray_ui", "matcher_ui", "launch_ui", "about", "browser",
         "browser_ui", "app"]
missing = sorted(a.replace("zentrova_", "") for a in edges if a.replace("zentrova_", "") not in order
                 and a not in ("zentrova_testsupport",))
if missing:
    sys.exit("library-graph: libraries with no place in the table's order: " + ", ".join(missing))
def reach(name, seen):
    for b in sum(edges.get("zentrova_" + name, {}).values(), []):
        if b in order and b not in seen:
            seen.add(b)
            reach(b, seen)
    return seen
print("| library | links PUBLIC (its headers expose) | links PRIVATE | may not include (not below it) |")
print("|---|---|---|---|")
for name in order:
    e = edges.get("zentrova_" + name, {"public": [], "private": []})
    below = reach(name, set())
    widgets = "" if any(q in ("Qt Widgets", "widgets") for q in e["public"] + e["private"]) or below & {"widgets"} else "Qt Widgets, "
    banned = [o for o in order if o != name and o not in below and o != "icmp"]
    text = widgets + (", ".join(banned) if banned else "–")
    print(f"| `zentrova_{name}` | {', '.join(e['public']) or '–'} | {', '.join(e['private']) or '–'} | {text} |")
PY
page="$here/docs/ARCHITECTURE.md"
begin='<!-- libraries: made by tools/library-graph.sh --write -->'
end='<!-- /libraries -->'
case "$mode" in
  print) cat "$work/table.md" ;;
  --write|--check)
    python3 - "$page" "$work/table.md" "$begin" "$end" "$mode" <<'PY'
import sys
page, table, begin, end, mode = sys.argv[1:]
text = open(page).read()
if begin not in text or end not in text:
    sys.exit(f"library-graph: {page} has no markers {begin} ... {end}")
head, rest = text.split(begin, 1)
_, tail = rest.split(end, 1)
made = head + begin + "\n" + open(table).read() + end + tail
if mode == "--write":
    open(page, "w").write(made)
elif made != text:
    import difflib
    sys.stdout.writelines(difflib.unified_diff(text.splitlines(True), made.splitlines(True), page, "the build's"))
    sys.exit("library-graph: docs/ARCHITECTURE.md is not what the build links: run tools/library-graph.sh --write")
PY
    ;;
  *) echo "usage: tools/library-graph.sh [--write|--check]" >&2; exit 2 ;;
esac
