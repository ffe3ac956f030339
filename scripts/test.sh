#!/usr/bin/env bash
# Builds the checked configuration (AddressSanitizer, UndefinedBehaviorSanitizer) and runs every test.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
build="$QV5_ROOT/build/check"
qv5_configure "$build" -DCMAKE_BUILD_TYPE=Debug -DQV5_SANITIZE=ON
cmake --build "$build" -j "$QV5_JOBS"
cd "$build"
ctest --output-on-failure --no-tests=error -j "$QV5_JOBS" "$@"
