// The roofs ".rfm" over a small map background: loaded, then every roof and interior drawn.
#include <vector>

#include "data/setup.h"
#include "fuzz/support.h"
#include "render/view_pic.h"
#include "render/view_roof.h"

// The first call builds a 64 by 48 background and keeps it loaded for the whole run; each input
// then replaces only the roof file, whose roofs are loaded, drawn, updated and freed.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = [] {
    fuzz::Init();
    fuzz::UseDisplay(false);
    constexpr int kW = 64, kH = 48;
    // Two bytes per pixel: 2 * 64 * 48 = 6144 bytes follow the head, and the head is given the
    // same figure.
    std::vector<uint8_t> bgm(size_t(kPicHeadSize) + 2 * kW * kH, 0x21);
    view_EncodePictureHead(MapPictureHead{0, 2 * kW * kH, kW, kH}, bgm.data());
    fuzz::Put("Temp/Temp.bgm", bgm.data(), bgm.size());
    GameSetup* setup = game_Setup() ? game_Setup() : game_CreateSetup();
    setup->battleStarted = 1;
    return view_LoadMapBackground("m");
  }();
  if (!ready) return 0;
  fuzz::Put("Temp/Temp.rfm", data, size);
  view_LoadRoofs("m");
  for (int32_t i = 0; i < view_RoofCount() && i < 64; ++i) {
    view_DrawRoofImage(i, false);
    view_DrawRoofImage(i, true);
  }
  view_UpdateRoofs();
  view_FreeRoofs();
  return 0;
}
