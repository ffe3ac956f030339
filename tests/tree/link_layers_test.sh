#!/usr/bin/env bash
# The build's link check (cmake/link_layers.py) on two small folder libraries: a call from the lower
# into the higher fails it, naming the operation, unless the lower links the higher; calls down pass.
set -euo pipefail
check=$(realpath "${1:?usage: link_layers_test.sh LINK_LAYERS_PY}")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
printf 'int low_Value() { return 1; }\nint high_Value();\nint low_CallsUp() { return high_Value(); }\n' > low.cpp
printf 'int low_Value();\nint high_Value() { return low_Value() + 1; }\n' > high.cpp
printf 'int low_Value() { return 1; }\n' > low_clean.cpp
for f in low high low_clean; do c++ -c "$f.cpp" -o "$f.o"; ar rcs "lib$f.a" "$f.o"; done

fail() { echo "FAILED: $*"; exit 1; }
# Upward call, not linked: fails and names the call.
if python3 "$check" up.stamp "low=liblow.a=" "high=libhigh.a=low" > out.txt; then fail "an upward call passed"; fi
grep -q "low/ calls high_Value() of high/" out.txt || fail "the report does not name the call: $(cat out.txt)"
[ ! -e up.stamp ] || fail "the stamp was written on a failure"
# The same call while the lower folder still links the higher: passes.
python3 "$check" allowed.stamp "low=liblow.a=high" "high=libhigh.a=low" > out.txt || fail "a linked call failed: $(cat out.txt)"
[ -e allowed.stamp ] || fail "no stamp after a pass"
# Calls down only: passes.
python3 "$check" down.stamp "low=liblow_clean.a=" "high=libhigh.a=low" > out.txt || fail "a call down failed: $(cat out.txt)"
# A call down to a folder the caller does not link fails too.
if python3 "$check" unlinked.stamp "low=liblow_clean.a=" "high=libhigh.a=" > out.txt; then fail "an unlinked call passed"; fi
echo "link check: all cases hold"
