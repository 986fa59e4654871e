#!/usr/bin/env bash
# The tree's habits, checked by the test command: every source file in the style of .clang-format,
# and clang-tidy's checks of .clang-tidy clean over every file the build compiles.
# usage: tools/lint.sh <build folder with compile_commands.json>
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:?build folder}
cd "$here"

git ls-files -z '*.cpp' '*.h' | xargs -0 clang-format --dry-run --Werror

# The build's own sources (not moc output, not the deliberately unbuildable layer cases).
mapfile -t sources < <(python3 - "$build/compile_commands.json" "$here" <<'PY'
import json, os, sys
db, root = sys.argv[1], os.path.realpath(sys.argv[2])
seen = set()
for entry in json.load(open(db)):
    f = os.path.realpath(os.path.join(entry["directory"], entry["file"]))
    rel = os.path.relpath(f, root)
    if rel.startswith("..") or rel.startswith("build") or rel.startswith("tests/layers/") or rel in seen:
        continue
    seen.add(rel)
    print(rel)
PY
)
printf '%s\0' "${sources[@]}" | xargs -0 -P"$(nproc)" -n4 clang-tidy -p "$build" --quiet 2>/dev/null
echo "lint: ${#sources[@]} files formatted and tidy"
