// Map pictures: the 5-6-5 conversion, the screen-size fit, file names and folders, the tint's
// pixel scaling, and (in child processes) the Temp copies, the loaders and the ownership tint.
#include "render/view_pic.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "Tools/qd.h"
#include "data/game.h"
#include "data/game_types.h"
#include "data/op.h"
#include "data/setup.h"
#include "map/map_types.h"
#include "render/gfx_surface.h"
#include "render/view_roof.h"
#include "shell/file.h"
#include "shell/pref.h"
#include "tests/render/view_pic_fixture.h"
#include "tests/shell/res_fixture.h"

namespace {

namespace fs = std::filesystem;

TEST(MapPicture, Convert555To565KeepsFullGreenFull) {
  struct Case {
    uint16_t in, out;
  };
  const Case cases[] = {{0x03E0, 0x07E0}, {0x7C00, 0xF800}, {0x001F, 0x001F}, {0x7FFF, 0xFFFF},
                        {0x0200, 0x0400}, {0x0000, 0x0000}, {0x03C0, 0x0780}};
  for (const Case& c : cases) {
    uint16_t p[2] = {c.in, 0x1234};
    gfx_Convert555To565(p, 1);
    EXPECT_EQ(p[0], c.out) << std::hex << c.in;
    EXPECT_EQ(p[1], 0x1234);  // only count pixels
  }
}

TEST(MapPicture, ScreenSizeIsLoweredUntilThePictureIsLarger) {
  struct Case {
    int32_t pw, ph, w, h, wantW, wantH;
    bool fits;
  };
  const Case cases[] = {
      {1200, 1000, 1280, 1024, 1024, 768, true},   // one step below the wanted size
      {700, 500, 1280, 1024, 800, 600, false},     // every step taken, still too small
      {4000, 4000, 1280, 1024, 1280, 1024, true},  // nothing to lower
      {1200, 1000, 800, 600, 800, 600, true},      // never raised
      {1280, 2000, 1280, 1024, 1024, 768, true},   // equal width is not larger
  };
  for (const Case& c : cases) {
    int32_t w = c.w, h = c.h;
    EXPECT_EQ(view_FitScreenSize(c.pw, c.ph, &w, &h), c.fits) << c.pw << "x" << c.ph;
    EXPECT_EQ(w, c.wantW);
    EXPECT_EQ(h, c.wantH);
  }
}

TEST(MapPicture, FileNameAndFolderByScreenMode) {
  struct Case {
    int32_t kind, mode;
    const char* name;
    int32_t folder;
  };
  const Case cases[] = {
      {kPicBackground, 23, "rivervil.bgm", kFolderMaps}, {kPicOverview, 7, "rivervil.ovm", kFolderMaps},
      {kPicMapPicture, 13, "rivervil.mmm", kFolderMaps}, {kPicRoofs, 24, "rivervil.rfm", kFolderMaps},
      {kPicBackground, 10, "Temp.bgm", kFolderTemp},     {kPicRoofs, 0, "Temp.rfm", kFolderTemp}};
  for (const Case& c : cases) {
    char name[16] = {};
    int32_t folder = -1;
    ASSERT_TRUE(view_PictureFileName("rivervil", c.kind, c.mode, name, &folder));
    EXPECT_STREQ(name, c.name);
    EXPECT_EQ(folder, c.folder);
  }
  // Map names that could leave the maps folder, or overflow the name, count as missing pictures.
  for (const char* bad : {"../x", "a/b", "a\\b", "c:x", "toolongnm", "", ".."}) {
    char name[16];
    int32_t folder = 0;
    EXPECT_FALSE(view_PictureFileName(bad, kPicBackground, 23, name, &folder)) << bad;
    EXPECT_FALSE(view_PictureFileName(bad, kPicBackground, 10, name, &folder)) << bad;
  }
}

TEST(MapPicture, TintScalesEveryChannel) {
  for (const bool is555 : {true, false}) {
    const int gBits = is555 ? 5 : 6, gShift = 5, rShift = is555 ? 10 : 11;
    const int gMax = (1 << gBits) - 1;
    for (const int r : {31, 17, 0})
      for (const int g : {gMax, 9, 1}) {
        const uint16_t p = uint16_t(r << rShift | g << gShift | 30);
        const uint16_t dark = view_TintPixel(p, 0, is555), half = view_TintPixel(p, 1, is555);
        EXPECT_EQ(dark, uint16_t((r / 4 + r / 8) << rShift | (g / 4 + g / 8) << gShift | (30 / 4 + 30 / 8)));
        EXPECT_EQ(half, uint16_t((r / 2 + r / 4) << rShift | (g / 2 + g / 4) << gShift | (30 / 2 + 30 / 4)));
      }
  }
}

// ---- Files, in a child process working in a scratch installation ----

constexpr int kW = 12, kH = 6;

std::vector<uint16_t> Pattern(uint16_t base) {
  std::vector<uint16_t> px(size_t(kW) * kH);
  for (size_t i = 0; i < px.size(); ++i) px[i] = uint16_t(base + i);
  return px;
}

int CopyChild() {
  rendertest::OpenTexts();
  const fs::path root = pictest::EnterScratchInstall("copy");
  const auto bgm = pictest::PictureFile(kW, kH, Pattern(0x100));
  for (const char* ext : {".bgm", ".ovm", ".mmm"})
    pictest::WriteBytes(root / "Maps" / (std::string("plain") + ext), bgm);
  pictest::WriteBytes(root / "Maps" / "roofed.bgm", pictest::PictureFile(kW, kH, Pattern(0x200)));
  for (const char* ext : {".ovm", ".mmm"}) pictest::WriteBytes(root / "Maps" / (std::string("roofed") + ext), bgm);
  pictest::WriteBytes(root / "Maps" / "roofed.rfm", {1, 2, 3});
  if (!view_CopyMapPicturesToTemp("roofed")) return 10;
  if (!fs::exists(root / "Temp" / "Temp.rfm") || fs::file_size(root / "Temp" / "Temp.bgm") != bgm.size()) return 11;
  // A map without roofs: the three pictures copied, the last map's roofs gone.
  if (!view_CopyMapPicturesToTemp("plain")) return 12;
  if (fs::exists(root / "Temp" / "Temp.rfm")) return 13;
  for (const char* ext : {".bgm", ".ovm", ".mmm"})
    if (!fs::exists(root / "Temp" / (std::string("Temp") + ext))) return 14;
  // The battle reads the copy.
  GameFile* file = nullptr;
  MapPictureHead head;
  if (!view_OpenMapPicture("plain", kPicBackground, &file, &head)) return 15;
  file_Dispose(file);
  if (head.width != kW || head.height != kH || head.dataSize != uint32_t(bgm.size() - kPicHeadSize)) return 16;
  if (view_OpenMapPicture("../plain", kPicBackground, &file, &head) || file) return 17;
  fs::remove(root / "Temp" / "Temp.mmm");
  if (view_OpenMapPicture("plain", kPicMapPicture, &file, &head)) return 18;
  return 3;
}

TEST(MapPictureDeathTest, TempCopiesSkipAMissingRoofFileAndDropAStaleOne) { PICTEST_CHILD(CopyChild); }

// The screen fit before a battle reads the coming map's own background: a fresh installation has
// no Temp copy yet, and a copy left by an earlier battle on a smaller map must not decide the size.
int FitChild() {
  rendertest::UsePreferences();
  const fs::path root = pictest::EnterScratchInstall("fit");
  std::vector<uint8_t> index(kMapSlots * kMapIndexRecordSize, 0);
  std::memcpy(index.data(), "fitmap", 6);
  pictest::WriteBytes(root / "Maps" / kMapIndexFile, index);
  if (!db_ReadMapIndex()) return 10;
  MapPictureHead head;
  head.width = 1200, head.height = 1000;
  std::vector<uint8_t> bytes(kPicHeadSize, 0);
  view_EncodePictureHead(head, bytes.data());
  pictest::WriteBytes(root / "Maps" / "fitmap.bgm", bytes);
  g_game.record = std::make_unique<GameRecord>();
  std::memset(g_game.record->op.mapState, 255, sizeof g_game.record->op.mapState);
  g_game.record->op.mapState[0] = 0;
  GameSetup* setup = game_Setup() ? game_Setup() : game_CreateSetup();
  setup->gameKind = kGameSingleBattle;
  if (!view_FitScreenModeToMap(1024, 1280)) return 11;
  if (pref_GetTextAsNumber(kPrefScreenX) != 1024 || pref_GetTextAsNumber(kPrefScreenY) != 768) return 12;
  // An earlier battle's 700 x 500 copy in the Temp folder changes nothing.
  head.width = 700, head.height = 500;
  view_EncodePictureHead(head, bytes.data());
  pictest::WriteBytes(root / "Temp" / "Temp.bgm", bytes);
  if (!view_FitScreenModeToMap(1024, 1280)) return 13;
  if (pref_GetTextAsNumber(kPrefScreenX) != 1024) return 14;
  // Without the map's own picture there is nothing to fit.
  fs::remove(root / "Maps" / "fitmap.bgm");
  if (view_FitScreenModeToMap(1024, 1280)) return 15;
  return 3;
}

TEST(MapPictureDeathTest, ScreenFitReadsTheComingMapsOwnPicture) { PICTEST_CHILD(FitChild); }

// A map whose background is missing cannot be played: the failed copy is fatal.
int FailedCopyChild() {
  rendertest::OpenTexts();
  const fs::path root = pictest::EnterScratchInstall("failedcopy");
  for (const char* ext : {".ovm", ".mmm", ".rfm"})
    pictest::WriteBytes(root / "Maps" / (std::string("nobgm") + ext), {1});
  view_CopyMapPicturesToTemp("nobgm");
  return 4;
}

TEST(MapPictureDeathTest, AFailedCopyIsFatal) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(std::_Exit(FailedCopyChild()), ::testing::ExitedWithCode(0), "could not be copied to the Temp folder");
}

// Background of 6 x 3 tiles (2 x 1 blocks): side 0 (local) holds the left block, side 1 the right.
void SetUpOwnership(bool started, int32_t gameKind) {
  g_mapHeader.columns = 6;
  g_mapHeader.rows = 3;
  g_game.record = std::make_unique<GameRecord>();
  std::memset(g_game.record->settings.grid, 2, kGridBytes);
  g_game.record->settings.grid[0 * kGridSide + 0] = 0;
  g_game.record->settings.grid[1 * kGridSide + 0] = 1;
  GameSetup* setup = game_Setup() ? game_Setup() : game_CreateSetup();
  setup->localSide = 0;
  setup->battleStarted = started ? 1 : 0;
  setup->gameKind = gameKind;
}

int BackgroundChild() {
  rendertest::UseDisplay(true);
  const fs::path root = pictest::EnterScratchInstall("background");
  std::vector<uint16_t> px(size_t(kW) * kH, 0x03E0);  // full green
  px[1] = 0x7C00;
  // Rows padded to 30 bytes: the row length is the data size over the height.
  pictest::WriteBytes(root / "Temp" / "Temp.bgm", pictest::PictureFile(kW, kH, px, 30));
  SetUpOwnership(false, kGameSingleBattle);
  if (!view_LoadMapBackground("anymap")) return 10;
  DrawingPort* bg = view_MapBackground();
  if (!bg || bg->surface.width != kW || bg->surface.height != kH || !qd_LockPixels(bg)) return 11;
  const uint16_t green = 0x07E0, darkGreen = view_TintPixel(green, 0, false);
  // Left block (local side) untouched, right block darkened to 3/8.
  const bool tinted = pictest::PixelAt(bg, 0, 0) == green && pictest::PixelAt(bg, 1, 0) == 0xF800 &&
                      pictest::PixelAt(bg, 5, 5) == green && pictest::PixelAt(bg, 6, 0) == darkGreen &&
                      pictest::PixelAt(bg, 11, 5) == darkGreen;
  qd_UnlockPixels(bg);
  if (!tinted) return 12;
  // Once the battle has started the reload drops the tint.
  game_Setup()->battleStarted = 1;
  if (!view_ReloadMapBackground(true) || view_MapBackground() != bg || !qd_LockPixels(bg)) return 13;
  const bool plain = pictest::PixelAt(bg, 6, 0) == green && pictest::PixelAt(bg, 11, 5) == green;
  qd_UnlockPixels(bg);
  if (!plain) return 14;
  // A lesson is never tinted, even during deployment.
  SetUpOwnership(false, kGameTutorial);
  if (view_OwnershipTintShown()) return 15;
  SetUpOwnership(false, kGameSingleBattle);
  if (!view_OwnershipTintShown()) return 16;
  // A damaged picture (a side far beyond any map) leaves the background in place.
  auto wide = pictest::PictureFile(kW, kH, px, 30);
  wide[10] = 0x10;
  pictest::WriteBytes(root / "Temp" / "Temp.bgm", wide);
  if (view_LoadMapBackground("anymap") || view_MapBackground() != bg || !qd_LockPixels(bg)) return 19;
  const bool kept = pictest::PixelAt(bg, 1, 0) == 0xF800 && pictest::PixelAt(bg, 6, 0) == green;
  qd_UnlockPixels(bg);
  if (!kept) return 20;
  view_FreeMapBackground();
  if (view_MapBackground() || view_LoadMapBackground("nomap/x")) return 17;
  fs::remove(root / "Temp" / "Temp.bgm");
  if (view_LoadMapBackground("anymap") || view_ReloadMapBackground(true)) return 18;
  return 3;
}

TEST(MapPictureDeathTest, BackgroundIsConvertedTintedDuringDeploymentAndReloadedPlain) {
  PICTEST_CHILD(BackgroundChild);
}

int SmallPicturesChild() {
  rendertest::UseDisplay(false);  // 5-5-5: stored unconverted
  const fs::path root = pictest::EnterScratchInstall("small");
  const auto px = Pattern(0x3E0);
  pictest::WriteBytes(root / "Temp" / "Temp.ovm", pictest::PictureFile(kW, kH, px));
  pictest::WriteBytes(root / "Temp" / "Temp.mmm", pictest::PictureFile(kW, kH, px));
  SetUpOwnership(true, kGameSingleBattle);  // started: no tint outside mode 13
  DrawingPort* ovm = view_LoadOverviewPicture("m");
  if (!ovm || ovm->surface.width != kW || !qd_LockPixels(ovm)) return 10;
  bool same = true;
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) same = same && pictest::PixelAt(ovm, x, y) == px[size_t(y) * kW + size_t(x)];
  qd_UnlockPixels(ovm);
  gfx_FreeSurface(ovm);
  if (!same) return 11;
  // The map picture straight into a target of its size, and stretched onto a double-size one.
  DrawingPort* exact = gfx_NewSurface({0, 0, kW, kH});
  DrawingPort* twice = gfx_NewSurface({0, 0, 2 * kW, 2 * kH});
  if (!exact || !twice) return 12;
  if (!view_LoadMapPictureInto(exact, "m") || !view_LoadMapPictureInto(twice, "m")) return 13;
  if (!qd_LockPixels(exact)) return 14;
  const uint16_t corner = pictest::PixelAt(exact, kW - 1, kH - 1);
  qd_UnlockPixels(exact);
  if (!qd_LockPixels(twice)) return 15;
  const uint16_t stretched = pictest::PixelAt(twice, 2 * kW - 1, 2 * kH - 1), first = pictest::PixelAt(twice, 1, 1);
  qd_UnlockPixels(twice);
  if (corner != px.back() || stretched != px.back() || first != px.front()) return 16;
  if (!view_LoadOverviewInto(twice, "m")) return 17;
  // A truncated map picture fails; a truncated overview keeps the rows it has.
  auto cut = pictest::PictureFile(kW, kH, Pattern(0x7C00));
  cut.resize(cut.size() - 2 * kW);
  pictest::WriteBytes(root / "Temp" / "Temp.mmm", cut);
  pictest::WriteBytes(root / "Temp" / "Temp.ovm", cut);
  if (view_LoadMapPictureInto(exact, "m")) return 18;
  // The target is drawn on only by a picture that has read whole.
  if (!qd_LockPixels(exact)) return 23;
  const bool untouched = pictest::PixelAt(exact, 0, 0) == px.front() && pictest::PixelAt(exact, 1, 0) == px[1];
  qd_UnlockPixels(exact);
  if (!untouched) return 24;
  DrawingPort* part = view_LoadOverviewPicture("m");
  if (!part) return 19;
  gfx_FreeSurface(part);
  // Damaged heads: a side far beyond any map, a row size beyond the file.
  auto wide = pictest::PictureFile(kW, kH, px);
  wide[10] = 0x10;  // width 0x10000 + kW
  pictest::WriteBytes(root / "Temp" / "Temp.ovm", wide);
  if (view_LoadOverviewPicture("m")) return 20;
  auto huge = pictest::PictureFile(kW, kH, px);
  huge[7] = 0xF0;  // data size near 4 GB
  pictest::WriteBytes(root / "Temp" / "Temp.mmm", huge);
  if (view_LoadMapPictureInto(exact, "m")) return 21;
  gfx_FreeSurface(exact);
  gfx_FreeSurface(twice);
  return 3;
}

TEST(MapPictureDeathTest, OverviewAndMapPicturesLoadStraightOrStretched) { PICTEST_CHILD(SmallPicturesChild); }

}  // namespace

namespace {

std::vector<uint8_t> ReadAll(const std::filesystem::path& path) { return testres::ReadBytes(path.string()); }

// The sample installation's pictures of the tiny map (9 x 9 tiles, one 2 x 2-tile house).
TEST(InstalledMapPictures, TinyMapHasItsPicturesAndOneRoofedBuilding) {
  const char* game = std::getenv("QV5_GAME_DIR");
  ASSERT_NE(game, nullptr);
  const std::filesystem::path maps = std::filesystem::path(game) / "Maps";
  const auto bgm = ReadAll(maps / "tinymap.bgm");
  ASSERT_GE(bgm.size(), size_t(kPicHeadSize));
  MapPictureHead head;
  view_DecodePictureHead(bgm.data(), &head);
  EXPECT_EQ(head.width, 9u * 40u);
  EXPECT_EQ(head.height, 9u * 40u);
  EXPECT_EQ(bgm.size(), size_t(kPicHeadSize) + size_t(head.width) * head.height * 2);
  for (const char* ext : {".ovm", ".mmm"}) {
    const auto pic = ReadAll(maps / (std::string("tinymap") + ext));
    ASSERT_GE(pic.size(), size_t(kPicHeadSize)) << ext;
    MapPictureHead small;
    view_DecodePictureHead(pic.data(), &small);
    EXPECT_LT(small.width, head.width);
    EXPECT_EQ(pic.size(), size_t(kPicHeadSize) + small.dataSize);
    EXPECT_EQ(small.dataSize, small.width * small.height * 2);
  }
  const auto rfm = ReadAll(maps / "tinymap.rfm");
  ASSERT_GE(rfm.size(), size_t(kRoofHeadSize + kRoofRecordSize));
  EXPECT_EQ(rfm[4], 1);  // one building
  auto i16 = [&](size_t at) { return int16_t(uint16_t(rfm[at] | rfm[at + 1] << 8)); };
  const int left = i16(16), right = i16(18), top = i16(20), bottom = i16(22);
  // The house stands on tiles 1..2 of rows 3..4: its rectangle lies inside those tiles.
  EXPECT_GE(left, 40);
  EXPECT_LE(right, 120);
  EXPECT_GE(top, 120);
  EXPECT_LE(bottom, 200);
  EXPECT_GT(right - left, 0);
  EXPECT_GT(bottom - top, 0);
  EXPECT_EQ(rfm.size(), size_t(kRoofHeadSize + kRoofRecordSize) + 2 * 2 * size_t(right - left) * size_t(bottom - top));
}

}  // namespace
