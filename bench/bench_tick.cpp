// Cost of the battle tick on the largest battle the sample data fields (both sides' full rosters on
// the 98 x 98 map), with side 0 ordered to move fast on side 1 so that the sides meet and soldiers
// fall; the computer plays side 1. Timed per tick: the first tick (the opening evaluation of every
// team), and the median, 99th percentile and worst of the ticks from the first soldier hit on (the
// fighting). The baseline in the same run is the median tick of the installation's sample battle
// (36 x 36 map, no orders); the shares of the 100 ms tick are given beside. The start (set-up with
// the deployment value map and the deployment) is timed too. A frame follows every tick, as the game
// draws at its pace; it is not counted. Each tick is timed on the wall clock and in processor time.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "bench/bench_report.h"
#include "bench/sample_game.h"
#include "tests/session/battle_run.h"
#include "tests/session/full_rosters.h"
#include "tests/sim/sample_battle.h"

namespace {

constexpr double kTickUs = 100000;  // the battle's 100 ms tick
constexpr int kMinFightingTicks = 200;

struct BattleTimes {
  double startMs = 0;
  std::vector<double> tickUs;  // every tick, in order
  std::vector<double> cpuUs;   // the same ticks in processor time
  int firstHitTick = -1;       // index of the tick after which a soldier was first hit
  int hitAtEnd = 0;            // soldiers of both sides wounded or worse at the end
  std::string failure;         // why there is no result
};

// Sets up the sample battle on the map slot (full rosters and side 0 advancing when asked) and
// times its ticks.
BattleTimes RunBattle(int slot, bool largest, int ticks) {
  BattleTimes out;
  sample::SinglePlayerSetup();
  GameRecord* record = nullptr;
  if (!bench::OpenSampleGame() || !sample::LoadSampleBattle(record)) {
    out.failure = "the sample installation cannot be opened";
    return out;
  }
  if (largest) FillRosters(*record);
  for (int i = 0; i < kMapSlots; ++i) record->op.mapState[i] = 255;
  record->op.mapState[slot] = 2;
  const int32_t seed = largest ? 777 : 12345;
  rnd_SetSeed(seed);
  rnd_SeedRuntime(uint32_t(seed));
  const auto started = bench::Clock::now();
  sim_SetUpBattle();
  out.startMs = bench::MicrosSince(started) / 1000.0;
  if (!sim_IsBattleActive()) {
    out.failure = "the battle did not start";
    return out;
  }
  battle_run::Begin();
  if (largest && battle_run::OrderAdvance(0) == 0) out.failure = "side 0 took no order to advance";
  out.tickUs.reserve(size_t(ticks));
  for (int n = 0; n < ticks && out.failure.empty(); ++n) {
    if (BattleSpeedGovernor* g = sim_Governor()) g->dueMs = 0;
    const double c0 = bench::ThreadMicros();
    const auto t0 = bench::Clock::now();
    sim_BattleTick();
    out.tickUs.push_back(bench::MicrosSince(t0));
    out.cpuUs.push_back(bench::ThreadMicros() - c0);
    if (out.firstHitTick < 0 && battle_run::SoldiersHit() > 0) out.firstHitTick = n;
    app_RunBattleSlice(rnd_Milliseconds());
    if (sim_LeaveBattleRequested()) break;
  }
  out.hitAtEnd = battle_run::SoldiersHit();
  sim_AbortBattle();
  app_SetExitRequest(true);
  sim_EndBattle();
  app_SetExitRequest(false);
  sim_SetLeaveBattleRequest(false);
  return out;
}

void BM_LargestBattleTickInContact(benchmark::State& state) {
  BattleTimes sample, largest;
  for (auto _ : state) {
    sample = RunBattle(1, false, 1500);
    largest = RunBattle(2, true, 3000);
  }
  if (!sample.failure.empty() || sample.tickUs.empty())
    return bench::Fail(state, "sample battle: " + (sample.failure.empty() ? "no tick" : sample.failure));
  if (!largest.failure.empty()) return bench::Fail(state, "largest battle: " + largest.failure);
  const int fighting = largest.firstHitTick < 0 ? 0 : int(largest.tickUs.size()) - largest.firstHitTick;
  if (fighting < kMinFightingTicks || largest.hitAtEnd < 3)
    return bench::Fail(state, "largest battle: the sides did not fight (" + std::to_string(largest.hitAtEnd) +
                                  " soldiers hit, " + std::to_string(fighting) + " ticks after the first)");
  const std::vector<double> fight(largest.tickUs.begin() + largest.firstHitTick, largest.tickUs.end());
  const double base = bench::Median(sample.tickUs);
  const std::string baseline = "sample battle 36 x 36, median tick";
  const double median = bench::Median(fight), p99 = bench::Percentile(fight, 99), worst = bench::Worst(fight);
  const double first = largest.tickUs.front(), worstAll = bench::Worst(largest.tickUs);
  bench::Report("largest battle in contact: median tick", median, "us", baseline, base);
  bench::Report("largest battle in contact: 99th percentile tick", p99, "us", baseline, base);
  bench::Report("largest battle in contact: worst tick", worst, "us", baseline, base);
  bench::Report("largest battle: first tick (opening evaluation)", first, "us", baseline, base);
  bench::Report("largest battle in contact: median tick, of the tick", median, "us", "the 100 ms tick", kTickUs);
  bench::Report("largest battle in contact: p99 tick, of the tick", p99, "us", "the 100 ms tick", kTickUs);
  bench::Report("largest battle: worst tick of all, of the tick", worstAll, "us", "the 100 ms tick", kTickUs);
  // The same in processor time, which a busy machine does not inflate.
  const std::vector<double> fightCpu(largest.cpuUs.begin() + largest.firstHitTick, largest.cpuUs.end());
  const double baseCpu = bench::Median(sample.cpuUs);
  const std::string baselineCpu = "sample battle 36 x 36, median tick (CPU)";
  bench::Report("largest battle in contact: median tick (CPU)", bench::Median(fightCpu), "us", baselineCpu, baseCpu);
  bench::Report("largest battle in contact: 99th percentile tick (CPU)", bench::Percentile(fightCpu, 99), "us",
                baselineCpu, baseCpu);
  bench::Report("largest battle in contact: worst tick (CPU)", bench::Worst(fightCpu), "us", baselineCpu, baseCpu);
  bench::Report("largest battle: first tick (CPU)", largest.cpuUs.front(), "us", baselineCpu, baseCpu);
  bench::Report("largest battle: worst tick of all (CPU), of the tick", bench::Worst(largest.cpuUs), "us",
                "the 100 ms tick", kTickUs);
  bench::Report("largest battle start (set-up and deployment)", largest.startMs * 1000, "us",
                "sample battle 36 x 36 start", sample.startMs * 1000);
  bench::Count("largest battle: ticks timed in contact", double(fight.size()), "ticks");
  bench::Count("largest battle: first soldier hit after", double(largest.firstHitTick + 1), "ticks");
  bench::Count("largest battle: soldiers hit at the end", double(largest.hitAtEnd), "soldiers");
  state.counters["median_us"] = median;
  state.counters["p99_us"] = p99;
  state.counters["worst_us"] = worst;
  state.counters["first_us"] = first;
  state.counters["sample_median_us"] = base;
}

BENCHMARK(BM_LargestBattleTickInContact)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
