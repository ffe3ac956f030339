# Shared by the README's two commands: dependency install and configure.
# Usage: source scripts/common.sh; qv5_configure BUILD_DIR [cmake args...]
set -euo pipefail
QV5_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
QV5_JOBS=$(nproc 2>/dev/null || echo 4)

qv5_configure() {
  local dir=$1; shift
  bash "$QV5_ROOT/scripts/deps.sh"
  cmake -S "$QV5_ROOT" -B "$dir" -G Ninja "$@"
}
