// The RLE blitters: the cost of drawing a screenful of soldier-sized sprites (a ground shadow,
// tinted uniform runs, literal runs) into a 1024 x 768 frame, clipped and unclipped, plain,
// blended, dimmed and tinted.
#include <benchmark/benchmark.h>

#include <vector>

#include "render/spr_bank.h"
#include "render/spr_blit.h"
#include "render/spr_write.h"

namespace {

// Encodes one small figure, installs it in the sprite bank and reads it back as a frame, then
// draws that frame 600 times per timed iteration. The kind of drawing and the clipping are
// template parameters, so the blitter is picked at compile time and the loop carries no branch for
// it. Positions, buffer and tint are prepared before the timing starts. The buffer is not cleared
// between iterations, so each pass draws over the result of the one before.
constexpr int32_t kW = 1024, kH = 768, kSprites = 600;

// A 16 x 22 figure: a shadow band at the feet, uniform (0xC1) and literal pixels above.
SpriteFrame SoldierFrame() {
  static bool made = false;
  static SpriteFrame frame;
  if (made) return frame;
  SpriteSetSource set;
  SpriteFrameSource f;
  f.width = 16;
  f.hotX = 8;
  f.hotY = 20;
  for (int y = 0; y < 22; ++y) {
    std::vector<uint16_t> px(16, 0x294A);
    std::vector<uint8_t> code(16, kRleSkip);
    for (int x = 0; x < 16; ++x) {
      // The first match wins: at row 10, column 7 both the uniform and the literal test hold and
      // the pixel becomes 0xC1, so literals remain in rows 0 to 5 and 13 to 18.
      if (y >= 19 && x >= 2 && x < 14)
        code[x] = kRleShadow;
      else if (y >= 6 && y < 13 && x >= 5 && x < 11)
        code[x] = 0xC1;
      else if (y < 19 && x >= 6 && x < 10)
        code[x] = kRleLiteral;
    }
    f.rows.push_back(spr_EncodeRow(px.data(), code.data(), 16));
  }
  set.frames = {f};
  spr_InstallSpriteSet(kSoldierSpriteSlot, spr_EncodeSpriteSet(set));
  spr_GetFrame(kSoldierSpriteSlot, 0, &frame);
  made = true;
  return frame;
}

// Positions spread over the frame; with `edges` every fourth one hangs over an edge.
std::vector<std::pair<int32_t, int32_t>> Positions(bool edges) {
  std::vector<std::pair<int32_t, int32_t>> out;
  uint32_t seed = 12345;
  for (int i = 0; i < kSprites; ++i) {
    seed = seed * 1103515245u + 12345u;
    // With x at most 1007 and y at most 745, a 16 x 22 figure whose top left corner lies there
    // ends inside the frame; the unclipped blitters are given no screen size to check against.
    int32_t x = int32_t((seed >> 8) % (kW - 16)), y = int32_t((seed >> 4) % (kH - 22));
    // Half the figure's width falls outside: i = 0 goes to x = -8, i = 4 to x = 1016.
    if (edges && i % 4 == 0) x = i % 8 == 0 ? -8 : kW - 8;
    out.push_back({x, y});
  }
  return out;
}

enum Kind { kPlain, kBlend, kDim, kTinted };

template <Kind kKind, bool kClipped>
void BM_Screenful(benchmark::State& state) {
  const SpriteFrame f = SoldierFrame();
  std::vector<uint16_t> screen(size_t(kW) * kH, 0x1234);
  const auto pos = Positions(kClipped);
  const uint16_t pitch = kW * 2;
  const uint32_t* tint = spr_RunTintRecord(3);
  for (auto _ : state) {
    for (const auto& [x, y] : pos) {
      // Tested first, so for this kind kClipped selects only the positions, not the blitter.
      if constexpr (kKind == kTinted) {
        spr_BlitRleTinted555(f.width, f.rows, x, y, f.rowTable, screen.data(), pitch, kW, kH, kNoFillColour, tint);
      } else if constexpr (kClipped) {
        if constexpr (kKind == kPlain)
          spr_BlitRleClipped(f.width, f.rows, x, y, f.rowTable, screen.data(), pitch, kW, kH, kNoFillColour);
        else if constexpr (kKind == kBlend)
          spr_BlitRleBlendClipped(f.width, f.rows, x, y, f.rowTable, screen.data(), pitch, kW, kH, kNoFillColour);
        else
          spr_BlitRleDimClipped(f.width, f.rows, x, y, f.rowTable, screen.data(), pitch, kW, kH, kNoFillColour);
      } else {
        if constexpr (kKind == kPlain)
          spr_BlitRle(f.rows, x, y, f.rowTable, screen.data(), pitch, kNoFillColour);
        else if constexpr (kKind == kBlend)
          spr_BlitRleBlend(f.rows, x, y, f.rowTable, screen.data(), pitch, kNoFillColour);
        else
          spr_BlitRleDim(f.rows, x, y, f.rowTable, screen.data(), pitch, kNoFillColour);
      }
    }
    benchmark::DoNotOptimize(screen.data());
    benchmark::ClobberMemory();
  }
  // Counted in sprites, so the reported rate is figures per second, not screens.
  state.SetItemsProcessed(state.iterations() * kSprites);
}

BENCHMARK(BM_Screenful<kPlain, false>)->Name("Unclipped/plain");
BENCHMARK(BM_Screenful<kBlend, false>)->Name("Unclipped/blend");
BENCHMARK(BM_Screenful<kDim, false>)->Name("Unclipped/dim");
BENCHMARK(BM_Screenful<kPlain, true>)->Name("Clipped/plain");
BENCHMARK(BM_Screenful<kBlend, true>)->Name("Clipped/blend");
BENCHMARK(BM_Screenful<kDim, true>)->Name("Clipped/dim");
BENCHMARK(BM_Screenful<kTinted, true>)->Name("Clipped/tinted");

}  // namespace
