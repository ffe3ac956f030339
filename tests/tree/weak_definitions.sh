#!/usr/bin/env bash
# Fails when an object of the game's library defines a weak function in its plain text section: that
# is a stand-in declared weak, not an inline function or template (those live in sections of their own).
set -euo pipefail
lib=$1
found=$(objdump -t "$lib" | awk '$2 == "w" && $3 == "F" && $4 == ".text"' | c++filt || true)
if [ -n "$found" ]; then
  echo "weak definitions in $lib:"
  echo "$found"
  exit 1
fi
echo "no weak definitions in $lib"
