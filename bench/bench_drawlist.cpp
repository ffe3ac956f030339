// One battle frame of the draw list: 3000 sprite frames (and as many culled requests) queued with
// culling and depth sorting, both passes drawn by the clipped RLE blitter into a 1024 x 768 frame
// surface. Counts heap allocations inside the timed loop; the frame must make none.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <vector>

#include "Tools/qd.h"
#include "bench/bench_alloc.h"
#include "platform/display/display.h"
#include "render/gfx_drawlist.h"
#include "render/gfx_surface.h"
#include "render/spr_bank.h"
#include "render/spr_blit.h"
#include "render/spr_write.h"

using bench::g_allocations;

namespace {

constexpr int kW = 1024, kH = 768, kSet = 20;
DrawingPort* g_frame = nullptr;

bool LockFrame() { return qd_LockPixels(g_frame); }
void UnlockFrame() { qd_UnlockPixels(g_frame); }
void DrawSprite(const DrawItem& item) {
  SpriteFrame f;
  if (!spr_GetFrame(item.spriteSet, item.frame, &f)) return;
  const Rect& world = gfx_ViewSurfaces().world;
  Surface& s = g_frame->surface;
  spr_BlitRleClipped(f.width, f.rows, item.left - world.left, item.top - world.top, f.rowTable, s.pixels,
                     uint16_t(s.pitch), s.width, s.height, item.outline);
}

struct Scene {
  Scene() {
    pf::dsp_Register();
    pf::dsp_SetModes({{800, 600, 16, 60}});
    dd_Init();
    // A 24 x 24 soldier-sized frame: a ring of literal pixels over a shadow.
    SpriteFrameSource frame{24, 12, 20, {}};
    std::vector<uint16_t> row(24, uint16_t(0x1F << 5));
    std::vector<uint8_t> codes(24);
    for (int y = 0; y < 24; ++y) {
      for (int x = 0; x < 24; ++x) {
        const int dx = 2 * x - 23, dy = 2 * y - 23, d = dx * dx + dy * dy;
        codes[size_t(x)] = d > 529 ? kRleSkip : d > 300 ? kRleLiteral : kRleShadow;
      }
      frame.rows.push_back(spr_EncodeRow(row.data(), codes.data(), 24));
    }
    SpriteSetSource set;
    set.frames = {frame};
    spr_InstallSpriteSet(kSet, spr_EncodeSpriteSet(set));
    g_frame = gfx_NewSurface({0, 0, kW, kH});
    gfx_ViewSurfaces() = {g_frame, {0, 0, kW, kH}, {2000, 1000, 2000 + kW, 1000 + kH}};
    DrawListPainters p;
    p.lockFramePixels = &LockFrame;
    p.unlockFramePixels = &UnlockFrame;
    p.spriteFrame = std::getenv("QV5_BENCH_NODRAW") ? nullptr : &DrawSprite;
    gfx_SetDrawListPainters(p);
    gfx_NewDrawList();
  }
};

void BM_DrawListFrame(benchmark::State& state) {
  static Scene scene;
  long allocations = 0;
  uint32_t seed = 12345;
  for (auto _ : state) {
    const long before = g_allocations.load();
    bench::g_counting = true;
    for (int i = 0; i < 2 * kDrawListCapacity; ++i) {
      seed = seed * 1103515245u + 12345u;
      // Half the requests fall inside the viewport, half well outside it.
      const int32_t x = (i & 1) ? 2000 + int32_t(seed % kW) : int32_t(seed % 1500);
      const int32_t y = (i & 1) ? 1000 + int32_t((seed >> 11) % kH) : 3000 + int32_t((seed >> 11) % 900);
      gfx_QueueSpriteFrame(kSet, 0, int32_t((seed >> 20) % 300), x, y, 0, kNoOutline);
    }
    gfx_DrawListPassLow();
    gfx_DrawListPassHigh();
    benchmark::DoNotOptimize(gfx_DrawListCount());
    gfx_ClearDrawList();
    bench::g_counting = false;
    allocations += g_allocations.load() - before;
  }
  state.counters["items"] = kDrawListCapacity;
  state.counters["allocs/frame"] = benchmark::Counter(double(allocations) / double(state.iterations()));
}
BENCHMARK(BM_DrawListFrame)->Unit(benchmark::kMillisecond);

}  // namespace
