#!/usr/bin/env bash
# Fails when a C or C++ source of the tree differs from what clang-format makes of it (.clang-format).
set -euo pipefail
root=${1:?usage: format.sh SOURCE_DIR}
cd "$root"
tool=$(command -v clang-format || command -v clang-format-14 || true)
[ -n "$tool" ] || { echo "clang-format is not installed (bash scripts/deps.sh installs it)"; exit 1; }
mapfile -t files < <(git ls-files '*.c' '*.cpp' '*.h' 2>/dev/null || find . -path ./build -prune -o \( -name '*.cpp' -o -name '*.h' -o -name '*.c' \) -print)
bad=0
for f in "${files[@]}"; do
  if ! "$tool" --dry-run --Werror "$f" >/dev/null 2>&1; then echo "not formatted: $f"; bad=$((bad + 1)); fi
done
echo "$bad of ${#files[@]} sources not formatted"
[ "$bad" -eq 0 ]
