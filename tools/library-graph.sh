#!/usr/bin/env bash
# The program's libraries and what each links, read from the build's own dependency graph
# (cmake --graphviz): the table in docs/ARCHITECTURE.md. usage: tools/library-graph.sh
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cmake -S "$here" -B "$work/build" --graphviz="$work/graph.dot" -DZENTROVA_TESTS=OFF >/dev/null
python3 - "$work/graph.dot" <<'PY'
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
order = ["state", "net", "icmp", "serverlist", "probe", "favorites", "matcher", "launch", "tray", "widgets",
         "serverlist_ui", "probe_ui", "listfile_ui", "favorites_ui", "tray_ui", "matcher_ui", "launch_ui", "about", "browser",
         "browser_ui", "app"]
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
