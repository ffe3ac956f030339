// The battle view's surfaces: darkening in both pixel formats, rectangle copies and the dirty
// rectangles they record, the terrain image file's records and the battle view's loading.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "Tools/pic.h"
#include "Tools/qd.h"
#include "render/gfx_dirty.h"
#include "render/gfx_drawlist.h"
#include "render/gfx_surface.h"
#include "render/render.h"
#include "render/view_map.h"
#include "tests/render/render_fixture.h"

namespace {

// The pitch counts bytes, not pixels, so the row is found through a byte pointer before x indexes
// 16-bit pixels. There is no bounds check, and each caller here holds the surface's lock while
// using the reference.
uint16_t& PixelAt(Surface& s, int x, int y) {
  return reinterpret_cast<uint16_t*>(reinterpret_cast<uint8_t*>(s.pixels) + y * s.pitch)[x];
}

// Channels are 0 to 31 in both formats. In 5-6-5 the green value goes into the upper five of its
// six bits, leaving the lowest clear, so one table of cases serves both. {31, 20, 3} packs to
// 0x7E83 in 5-5-5 and 0xFD03 in 5-6-5.
uint16_t Pack(bool is555, int r, int g, int b) {
  return is555 ? uint16_t(r << 10 | g << 5 | b) : uint16_t(r << 11 | g << 6 | b);
}

struct Channels {
  int r, g, b;
};
// Undoes Pack; in 5-6-5 the shift by 6 drops green's lowest bit, so a difference in that bit alone
// goes unnoticed.
Channels Unpack(bool is555, uint16_t p) {
  return is555 ? Channels{(p >> 10) & 31, (p >> 5) & 31, p & 31} : Channels{(p >> 11) & 31, (p >> 6) & 31, p & 31};
}

class Darken : public ::testing::TestWithParam<bool> {};

// Every case refills the row first, because darkening changes the pixels in place and the next
// case must not start from the previous result.
TEST_P(Darken, ChannelsByLevelWithAndWithoutGrey) {
  const bool rgb565 = GetParam();
  rendertest::UseDisplay(rgb565);
  const bool is555 = !rgb565;
  DrawingPort* port = gfx_NewSurface({0, 0, 4, 1});
  ASSERT_NE(port, nullptr);
  struct Case {
    bool grey;
    int level;
    Channels in, out;
  };
  // The ungrey results up to level 2 equal sums of separately truncated fractions. At level 1 a
  // half plus a quarter turns 31 into 15 + 7 = 22, where a single 3/4 would give 23; level 2 adds
  // an eighth, 15 + 7 + 3 = 25. Level 5 leaves the colour alone. With grey, black rises to 3, so
  // that path is more than a scaling down.
  const Case cases[] = {
      {false, 0, {31, 31, 31}, {15, 15, 15}}, {false, 1, {31, 20, 3}, {22, 15, 1}}, {false, 2, {31, 8, 1}, {25, 7, 0}},
      {false, 5, {31, 8, 1}, {31, 8, 1}},     {true, 0, {31, 31, 31}, {7, 7, 7}},   {true, 2, {0, 0, 0}, {3, 3, 3}},
      {true, 9, {8, 8, 8}, {7, 7, 7}},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(qd_LockPixels(port));
    for (int x = 0; x < 4; ++x) PixelAt(port->surface, x, 0) = Pack(is555, c.in.r, c.in.g, c.in.b);
    qd_UnlockPixels(port);
    // Right edges are exclusive: column 2, read below, is the last one darkened and column 3 must
    // keep its packed value.
    gfx_DarkenRect(port, {1, 0, 3, 5}, c.grey, c.level);  // clipped to the surface
    ASSERT_TRUE(qd_LockPixels(port));
    const Channels got = Unpack(is555, PixelAt(port->surface, 2, 0));
    const uint16_t untouched = PixelAt(port->surface, 3, 0);
    qd_UnlockPixels(port);
    EXPECT_EQ(got.r, c.out.r) << c.grey << " " << c.level;
    EXPECT_EQ(got.g, c.out.g) << c.grey << " " << c.level;
    EXPECT_EQ(got.b, c.out.b) << c.grey << " " << c.level;
    EXPECT_EQ(untouched, Pack(is555, c.in.r, c.in.g, c.in.b));
  }
  gfx_FreeSurface(port);
  dd_Shutdown();
}
INSTANTIATE_TEST_SUITE_P(BothFormats, Darken, ::testing::Values(true, false));

TEST(SurfaceCopy, OnlyTheFrameSurfaceInDirtyModeRecordsRectangles) {
  rendertest::UseDisplay(true);
  DrawingPort* a = gfx_NewSurface({0, 0, 40, 40});
  DrawingPort* frame = gfx_NewSurface({0, 0, 40, 40});
  ASSERT_TRUE(a && frame);
  EXPECT_EQ(gfx_NewSurface({0, 0, 0, 10}), nullptr);
  // Registering the port as the view's frame is what sets it apart from the other surface, which
  // has the same size.
  gfx_ViewSurfaces() = {frame, {0, 0, 40, 40}, {}};
  ASSERT_TRUE(qd_LockPixels(a));
  PixelAt(a->surface, 1, 1) = 0x5A5A;
  qd_UnlockPixels(a);
  gfx_ClearDirtyRects();
  const Rect from{0, 0, 4, 4}, to{11, 10, 15, 14};
  gfx_SetDirtyRectMode(true);
  // This copy lands on columns 11 to 14 and rows 10 to 13 of the other surface, so the marker at
  // (1, 1) survives for the copies that follow.
  EXPECT_TRUE(gfx_BlitRect(frame, a, from, to));  // onto another surface: nothing recorded
  EXPECT_EQ(gfx_DirtyCount(), 0);
  EXPECT_TRUE(gfx_BlitRect(a, frame, from, to));
  ASSERT_EQ(gfx_DirtyCount(), 1);
  // The recorded rectangle is wider than the copy: columns 11 to 15 are recorded as 10 to 16.
  EXPECT_EQ(gfx_DirtyRects()[0].left, 10);
  EXPECT_EQ(gfx_DirtyRects()[0].right, 16);
  gfx_SetDirtyRectMode(false);
  EXPECT_TRUE(gfx_BlitRect(a, frame, from, to));
  // The copy still succeeds with the mode off, but the count stays at the one rectangle from
  // before.
  EXPECT_EQ(gfx_DirtyCount(), 1);
  ASSERT_TRUE(qd_LockPixels(frame));
  // The marker sits at (1, 1) in the source, and the target starts at (11, 10), so it arrives at
  // (12, 11).
  EXPECT_EQ(PixelAt(frame->surface, 12, 11), 0x5A5A);
  qd_UnlockPixels(frame);
  EXPECT_FALSE(gfx_BlitRect(nullptr, frame, from, to));
  gfx_ClearDirtyRects();
  // The view's surfaces are global, so they are cleared before the frame is freed; otherwise they
  // would keep pointing at a freed port.
  gfx_ViewSurfaces() = {};
  gfx_FreeSurface(a);
  gfx_FreeSurface(frame);
  gfx_FreeSurface(nullptr);
  dd_Shutdown();
}

TEST(TerrainFile, RecordsAreCheckedAgainstTheFile) {
  // Four distinct pixels in a 2 x 2 image make the read of (1, 1) a check of row order, as it must
  // give the fourth value.
  TerrainImageSource good{3, 4, 2, 2, {1, 2, 3, 0x20000000}};
  std::vector<uint8_t> file = view_EncodeTerrainFile({good, {0, 0, 1, 1, {7}}});
  TerrainImage image;
  ASSERT_TRUE(view_DecodeTerrainImage(file.data(), int32_t(file.size()), 0, &image));
  EXPECT_EQ(image.originX, 3);
  EXPECT_EQ(image.originY, 4);
  EXPECT_EQ(image.width, 2);
  EXPECT_EQ(image.Pixel(1, 1), 0x20000000u);
  ASSERT_TRUE(view_DecodeTerrainImage(file.data(), int32_t(file.size()), 1, &image));
  EXPECT_EQ(image.Pixel(0, 0), 7u);
  EXPECT_FALSE(view_DecodeTerrainImage(file.data(), int32_t(file.size()), -1, &image));
  // Record 2 would be read from the pixel data and points outside the file.
  EXPECT_FALSE(view_DecodeTerrainImage(file.data(), int32_t(file.size()), 5000, &image));
  // Overwrites one little-endian 32-bit field in a fresh copy, so damage never adds up between
  // checks, then decodes record 0. That record starts at byte 12, with width at +8, height at +12
  // and the pixel offset at +16.
  auto damaged = [&](size_t at, uint32_t v) {
    std::vector<uint8_t> copy = file;
    for (int i = 0; i < 4; ++i) copy[at + size_t(i)] = uint8_t(v >> (8 * i));
    return view_DecodeTerrainImage(copy.data(), int32_t(copy.size()), 0, &image);
  };
  // The 2 x 2 image needs 16 bytes of pixels, but this offset leaves 8.
  EXPECT_FALSE(damaged(12 + 16, uint32_t(file.size()) - 8));  // pixels run past the end
  EXPECT_FALSE(damaged(12 + 16, 0x80000000u));                // negative offset
  EXPECT_FALSE(damaged(12 + 8, 0xFFFFFFFFu));                 // negative width
  // 2 x 0x40000000 pixels of 4 bytes make 2^33 bytes, which would wrap to 0 in 32-bit arithmetic
  // and seem to fit.
  EXPECT_FALSE(damaged(12 + 12, 0x40000000u));                // huge height
  // Width and height both near the largest value: their byte count overflows a signed 64-bit product.
  std::vector<uint8_t> both = file;
  for (size_t at : {size_t(12 + 8), size_t(12 + 12)})
    both[at] = 0xFF, both[at + 1] = 0xFF, both[at + 2] = 0xFF, both[at + 3] = 0x7F;
  EXPECT_FALSE(view_DecodeTerrainImage(both.data(), int32_t(both.size()), 0, &image));
  EXPECT_FALSE(view_DecodeTerrainImage(file.data(), 11, 0, &image));
}

// Runs in a child process: it changes the working folder to an installation.
void LoadIn(const std::string& dir) {
  rendertest::OpenTexts();
  // _Exit ends the child at once, without exit handlers or static destructors. Code 9 stands apart
  // from the codes the tests use for their own checks.
  if (chdir(dir.c_str()) != 0) std::_Exit(9);
  file_InitDirectorySlots();
  file_MakeGameFolders();
}

// Image numbers the battle draws: markers, overlays and icons.
constexpr int kUsedImages[] = {16, 17, 18, 19, 20, 21, 22, 23, 24, 41, 42, 43, 44, 45, 46, 48, 50, 65, 79};

// Success is exit code 3, not 0, because a fatal load error itself exits with 0, as the missing
// file test expects. Codes 10 to 13 tell which stage failed: loading, an absent or tiny image, the
// centre pixel, or data still present after freeing.
TEST(BattleViewDeathTest, LoadsTheInstallationsTerrainImagesAndFreesThem) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const char* game = std::getenv("QV5_GAME_DIR");
  const std::string dir = game ? game : "game";
  EXPECT_EXIT(
      {
        LoadIn(dir);
        if (!view_LoadBattleView() || !gfx_DrawListExists()) std::_Exit(10);
        TerrainImage image;
        for (int n : kUsedImages)
          if (!view_TerrainImage(n, &image) || image.width < 2 || image.height < 2) std::_Exit(11);
        if (image.Pixel(image.width / 2, image.height / 2) >> 24 == 32) std::_Exit(12);  // centre drawn
        view_FreeBattleView();
        std::_Exit(view_TerrainImage(16, &image) || gfx_DrawListExists() ? 13 : 3);
      },
      ::testing::ExitedWithCode(3), "");
}

// Compares the new surface with the library's own picture at the centre and at the last pixel,
// (799, 599), where a wrong pitch or a short copy would show. Both surfaces must be locked before
// their pixels are read.
TEST(BattleViewDeathTest, APictureSurfaceHoldsThePicture) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const char* game = std::getenv("QV5_GAME_DIR");
  const std::string dir = game ? game : "game";
  EXPECT_EXIT(
      {
        rendertest::UseDisplay(true);
        if (chdir(dir.c_str()) != 0) std::_Exit(9);
        file_InitDirectorySlots();
        res_OpenPictureLibrary();
        Handle h = res_GetPicture(8);
        DrawingPort* port = gfx_NewPictureSurface(8);
        Picture* pic = res_PictureOf(h);
        if (!port || !pic || port->surface.width != 800 || port->surface.height != 600) std::_Exit(10);
        if (!qd_LockPixels(port) || !dd_Lock(&pic->surface)) std::_Exit(11);
        const bool same = PixelAt(port->surface, 400, 300) == PixelAt(pic->surface, 400, 300) &&
                          PixelAt(port->surface, 799, 599) == PixelAt(pic->surface, 799, 599);
        std::_Exit(same ? 3 : 12);
      },
      ::testing::ExitedWithCode(3), "");
}

// The folder tree exists but holds no files, so loading gets as far as the terrain file and stops
// there. Since the expected exit code is 0, the message matched on stderr is what identifies the
// failure; code 20 is reached only if the load returns.
TEST(BattleViewDeathTest, AMissingTerrainFileIsFatalWithItsPath) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const auto empty = std::filesystem::temp_directory_path() / ("qv5_terrain_" + std::to_string(getpid()));
  for (const char* sub : {"Videos", "Temp", "LocalFX", "Games/Save", "Games/Battles", "Graphics", "Data/HELP",
                          "Data/Battles", "Data/Ops", "Data/Campaign", "Data/Bootcamp", "Maps"})
    std::filesystem::create_directories(empty / sub);
  EXPECT_EXIT(
      {
        LoadIn(empty.string());
        view_LoadBattleView();
        std::_Exit(20);
      },
      ::testing::ExitedWithCode(0), "could not find .*TerrainA\\.stm");
  std::filesystem::remove_all(empty);
}

}  // namespace
