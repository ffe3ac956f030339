#!/usr/bin/env bash
# Fails when a C or C++ source of the tree differs from what clang-format makes of it (.clang-format).
set -euo pipefail
root=${1:?usage: format.sh SOURCE_DIR}
cd "$root"
tool=$(command -v clang-format || command -v clang-format-14 || true)
[ -n "$tool" ] || { echo "clang-format is not installed (bash scripts/deps.sh installs it)"; exit 1; }
mapfile -t files < <(git ls-files '*.c' '*.cpp' '*.h' 2>/dev/null || find . -path ./build -prune -o \( -name '*.cpp' -o -name '*.h' -o -name '*.c' \) -print)
# Many files to one run of the tool: its warnings name each file that differs.
status=0
out=$(printf '%s\0' "${files[@]}" | xargs -0 -n 200 "$tool" --dry-run --Werror 2>&1) || status=$?
mapfile -t bad < <(grep -oE '^[^:]+:[0-9]+:[0-9]+: (warning|error):' <<<"$out" | cut -d: -f1 | sort -u)
for f in "${bad[@]}"; do echo "not formatted: $f"; done
echo "${#bad[@]} of ${#files[@]} sources not formatted"
if [ "$status" -ne 0 ] && [ "${#bad[@]}" -eq 0 ]; then echo "$out"; exit 1; fi
[ "${#bad[@]}" -eq 0 ]
