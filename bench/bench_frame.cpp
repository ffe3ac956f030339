// A full battle frame at 1024 x 768: the sample battle staged with its fighting (tests/render/
// battle_scene.h), then per iteration the battle view's update (sprites, vehicles, tracers, flame
// jets, the draw list and its passes, effects, the restore of dirty rectangles) and present (dirty
// rectangles or the whole view to the primary surface). Reported as a ratio to a plain copy of the
// frame's bytes timed in the same run; heap allocations inside the frame are counted (none are
// made once the textures in use are loaded). Fresh shots keep tracers in the air.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "bench/bench_alloc.h"
#include "render/gfx_anim.h"
#include "render/gfx_dirty.h"
#include "tests/render/battle_scene.h"

using bench::g_allocations;

namespace {

constexpr int32_t kW = 1024, kH = 768;

void Stage() {
  sample::SinglePlayerSetup();
  const std::string failed = battlescene::Open(kW, kH, true);
  if (!failed.empty()) {
    std::fprintf(stderr, "the battle cannot be set up: %s\n", failed.c_str());
    std::exit(1);
  }
  battlescene::Stage();
  // Warm-up: textures are loaded on first use (the flame jet's twenty among them).
  for (int i = 0; i < 30; ++i) {
    view_UpdateBattleFrame();
    view_PresentBattleFrame();
  }
}

void BM_BattleFrame(benchmark::State& state) {
  static const bool staged = (Stage(), true);
  benchmark::DoNotOptimize(staged);
  std::vector<uint16_t> from(size_t(kW) * kH, 0x1234), to(size_t(kW) * kH);
  const Rect world = gfx_ViewSurfaces().world;
  double frameSeconds = 0, copySeconds = 0;
  long allocations = 0, rects = 0;
  int32_t n = 0;
  for (auto _ : state) {
    if (n++ % 4 == 0)
      for (int i = 0; i < 12; ++i)
        gfx_StartTracer(world.left + 40 + i * 20, world.top + 100 + i * 30, world.right - 60, world.top + 60 + i * 40,
                        3, 88, 0);
    const long before = g_allocations.load();
    bench::g_counting = true;
    const auto t0 = std::chrono::steady_clock::now();
    view_UpdateBattleFrame();
    rects += gfx_DirtyCount();
    view_PresentBattleFrame();
    const auto t1 = std::chrono::steady_clock::now();
    bench::g_counting = false;
    allocations += g_allocations.load() - before;
    std::memcpy(to.data(), from.data(), to.size() * 2);
    benchmark::DoNotOptimize(to.data());
    benchmark::ClobberMemory();
    const auto t2 = std::chrono::steady_clock::now();
    frameSeconds += std::chrono::duration<double>(t1 - t0).count();
    copySeconds += std::chrono::duration<double>(t2 - t1).count();
  }
  state.counters["frame_ms"] = benchmark::Counter(frameSeconds * 1000 / double(state.iterations()));
  state.counters["copy_ms"] = benchmark::Counter(copySeconds * 1000 / double(state.iterations()));
  state.counters["ratio"] = benchmark::Counter(copySeconds > 0 ? frameSeconds / copySeconds : 0);
  state.counters["allocs/frame"] = benchmark::Counter(double(allocations) / double(state.iterations()));
  state.counters["rects/frame"] = benchmark::Counter(double(rects) / double(state.iterations()));
  state.counters["tracers"] = benchmark::Counter(gfx_LiveTracerCount());
}
BENCHMARK(BM_BattleFrame)->Unit(benchmark::kMillisecond)->Iterations(2000);

}  // namespace
