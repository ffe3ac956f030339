// Gadget graphics: the file's bounded access, the 5-6-5 conversion and the image copies.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "gdg_fixture.h"
#include "shell/file.h"

namespace {

using gdgtest::DrawingFixture;
using gdgtest::FillOf;

class Graphics : public DrawingFixture {};

TEST_P(Graphics, ConversionKeepsWhiteTransparentAndFullGreenFull) {
  GdgSet s;
  s.images.push_back(GdgImage{3, 1, {0x7FFF, 0x03E0, 0x0001}});
  std::vector<uint8_t> bytes = gdg_EncodeFile({s});
  gdg_UseGraphicsBytes(bytes.data(), bytes.size(), rgb565);
  const uint16_t* px = gdg_ImagePixels(0, 0);
  ASSERT_NE(px, nullptr);
  EXPECT_EQ(px[0], gdgtest::Key(rgb565));
  EXPECT_EQ(px[1], rgb565 ? 0x07E0 : 0x03E0);
  EXPECT_EQ(px[2], 0x0001);
  gdg_DrawImage(port, 0, 10, 10, 0, 1);  // keyed: the white pixel is not copied
  EXPECT_EQ(Pixel(10, 10), Palette(255));
  EXPECT_EQ(Pixel(11, 10), px[1]);
  gdg_DrawImage(port, 0, 10, 10, 0, 0);
  EXPECT_EQ(Pixel(10, 10), gdgtest::Key(rgb565));
}

TEST_P(Graphics, SharedPixelsAreConvertedOnce) {
  GdgSet s;
  s.images.push_back(GdgImage{1, 1, {0x03E0}});
  std::vector<uint8_t> bytes = gdg_EncodeFile({s, s});
  // Point the second set's image at the first one's pixels.
  const uint32_t firstPixels = bytes[12 + 88 + 12] | bytes[12 + 88 + 13] << 8;
  const uint32_t secondTable = bytes[12 + 44 + 40] | bytes[12 + 44 + 41] << 8;
  bytes[secondTable + 12] = uint8_t(firstPixels);
  bytes[secondTable + 13] = uint8_t(firstPixels >> 8);
  gdg_UseGraphicsBytes(bytes.data(), bytes.size(), rgb565);
  EXPECT_EQ(gdg_ImagePixels(1, 0), gdg_ImagePixels(0, 0));
  EXPECT_EQ(*gdg_ImagePixels(0, 0), rgb565 ? 0x07E0 : 0x03E0);
}

TEST_P(Graphics, AccessIsBoundedBySetsImagesAndTheFile) {
  EXPECT_EQ(gdg_ImageCount(0), 4u);
  EXPECT_EQ(gdg_ImagePixels(0, 4), nullptr);  // image n of a set with n images
  EXPECT_EQ(gdg_ImageSize(0, 4), 0u);
  EXPECT_EQ(gdg_ImageSize(0, 0), (uint64_t(10) << 32) | 20u);
  EXPECT_EQ(gdg_ImageTable(gdg_SetCount()), nullptr);
  Rect r;
  gdg_GetImageRect(9999, &r);
  EXPECT_EQ(r.right, 0);
  gdg_DrawImage(port, 9999, 0, 0, 0, 0);  // draws nothing
  // A file cut inside its pixels keeps what lies inside and refuses the rest.
  std::vector<uint8_t> cut(file.begin(), file.begin() + ptrdiff_t(file.size() / 2));
  gdg_UseGraphicsBytes(cut.data(), cut.size(), false);
  uint32_t refused = 0;
  for (uint32_t s = 0; s < gdg_SetCount(); ++s)
    for (uint32_t n = 0; n < gdg_ImageCount(s); ++n) refused += gdg_ImagePixels(s, n) == nullptr;
  EXPECT_GT(refused, 0u);
  std::vector<uint8_t> tiny(file.begin(), file.begin() + 20);  // a set table cut short
  gdg_UseGraphicsBytes(tiny.data(), tiny.size(), false);
  EXPECT_EQ(gdg_SetCount(), 0u);
  gdg_UseGraphicsBytes(file.data(), file.size(), false);
}

TEST_P(Graphics, PartsLandWhereTheWholeImageWouldPutThemAndCopiesStayOnTheSurface) {
  gdg_DrawImagePart(port, 6, Rect{10, 5, 30, 15}, 100, 200);
  EXPECT_EQ(Pixel(110, 205), Shown(FillOf(6, 0)));
  EXPECT_EQ(Pixel(129, 214), Shown(FillOf(6, 0)));
  EXPECT_EQ(Pixel(130, 214), Palette(255));
  EXPECT_EQ(Pixel(110, 215), Palette(255));
  EXPECT_EQ(Pixel(109, 205), Palette(255));
  gdg_DrawImage(port, 6, 790, 590, 0, 0);  // crosses the right and bottom edges
  gdg_DrawImage(port, 6, -100, -60, 0, 0);
  EXPECT_EQ(Pixel(799, 599), Shown(FillOf(6, 0)));
  EXPECT_EQ(Pixel(0, 0), Shown(FillOf(6, 0)));
}

TEST_P(Graphics, HitPixelTestsThePictureOnlyForTransparentGadgets) {
  Gadget g(kGadgetPushButton, Rect{50, 50, 70, 60}, 0, nullptr);
  EXPECT_TRUE(gdg_HitPixel(50, 50, &g));  // opaque: the whole rectangle
  g.transparent = 1;
  EXPECT_FALSE(gdg_HitPixel(50, 50, &g));  // the keyed corner
  EXPECT_TRUE(gdg_HitPixel(51, 50, &g));
  g.imageSet = 9999;
  EXPECT_FALSE(gdg_HitPixel(55, 55, &g));  // a missing image is no hit
}

INSTANTIATE_TEST_SUITE_P(BothFormats, Graphics, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "rgb565" : "rgb555"; });

}  // namespace

namespace {

// Loading from the installation runs in a child process: it changes the working folder.
TEST(GraphicsDeathTest, InstalledFilesMapAndAnUnknownFileIsFatal) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const char* game = std::getenv("QV5_GAME_DIR");
  const std::string dir = game ? game : "game";
  auto start = [&] {
    gdgtest::OpenInstalledTexts();
    pf::dsp_Register();
    pf::dsp_SetModes({{800, 600, 16, 60}});
    if (!dd_Init()) std::_Exit(9);
    if (!std::filesystem::exists(dir) || chdir(dir.c_str()) != 0) std::_Exit(9);
    file_InitDirectorySlots();
    file_MakeGameFolders();
  };
  EXPECT_EXIT(
      {
        start();
        gdg_LoadGraphics(kGraphicsScreens);
        bool screens = gdg_LoadedFile() == kGraphicsScreens && gdg_SetCount() > 371 && gdg_ImagePixels(363, 0);
        gdg_LoadGraphics(kGraphicsBattle);  // unloads the first
        bool battle = gdg_LoadedFile() == kGraphicsBattle && gdg_ImagePixels(285, 0);
        gdg_UnloadGraphics();
        std::_Exit(screens && battle && gdg_LoadedFile() == -1 ? 3 : 4);
      },
      ::testing::ExitedWithCode(3), "");
  EXPECT_EXIT(
      {
        start();
        gdg_LoadGraphics(2);
        std::_Exit(4);
      },
      ::testing::ExitedWithCode(0), "");
}

// A file shorter than its header is refused with text 7 and its name before the mapped file is let go.
TEST(GraphicsDeathTest, AFileShorterThanItsHeaderIsFatalWithItsName) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const char* game = std::getenv("QV5_GAME_DIR");
  const std::filesystem::path installed = std::filesystem::path(game ? game : "game") / "Graphics" / "ScrnGadg.gdg";
  // The death test's child runs this body again: it takes the parent's folder from the environment, so
  // the one folder made is the one removed below.
  if (!std::getenv("QV5_GDG_SHORT_DIR"))
    setenv("QV5_GDG_SHORT_DIR",
           (std::filesystem::temp_directory_path() / ("qv5_gdg_short_" + std::to_string(::getpid()))).c_str(), 1);
  const std::filesystem::path dir = std::getenv("QV5_GDG_SHORT_DIR");
  // The installation's folders, empty, but for the graphics.
  const std::filesystem::path root = installed.parent_path().parent_path();
  for (const auto& e : std::filesystem::recursive_directory_iterator(root))
    if (e.is_directory()) std::filesystem::create_directories(dir / std::filesystem::relative(e.path(), root));
  std::filesystem::copy_file(installed, dir / "Graphics" / "ScrnGadg.gdg",
                             std::filesystem::copy_options::overwrite_existing);
  { std::ofstream(dir / "Graphics" / "GameGadg.gdg", std::ios::binary) << "abcd"; }
  EXPECT_EXIT(
      {
        gdgtest::OpenInstalledTexts();
        pf::dsp_Register();
        pf::dsp_SetModes({{800, 600, 16, 60}});
        if (!dd_Init() || chdir(dir.c_str()) != 0) std::_Exit(9);
        file_InitDirectorySlots();
        file_MakeGameFolders();
        gdg_LoadGraphics(kGraphicsScreens);
        if (gdg_LoadedFile() != kGraphicsScreens) std::_Exit(8);
        gdg_LoadGraphics(kGraphicsBattle);
        std::_Exit(4);
      },
      ::testing::ExitedWithCode(0), "could not be opened or read.*GameGadg\\.gdg");
  std::filesystem::remove_all(dir);
}

}  // namespace
