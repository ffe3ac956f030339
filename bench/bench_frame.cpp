// A battle frame of the largest battle the sample data fields (both sides' full rosters on the 98 x 98
// map) at 1024 x 768, with the sides in contact: side 0 moves fast on side 1 until soldiers have
// fallen, and the view is centred on the fighting. Then, one battle tick before each frame (not
// timed), frames of three kinds in turn: the game's usual frame (only the changed rectangles
// redrawn and presented), a full frame (the whole view redrawn and presented, as after a popup or a
// jump of the view) and a scrolled frame (the view moved by one scroll step, then drawn whole). The
// baseline timed beside every frame is a plain copy of the frame's bytes (1024 x 768 pixels of two
// bytes); allocations inside each frame are counted at malloc.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "battleui/ui_view.h"
#include "bench/bench_alloc.h"
#include "bench/bench_report.h"
#include "render/gfx_dirty.h"
#include "render/view_map.h"
#include "tests/render/battle_scene.h"
#include "tests/session/battle_run.h"

namespace {

constexpr int32_t kW = 1024, kH = 768;
constexpr int kBlocks = 15, kBlockFrames = 20, kSettle = 3;  // of each kind
// The sides meet after 1,200 to 2,100 ticks, by how the battle's timing falls on the wall clock.
constexpr int kStageTicks = 6000;
constexpr int kScrollStep = 40;  // one scroll step of the arrow keys at the middle setting, in pixels

enum Kind { kDirty, kFull, kScrolled, kKinds };
const char* const kKindNames[kKinds] = {"changed rectangles", "full frame", "scrolled frame"};

// The tile where the fighting is thickest: the soldier on the map with the most soldiers of the
// other side within eight tiles (then of both sides).
int16_t FightingTile() {
  const int columns = std::max<int>(g_mapHeader.columns, 1);
  auto near = [columns](const SoldierInstance& a, const SoldierInstance& b) {
    return b.state >= 0 && b.tile >= 0 && std::abs(a.tile % columns - b.tile % columns) <= 8 &&
           std::abs(a.tile / columns - b.tile / columns) <= 8;
  };
  int16_t best = -1;
  int bestScore = -1;
  for (int side = 0; side < 2; ++side)
    for (const SoldierInstance& a : g_units.soldiers[side]) {
      if (a.state < 0 || a.tile < 0) continue;
      int enemies = 0, all = 0;
      for (int other = 0; other < 2; ++other)
        for (const SoldierInstance& b : g_units.soldiers[other])
          if (near(a, b)) ++all, enemies += other != side;
      if (enemies * 1000 + all > bestScore) bestScore = enemies * 1000 + all, best = a.tile;
    }
  return best;
}

void Tick() {
  if (BattleSpeedGovernor* g = sim_Governor()) g->dueMs = 0;
  sim_BattleTick();
}

void Frame() {
  view_UpdateBattleFrame();
  view_PresentBattleFrame();
}

// The largest battle begun and fought until soldiers fall; "" or what failed.
std::string Stage() {
  sample::SinglePlayerSetup();
  const std::string failed = battlescene::Open(kW, kH, true, true);
  if (!failed.empty()) return failed;
  rnd_SetSeed(777);
  rnd_SeedRuntime(777u);
  battle_run::Begin();
  if (battle_run::OrderAdvance(0) == 0) return "side 0 took no order to advance";
  for (int n = 0; n < kStageTicks && battle_run::SoldiersHit() < 5; ++n) {
    Tick();
    Frame();
    if (sim_LeaveBattleRequested()) return "the battle ended before the sides met";
  }
  if (battle_run::SoldiersHit() < 5) return "no soldiers fell in " + std::to_string(kStageTicks) + " ticks";
  const int16_t fighting = FightingTile();
  if (fighting < 0) return "no soldier stands on the map";
  ui_CentreOnPoint(fighting, 5, 1);
  for (int i = 0; i < 30; ++i) Tick(), Frame();  // textures in use loaded
  return "";
}

void BM_LargestBattleFrame(benchmark::State& state) {
  static const std::string failed = Stage();
  if (!failed.empty()) return bench::Fail(state, "the largest battle cannot be staged: " + failed);
  std::vector<uint16_t> from(size_t(kW) * kH, 0x1234), to(size_t(kW) * kH);
  std::vector<double> frameUs[kKinds], copyUs;
  long allocations[kKinds] = {};
  int direction = 1, steps = 0, refused = 0;
  for (auto _ : state) {
    // In blocks of one kind, so that each frame follows a frame of its own kind (the changed
    // rectangles of one frame are kept for the next); a block's first frames settle and are not timed.
    for (int block = 0; block < kBlocks * kKinds; ++block) {
      const Kind kind = Kind(block % kKinds);
      for (int n = 0; n < kSettle + kBlockFrames; ++n) {
        Tick();
        if (kind == kScrolled) {
          // Across the fighting and back, a step a frame.
          const Rect& world = gfx_ViewSurfaces().world;
          if (world.right + kScrollStep > view_MapWidth() || world.left < kScrollStep || ++steps % 12 == 0)
            direction = world.left < kScrollStep ? 1 : world.right + kScrollStep > view_MapWidth() ? -1 : -direction;
          if (!view_ScrollBy(direction * kScrollStep, 0)) ++refused;
        }
        if (kind != kDirty) gfx_SetDirtyRectMode(false);  // the frame after a move of the view is drawn whole
        const long before = bench::g_allocations.load();
        bench::g_counting = true;
        const auto t0 = bench::Clock::now();
        Frame();
        const double us = bench::MicrosSince(t0);
        bench::g_counting = false;
        if (n < kSettle) continue;
        frameUs[kind].push_back(us);
        allocations[kind] += bench::g_allocations.load() - before;
        const auto t1 = bench::Clock::now();
        std::memcpy(to.data(), from.data(), to.size() * 2);
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
        copyUs.push_back(bench::MicrosSince(t1));
      }
    }
  }
  if (refused > 0) return bench::Fail(state, std::to_string(refused) + " scroll steps were refused");
  const double copy = bench::Median(copyUs);
  const std::string baseline = "copy of the frame's 1.5 MB, median";
  for (int k = 0; k < kKinds; ++k) {
    const std::string name = std::string("largest battle 1024 x 768, ") + kKindNames[k];
    bench::Report(name + ": median", bench::Median(frameUs[k]), "us", baseline, copy);
    bench::Report(name + ": 99th percentile", bench::Percentile(frameUs[k], 99), "us", baseline, copy);
    bench::Count(name + ": allocations per frame", double(allocations[k]) / double(frameUs[k].size()), "");
    state.counters[std::string(k == kDirty  ? "dirty"
                               : k == kFull ? "full"
                                            : "scrolled") +
                   "_ratio"] = bench::Median(frameUs[k]) / copy;
  }
  state.counters["copy_us"] = copy;
}
BENCHMARK(BM_LargestBattleFrame)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
