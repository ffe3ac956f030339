#!/usr/bin/env bash
# Builds the optimised QV5 with its sample installation and starts it (headless without a display).
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
build="$QV5_ROOT/build/release"
qv5_configure "$build" -DCMAKE_BUILD_TYPE=Release -DQV5_SANITIZE=OFF
cmake --build "$build" -j "$QV5_JOBS"
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  export SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy QV5_HEADLESS=1
fi
cd "$build/game"
exec ./QV5 "$@"
