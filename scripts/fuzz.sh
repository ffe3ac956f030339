#!/usr/bin/env bash
# Builds the fuzz configuration (clang, libFuzzer, AddressSanitizer, UndefinedBehaviorSanitizer) and
# runs each harness (or those named) for the given seconds over its seed corpus and crash inputs.
# Usage: bash scripts/fuzz.sh SECONDS [HARNESS...]   (QV5_FUZZ_JOBS=N runs N harnesses at once, default 1)
# New inputs go to build/fuzz/fuzz-work/<harness>/ (the corpus grows there); a crashing input is
# written there as crash-* and should be added to fuzz/crashes/<harness>/ with its mend.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
seconds=${1:?usage: bash scripts/fuzz.sh SECONDS [HARNESS...]}
only=" ${*:2} "
build="$QV5_ROOT/build/fuzz"
parallel=${QV5_FUZZ_JOBS:-1}
if ! command -v clang++ >/dev/null; then
  sudo_cmd=(); [ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo)
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends clang
fi
qv5_configure "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQV5_FUZZ=ON \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++
cmake --build "$build" -j "$QV5_JOBS"

export QV5_HEADLESS=1 SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy
export QV5_GAME_DIR="$build/game" QV5_SYSTEM_DIR="$build/system"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export LSAN_OPTIONS="suppressions=$QV5_ROOT/cmake/lsan.supp:print_suppressions=0"

run_one() {
  local bin=$1 name work crashes log dirs result runs cov
  name=$(basename "$bin"); name=${name#fuzz_}
  work="$build/fuzz-work/$name"
  crashes="$QV5_ROOT/fuzz/crashes/$name"
  mkdir -p "$work/corpus"
  log="$work/log.txt"
  dirs=("$work/corpus" "$build/fuzz-corpus/$name")
  [[ -d $crashes ]] && dirs+=("$crashes")
  if (cd "$work" && "$bin" -max_total_time="$seconds" -rss_limit_mb=1024 -malloc_limit_mb=1024 -timeout=10 \
        -print_final_stats=1 -artifact_prefix="$work/" "${dirs[@]}") >"$log" 2>&1; then
    result=ok
  else
    result="FAILED (see $log)"
  fi
  runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$' | tail -1 || true)
  cov=$(grep -oE '#[0-9]+[[:space:]]+[A-Z]+[[:space:]]+cov: [0-9]+ ft: [0-9]+' "$log" | tail -1 | grep -oE 'cov: [0-9]+ ft: [0-9]+' || true)
  printf '%-12s %-8s executions %-10s %s\n' "$name" "$result" "${runs:-?}" "${cov:-}" >"$work/summary.txt"
  cat "$work/summary.txt"
}

names=()
running=0
for bin in "$build"/fuzz/fuzz_*; do
  [[ -x $bin && -f $bin ]] || continue
  name=$(basename "$bin"); name=${name#fuzz_}
  [[ $only != "  " && $only != *" $name "* ]] && continue
  names+=("$name")
  if (( running >= parallel )); then
    wait -n || true
    running=$((running - 1))
  fi
  echo "== $name: ${seconds}s"
  run_one "$bin" &
  running=$((running + 1))
done
wait
[[ ${#names[@]} -gt 0 ]] || { echo "no harness named:$only" >&2; exit 2; }
echo "== summary"
status=0
for name in "${names[@]}"; do
  cat "$build/fuzz-work/$name/summary.txt"
  grep -q FAILED "$build/fuzz-work/$name/summary.txt" && status=1
done
exit $status
