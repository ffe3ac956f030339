// The tinted copy of the marker bitmaps: colour-key pixels keep the target, tint-key pixels take
// the table's entry for the target (on 5-5-5 without its top bit), others are copied; the first
// and last column are included.
#include "render/gfx_marker.h"

#include <gtest/gtest.h>

#include <vector>

#include "Tools/pic.h"
#include "platform/display/display.h"
#include "shell/file.h"
#include "tests/render/render_fixture.h"

namespace {

TEST(MarkerTint, KeyedPixelsStayTintKeyPixelsLookUpAndTheRestCopy) {
  for (const bool rgb565 : {false, true}) {
    rendertest::UseDisplay(rgb565);
    TintTable tint;
    tint.qd_BuildTintTable(0, 125, 255, 0.25f);
    ASSERT_EQ(tint.size, rgb565 ? 65536u : 32768u);
    const uint16_t key = rgb565 ? 0xFFFF : 0x7FFF, tintKey = rgb565 ? 0xF81F : 0x7C1F;
    const std::vector<uint16_t> source = {tintKey, key, 0x1234, tintKey, key, tintKey};
    std::vector<uint16_t> target = {0x0421, 0x0842, 0x0C63, 0x8C63, 0x1084, 0x14A5};
    const std::vector<uint16_t> before = target;
    gfx_MarkerTintRow(source.data(), target.data(), int32_t(source.size()), key, tintKey, tint, !rgb565);
    EXPECT_EQ(target[0], tint.table[before[0]]) << rgb565;
    EXPECT_EQ(target[1], before[1]);
    EXPECT_EQ(target[2], 0x1234);
    // On 5-5-5 a target pixel with its top bit set is looked up without it.
    EXPECT_EQ(target[3], tint.table[rgb565 ? before[3] : before[3] & 0x7FFF]) << rgb565;
    EXPECT_EQ(target[4], before[4]);
    EXPECT_EQ(target[5], tint.table[before[5]]);  // the last column
    EXPECT_NE(target[0], before[0]);
  }
}

// A facing marker holds two picture surfaces and a tint table; destroying it gives all of them back.
TEST(MapMarkerLife, DestroyingAMarkerReleasesItsSurfacesAndTable) {
  EXPECT_EXIT(
      {
        rendertest::UseDisplay(true);
        if (!rendertest::EnterInstallation()) std::_Exit(9);
        file_FreeGameFolders();  // whatever a test before left
        file_MakeGameFolders();
        if (!res_OpenPictureFile(file_GameFolder(kFolderGraphics), kPictureLibraryName)) std::_Exit(10);
        const int before = pf::dsp_Stats().liveSurfaces;
        for (int32_t variant : {0, 1}) {
          auto* marker = new MapMarker(variant);
          if (!marker->hitBitmap->image || !marker->drawBitmap->image || marker->tint.size == 0) std::_Exit(11);
          if (pf::dsp_Stats().liveSurfaces != before + 2) std::_Exit(12);
          delete marker;
          if (pf::dsp_Stats().liveSurfaces != before) std::_Exit(13);
        }
        std::_Exit(3);
      },
      ::testing::ExitedWithCode(3), "");
}

}  // namespace
