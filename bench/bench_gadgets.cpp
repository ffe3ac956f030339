// Drawing a 500-row list box and a screen of text, with the count of memory allocations made
// while drawing each frame (expected: none once fonts and glyphs are warm).
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <new>
#include <string>
#include <vector>

#include "Tools/qd.h"
#include "bench/bench_alloc.h"
#include "platform/display/display.h"
#include "shell/colour.h"
#include "shell/dd.h"
#include "shell/gdg.h"
#include "shell/res.h"
#include "shell/ui_text.h"

using bench::g_allocations;
using bench::g_counting;

namespace {

// Sets up an offscreen 800 x 600 port once, then times two drawing loads and reports a benchmark
// as failed if even one allocation was counted. Both benchmarks go through Start first, and its
// cached result decides whether they run. Counting is switched on only around the drawing call, so
// allocations by the benchmark loop itself stay out of it. The port, the list box and its labels
// are kept between calls, while the counter is reset in each.
std::vector<uint8_t> g_graphics;
DrawingPort* g_port = nullptr;
Gadget* g_box = nullptr;
char g_labels[500][16];

std::string GameDir() {
  // A directory from the environment is taken unchecked; otherwise the first candidate holding the
  // resource file wins, and "game" is returned even when neither does.
  if (const char* d = std::getenv("QV5_GAME_DIR")) return d;
  for (const char* c : {"game", "../game"})
    if (std::ifstream(std::string(c) + "/QVResource.txt")) return c;
  return "game";
}

bool Start() {
  static bool ok = [] {
    std::string dir = GameDir();
    setenv("QV5_RESOURCE_FILE", (dir + "/QVResource.txt").c_str(), 1);
    res_OpenLibrary();
    pf::dsp_Register();
    pf::dsp_SetModes({{800, 600, 16, 60}});
    if (!dd_Init()) return false;
    qd_LoadPalette();
    qd_InitPensAndBrushes();
    qd_InitFonts();
    qd_CheckDefaultFace();
    std::ifstream in(dir + "/Graphics/ScrnGadg.gdg", std::ios::binary);
    g_graphics.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    // An unreadable file leaves the vector empty, which ends as a skipped benchmark.
    if (g_graphics.empty()) return false;
    gdg_UseGraphicsBytes(g_graphics.data(), g_graphics.size(), !dd_Is555());
    if (!qd_CreatePort(&g_port, kPortOffscreen, Rect{0, 0, 800, 600})) return false;
    qd_SetPort(g_port);
    return true;
  }();
  return ok;
}

uint8_t DrawRowImage(ListBoxRow* row, const Rect& r, int32_t) {
  // The remainder folds rows below the port back into its 600 lines: a row at top 1210 is drawn at
  // 10.
  gdg_DrawImage(g_port, row->imageSet, r.left, r.top % 600, 0, 1);
  return 0;
}
uint8_t DrawRowText(ListBoxRow* row, const Rect& r, int32_t) {
  ui_DrawShadowTextColour(g_labels[row->value], r.left + 4, r.top % 600 + 14, 48);
  return 1;
}

void BM_DrawListBox500(benchmark::State& state) {
  if (!Start()) {
    state.SkipWithError("the installation or the display is missing");
    return;
  }
  // The library may call this function several times with growing iteration counts; the test keeps
  // the 500 rows from being added again.
  if (!g_box) {
    g_box = gdg_CreateListBox(g_port, Rect{0, 0, 400, 600});
    for (int i = 0; i < 500; ++i) {
      std::snprintf(g_labels[i], sizeof g_labels[i], "Row %d", i);
      gdg_AddListBoxRow(g_box, 1110 + uint32_t(i % 10), i, DrawRowImage, DrawRowText, nullptr);
    }
    gdg_DrawListBox(g_box, 1);  // warms the glyphs
  }
  long frames = 0;
  g_allocations = 0;
  for (auto _ : state) {
    g_counting = true;
    benchmark::DoNotOptimize(gdg_DrawListBox(g_box, 1));
    g_counting = false;
    ++frames;
  }
  state.counters["allocations_per_frame"] = double(g_allocations.load()) / double(frames ? frames : 1);
  // The raw count is tested, not the average: one allocation in 1000 frames shows as 0.001 and
  // still fails.
  if (g_allocations.load() != 0) state.SkipWithError("drawing a frame allocated memory");
}
BENCHMARK(BM_DrawListBox500);

void BM_ScreenOfText(benchmark::State& state) {
  if (!Start()) {
    state.SkipWithError("the installation or the display is missing");
    return;
  }
  static const char* kLine = "The quick brown fox jumps over the lazy dog: 0123456789";
  auto frame = [] {
    qd_BeginDraw();
    // The lines sit at 14 to 560, inside the 600 high port, and the style changes on every line.
    for (int line = 0; line < 40; ++line) {
      qd_UseTextStyle(int16_t(line % 3));
      ui_DrawShadowTextColour(kLine, 10, 14 + line * 14, 48);
    }
    qd_EndDraw();
  };
  frame();  // warms fonts and glyphs
  long frames = 0;
  g_allocations = 0;
  for (auto _ : state) {
    g_counting = true;
    frame();
    g_counting = false;
    ++frames;
  }
  state.counters["allocations_per_frame"] = double(g_allocations.load()) / double(frames ? frames : 1);
  if (g_allocations.load() != 0) state.SkipWithError("drawing a frame allocated memory");
}
BENCHMARK(BM_ScreenOfText);

}  // namespace
