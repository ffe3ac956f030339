// Cost of the battle tick on the largest battle the sample data fields (both sides' full rosters on
// the 98 x 98 map, the computer playing side 1, no player orders), and of that battle's start (the
// set-up with the deployment value map and the deployment). Counters: the start in milliseconds; the
// median and the worst tick in microseconds and as a share of the 100 ms tick; the first tick. The
// baseline in the same run is the sample single battle as the installation fields it (36 x 36 map).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <vector>

#include "bench/sample_game.h"
#include "platform/display/display.h"
#include "shell/dd.h"
#include "shell/file.h"
#include "shell/res.h"
#include "tests/session/battle_run.h"
#include "tests/session/full_rosters.h"
#include "tests/sim/sample_battle.h"

namespace {

using Clock = std::chrono::steady_clock;

// Sets up the sample battle on the map slot (full rosters when asked), ticks it for the given
// number of ticks and reports the figures.
void RunBattle(benchmark::State& state, int slot, bool full, int ticks) {
  sample::SinglePlayerSetup();
  GameRecord* record = nullptr;
  if (!bench::OpenSampleGame() || !sample::LoadSampleBattle(record))
    return state.SkipWithError("sample installation missing");
  if (full) FillRosters(*record);
  for (int i = 0; i < kMapSlots; ++i) record->op.mapState[i] = 255;
  record->op.mapState[slot] = 2;
  rnd_SetSeed(12345);
  rnd_SeedRuntime(12345);
  const auto started = Clock::now();
  sim_SetUpBattle();
  const double startMs = std::chrono::duration<double, std::milli>(Clock::now() - started).count();
  if (!sim_IsBattleActive()) return state.SkipWithError("the battle did not start");
  int teams = 0;
  for (int side = 0; side < 2; ++side)
    for (const TeamInstance& t : g_units.teams[side]) teams += t.status <= 1 && t.tile >= 0;
  battle_run::Begin();
  std::vector<double> us;
  us.reserve(size_t(ticks));
  for (auto _ : state) {
    for (int n = 0; n < ticks; ++n) {
      if (BattleSpeedGovernor* g = sim_Governor()) g->dueMs = 0;
      const auto t0 = Clock::now();
      sim_BattleTick();
      us.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
      // The frame after the tick, as the game draws at its pace; not counted.
      app_RunBattleSlice(rnd_Milliseconds());
      if (sim_LeaveBattleRequested()) break;
    }
  }
  const double first = us.empty() ? 0 : us.front();  // the opening evaluation: every team at once
  std::sort(us.begin(), us.end());
  const double median = us.empty() ? 0 : us[us.size() / 2], worst = us.empty() ? 0 : us.back();
  state.counters["start_ms"] = startMs;
  state.counters["teams"] = teams;
  state.counters["ticks"] = double(us.size());
  state.counters["median_us"] = median;
  state.counters["worst_us"] = worst;
  state.counters["first_us"] = first;
  state.counters["median_pct"] = median / 1000.0;  // of the 100 ms tick: us / 100000 * 100
  state.counters["worst_pct"] = worst / 1000.0;
  sim_AbortBattle();
  app_SetExitRequest(true);
  sim_EndBattle();
  app_SetExitRequest(false);
  sim_SetLeaveBattleRequest(false);
}

void BM_SampleBattleTick(benchmark::State& state) { RunBattle(state, 1, false, 1500); }
void BM_LargestBattleTick(benchmark::State& state) { RunBattle(state, 2, true, 1500); }

BENCHMARK(BM_SampleBattleTick)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LargestBattleTick)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
