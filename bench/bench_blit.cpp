// Cost of copying a full 1024 x 768 16-bit frame between display surfaces, with and without
// the colour key, and of presenting it; reported as a ratio to a plain copy of the same bytes.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <vector>

#include "platform/display/display.h"
#include "platform/window/window.h"
#include "shell/dd.h"

namespace {

constexpr int kW = 1024, kH = 768;
constexpr size_t kBytes = size_t(kW) * kH * 2;

struct Frames {
  Surface src, dst;
  Frames() {
    pf::dsp_SetModes({{800, 600, 16, 60}, {1024, 768, 16, 60}});
    dd_Init();
    dd_CreateSurface(&src, kW, kH);
    dd_CreateSurface(&dst, kW, kH);
    // A sprite-like picture: a third of the pixels are the key.
    dd_Lock(&src);
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x) src.pixels[y * (src.pitch / 2) + x] = (x % 3 == 0) ? 0xFFFF : uint16_t(x * 7 + y);
    dd_Unlock(&src);
    src.pixels = nullptr;
  }
};

Frames& F() {
  static Frames f;
  return f;
}

// Nanoseconds of one plain copy of a frame's bytes (best of a few runs).
double MemcpyNs() {
  static double ns = [] {
    std::vector<uint8_t> a(kBytes, 1), b(kBytes);
    double best = 1e30;
    for (int i = 0; i < 30; ++i) {
      auto t0 = std::chrono::steady_clock::now();
      std::memcpy(b.data(), a.data(), kBytes);
      benchmark::DoNotOptimize(b.data());
      auto t1 = std::chrono::steady_clock::now();
      best = std::min(best, std::chrono::duration<double, std::nano>(t1 - t0).count());
    }
    return best;
  }();
  return ns;
}

template <typename Body>
void Measure(benchmark::State& state, Body body) {
  auto t0 = std::chrono::steady_clock::now();
  for (auto _ : state) body();
  auto t1 = std::chrono::steady_clock::now();
  const double perFrame = std::chrono::duration<double, std::nano>(t1 - t0).count() / double(state.iterations());
  state.counters["x_memcpy"] = perFrame / MemcpyNs();
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kBytes));
}

void BM_Memcpy(benchmark::State& state) {
  std::vector<uint8_t> a(kBytes, 1), b(kBytes);
  Measure(state, [&] {
    std::memcpy(b.data(), a.data(), kBytes);
    benchmark::DoNotOptimize(b.data());
  });
}

void BM_BlitOpaque(benchmark::State& state) {
  Frames& f = F();
  const Rect r{0, 0, kW, kH};
  Measure(state, [&] { dd_Blit(&f.dst, &r, &f.src, &r, kBlitFastOpaque); });
}

void BM_BlitKeyed(benchmark::State& state) {
  Frames& f = F();
  const Rect r{0, 0, kW, kH};
  Measure(state, [&] { dd_Blit(&f.dst, &r, &f.src, &r, kBlitFastSrcKey); });
}

void BM_BlitAndPresent(benchmark::State& state) {
  Frames& f = F();
  const Rect r{0, 0, kW, kH};
  Measure(state, [&] {
    dd_Blit(&f.dst, &r, &f.src, &r, kBlitFastOpaque);
    dd_Lock(&f.dst);
    pf::win_Present(f.dst.pixels, kW, kH, f.dst.pitch, !dd_Is555());
    dd_Unlock(&f.dst);
  });
}

BENCHMARK(BM_Memcpy);
BENCHMARK(BM_BlitOpaque);
BENCHMARK(BM_BlitKeyed);
BENCHMARK(BM_BlitAndPresent);

}  // namespace
