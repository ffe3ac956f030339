// Roofs: the roof file in both layouts, roof and interior images drawn into the background, the
// roof entries of units, which units a roof hides and when a building switches.
#include "render/gfx_surface.h"
#include "render/view_roof.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <utility>
#include <vector>

#include "Tools/qd.h"
#include "data/game_types.h"
#include "data/instance_types.h"
#include "data/setup.h"
#include "map/map_types.h"
#include "render/gfx_anim.h"
#include "render/view_pic.h"
#include "tests/render/view_pic_fixture.h"

namespace {

namespace fs = std::filesystem;

RoofSource Building(Rect r, uint16_t roof, uint16_t interior) {
  RoofSource b;
  b.rect = r;
  const size_t n = size_t(r.right - r.left) * size_t(r.bottom - r.top);
  b.roof.assign(n, roof);
  b.interior.assign(n, interior);
  return b;
}

int LayoutsChild() {
  rendertest::OpenTexts();
  const fs::path root = pictest::EnterScratchInstall("layouts");
  view_LoadRoofs("m");  // no roof file: no roofs
  if (view_RoofCount() != 0) return 10;
  const std::vector<RoofSource> buildings = {Building({10, 20, 30, 25}, 1, 2), Building({-5, 0, 4, 3}, 3, 4)};
  for (const bool second : {false, true}) {
    pictest::WriteBytes(root / "Temp" / "Temp.rfm", view_EncodeRoofFile(buildings, second));
    view_LoadRoofs("m");
    if (view_RoofCount() != 2) return 11;
    for (int i = 0; i < 2; ++i) {
      const RoofRecord* r = view_Roof(i);
      const Rect& want = buildings[size_t(i)].rect;
      if (r->rect.left != want.left || r->rect.top != want.top || r->rect.right != want.right ||
          r->rect.bottom != want.bottom)
        return 12;
      if (r->outerRect.left != want.left - 20 || r->outerRect.bottom != want.bottom + 20 || r->state != 1) return 13;
      if (r->rowLength != 2 * (want.right - want.left)) return 14;
    }
    if (view_Roof(2) || view_Roof(-1)) return 15;
    view_FreeRoofs();
    if (view_RoofCount() != 0) return 16;
  }
  return 3;
}

TEST(RoofDeathTest, BothLayoutsLoadTheirRecords) { PICTEST_CHILD(LayoutsChild); }

// Corners far outside any map (a damaged file) make an empty image that is skipped, with no arithmetic
// on them overflowing; a good file loaded before stays until the new one is read.
int HugeCornersChild() {
  rendertest::OpenTexts();
  const fs::path root = pictest::EnterScratchInstall("corners");
  auto bytes = view_EncodeRoofFile({Building({0, 0, 2, 2}, 1, 2), Building({4, 4, 6, 6}, 1, 2)}, true);
  const size_t rec0 = 8;  // the head is 8 bytes; record 0's rectangle starts 104 bytes in
  for (size_t at : {rec0 + 104, rec0 + 108}) bytes[at] = 0, bytes[at + 1] = 0, bytes[at + 2] = 0, bytes[at + 3] = 0x80;
  bytes[rec0 + 100 + 3] = 0x7f;  // a row length near the largest value
  pictest::WriteBytes(root / "Temp" / "Temp.rfm", bytes);
  view_LoadRoofs("m");
  if (view_RoofCount() != 2) return 10;
  const RoofRecord* bad = view_Roof(0);
  if (bad->rect.right - bad->rect.left != 0 || bad->rowLength != 0) return 11;
  if (view_Roof(1)->rect.left != 4) return 12;
  view_DrawRoofImage(0, true);  // skipped, no background needed
  view_FreeRoofs();
  return 3;
}

TEST(RoofDeathTest, CornersFarOutsideTheMapGiveASkippedImage) { PICTEST_CHILD(HugeCornersChild); }

// A count the file cannot hold is fatal: the process ends with code 0.
int TruncatedChild() {
  rendertest::OpenTexts();
  const fs::path root = pictest::EnterScratchInstall("truncated");
  auto bytes = view_EncodeRoofFile({Building({0, 0, 2, 2}, 1, 2)}, true);
  bytes[4] = 200;  // 200 records claimed
  pictest::WriteBytes(root / "Temp" / "Temp.rfm", bytes);
  view_LoadRoofs("m");
  return 4;
}

TEST(RoofDeathTest, ARoofFileWithMoreRecordsThanBytesIsFatal) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(std::_Exit(TruncatedChild()), ::testing::ExitedWithCode(0), "could not be opened or read");
}

constexpr uint16_t kGround = 0x0421;

int ImagesChild() {
  rendertest::UseDisplay(true);  // 5-6-5: images converted, transparency compared after conversion
  const fs::path root = pictest::EnterScratchInstall("images");
  constexpr int kW = 60, kH = 40;
  pictest::WriteBytes(root / "Temp" / "Temp.bgm",
                      pictest::PictureFile(kW, kH, std::vector<uint16_t>(kW * kH, kGround)));
  GameSetup* setup = game_Setup() ? game_Setup() : game_CreateSetup();
  setup->battleStarted = 1;
  setup->gameKind = kGameSingleBattle;
  if (!view_LoadMapBackground("m")) return 10;
  DrawingPort* bg = view_MapBackground();
  uint16_t ground = kGround;
  gfx_Convert555To565(&ground, 1);
  // Second layout: the interior has a transparent column; the second building runs off the picture.
  RoofSource a = Building({10, 10, 20, 15}, 0x7C00, 0x001F);
  for (int y = 0; y < 5; ++y) a.interior[size_t(y) * 10] = kRoofTransparent;
  const RoofSource b = Building({55, 35, 70, 45}, 0x03E0, 0x03E0);
  pictest::WriteBytes(root / "Temp" / "Temp.rfm", view_EncodeRoofFile({a, b}, true));
  view_LoadRoofs("m");
  view_DrawRoofImage(0, true);
  view_DrawRoofImage(1, false);
  if (!qd_LockPixels(bg)) return 11;
  const bool drawn = pictest::PixelAt(bg, 10, 12) == ground && pictest::PixelAt(bg, 11, 12) == 0x001F &&
                     pictest::PixelAt(bg, 19, 14) == 0x001F && pictest::PixelAt(bg, 20, 14) == ground &&
                     pictest::PixelAt(bg, 59, 39) == 0x07E0 && pictest::PixelAt(bg, 54, 39) == ground;
  qd_UnlockPixels(bg);
  if (!drawn) return 12;
  // A reload draws the picture again and the interiors of the buildings showing them.
  view_Roof(0)->state = 0;
  if (!view_ReloadMapBackground(true) || !qd_LockPixels(bg)) return 13;
  const bool applied = pictest::PixelAt(bg, 11, 12) == 0x001F && pictest::PixelAt(bg, 59, 39) == ground;
  qd_UnlockPixels(bg);
  if (!applied) return 14;
  // First layout: opaque, so the roof's 0x7FFF is drawn as white.
  RoofSource c = Building({0, 0, 4, 2}, kRoofTransparent, 0x001F);
  pictest::WriteBytes(root / "Temp" / "Temp.rfm", view_EncodeRoofFile({c}, false));
  view_LoadRoofs("m");
  view_DrawRoofImage(0, false);
  if (!qd_LockPixels(bg)) return 15;
  const bool opaque = pictest::PixelAt(bg, 3, 1) == 0xFFFF && pictest::PixelAt(bg, 4, 1) == ground;
  qd_UnlockPixels(bg);
  if (!opaque) return 16;
  view_FreeRoofs();
  view_FreeMapBackground();
  return 3;
}

TEST(RoofDeathTest, ImagesAreConvertedClippedAndKeepTheirTransparency) { PICTEST_CHILD(ImagesChild); }

// ---- Units and buildings ----

struct Unit {
  int32_t side;
  SoldierInstance soldier;
  AnimationObject object;
};
std::vector<Unit*> g_fed;

void Feed(int32_t) {
  for (Unit* u : g_fed) view_TestUnitInBuildings(u->side, &u->object);
}

void Place(Unit& u, int32_t side, int16_t tile, uint8_t element, int32_t x, int32_t y, int32_t health = kHealthy) {
  u.side = side;
  u.soldier.side = uint8_t(side);
  u.soldier.tile = tile;
  u.soldier.element = element;
  u.soldier.health = health;
  u.soldier.state = 0;
  u.object.soldier = &u.soldier;
  u.object.x = x;
  u.object.y = y;
}

// Tile 0: element 5 under a roof and inside; tile 1: element 5 under a roof only; tile 2: no roof.
void SetUpTiles() {
  g_mapHeader.columns = 3;
  g_mapHeader.rows = 1;
  g_mapTiles.assign(3, MapTile{});
  g_mapTiles[0].near_building_mask = g_mapTiles[0].flag40_mask = 1 << 5;
  g_mapTiles[1].near_building_mask = 1 << 5;
}

GameSetup* SetUpSide(bool seeEnemy) {
  GameSetup* setup = game_Setup() ? game_Setup() : game_CreateSetup();
  setup->localSide = 0;
  setup->battleStarted = 1;
  setup->gameKind = kGameSingleBattle;
  setup->ruleFlags[kRuleSeeEnemy0] = seeEnemy ? 1 : 0;
  return setup;
}

int EntriesChild() {
  rendertest::OpenTexts();
  const fs::path root = pictest::EnterScratchInstall("entries");
  SetUpTiles();
  SetUpSide(false);
  std::vector<RoofSource> many;
  many.push_back(Building({100, 100, 140, 140}, 1, 2));
  for (int i = 1; i < 12; ++i) many.push_back(Building({95, 95, 150, 150}, 1, 2));
  pictest::WriteBytes(root / "Temp" / "Temp.rfm", view_EncodeRoofFile({many[0]}, false));
  view_LoadRoofs("m");
  struct Case {
    int16_t tile;
    int32_t x, health;
    int32_t entry;  // -1: none
    bool occupies;
  };
  const Case cases[] = {
      {0, 120, kHealthy, kRoofInside, true},  // inside, on an interior element
      {0, 85, kHealthy, kRoofNear, true},     // within 20 pixels outside the rect
      {1, 120, kWounded, kRoofNear, true},    // roof element that is not inside
      {2, 120, kHealthy, -1, false},          // no roof bit: no entry at all
      {0, 120, kDead, kRoofInside, false},    // out of action: listed, does not occupy
      {0, 79, kHealthy, -1, false},           // outside the widened rect
  };
  for (const Case& c : cases) {
    Unit u;
    Place(u, 1, c.tile, 5, c.x, 120, c.health);
    view_Roof(0)->occupied[1] = 0;
    view_TestUnitInBuildings(1, &u.object);
    if (u.object.count != (c.entry < 0 ? 0 : 1)) return 10;
    if (c.entry >= 0 && u.object.items[0] != c.entry) return 11;
    if ((view_Roof(0)->occupied[1] != 0) != c.occupies || view_Roof(0)->occupied[0] != 0) return 12;
  }
  // A near entry never hides: the building is not occupied by the local side.
  Unit nearEnemy;
  Place(nearEnemy, 1, 0, 5, 85, 120);
  view_TestUnitInBuildings(1, &nearEnemy.object);
  if (view_IsHiddenUnderRoof(1, &nearEnemy.object)) return 13;
  // Unset positions give nothing, and a surrendered local soldier with a captor is skipped.
  Unit unset, captive;
  Place(unset, 0, -1, 5, 120, 120);
  Place(captive, 0, 0, 5, 120, 120);
  captive.soldier.state = 6;
  captive.soldier.targetTeam = 2;
  view_TestUnitInBuildings(0, &unset.object);
  view_TestUnitInBuildings(0, &captive.object);
  if (unset.object.count || captive.object.count || view_Roof(0)->occupied[0]) return 14;
  // Twelve buildings around the unit: the first ten in building order.
  pictest::WriteBytes(root / "Temp" / "Temp.rfm", view_EncodeRoofFile(many, false));
  view_LoadRoofs("m");
  Unit crowded;
  Place(crowded, 0, 0, 5, 120, 120);
  view_TestUnitInBuildings(0, &crowded.object);
  if (crowded.object.count != kAnimRoofEntries) return 15;
  for (int i = 0; i < kAnimRoofEntries; ++i)
    if (crowded.object.items[i] != kRoofInside + i) return 16;
  if (view_Roof(10)->occupied[0] || !view_Roof(9)->occupied[0]) return 17;
  view_FreeRoofs();
  return 3;
}

TEST(RoofDeathTest, UnitsGetInsideAndNearEntries) { PICTEST_CHILD(EntriesChild); }

int SwitchingChild() {
  rendertest::OpenTexts();
  const fs::path root = pictest::EnterScratchInstall("switching");
  SetUpTiles();
  GameSetup* setup = SetUpSide(false);
  pictest::WriteBytes(root / "Temp" / "Temp.rfm", view_EncodeRoofFile({Building({100, 100, 140, 140}, 1, 2)}, false));
  view_LoadRoofs("m");
  view_SetRoofFeed(&Feed);
  Unit enemy, friendly, deadFriend;
  Place(enemy, 1, 0, 5, 120, 120);
  Place(friendly, 0, 0, 5, 110, 110);
  Place(deadFriend, 0, 0, 5, 130, 130, kDead);
  // An enemy alone inside: the roof stays and hides it.
  g_fed = {&enemy};
  view_UpdateRoofs();
  if (view_Roof(0)->state != 1 || !view_IsHiddenUnderRoof(1, &enemy.object)) return 10;
  // A friendly soldier enters: the interior is shown and the enemy drawn again.
  g_fed = {&enemy, &friendly};
  view_UpdateRoofs();
  if (view_Roof(0)->state != 0 || view_IsHiddenUnderRoof(1, &enemy.object) ||
      view_IsHiddenUnderRoof(0, &friendly.object))
    return 11;
  // It leaves: the roof comes back.
  g_fed = {&enemy};
  view_UpdateRoofs();
  if (view_Roof(0)->state != 1 || !view_IsHiddenUnderRoof(1, &enemy.object)) return 12;
  // A dead local soldier alone inside is hidden; a live one never is.
  g_fed = {&deadFriend};
  view_UpdateRoofs();
  if (view_Roof(0)->state != 1 || !view_IsHiddenUnderRoof(0, &deadFriend.object)) return 13;
  g_fed = {&friendly};
  view_UpdateRoofs();
  if (view_IsHiddenUnderRoof(0, &friendly.object)) return 14;
  // Seeing enemy units: any side inside opens the roof, and the enemy is judged by its own side.
  setup->ruleFlags[kRuleSeeEnemy0] = 1;
  g_fed = {&enemy};
  view_UpdateRoofs();
  if (view_Roof(0)->state != 0 || view_IsHiddenUnderRoof(1, &enemy.object)) return 15;
  // Before deployment ends the rule does not apply.
  setup->battleStarted = 0;
  view_UpdateRoofs();
  if (view_Roof(0)->state != 1 || !view_IsHiddenUnderRoof(1, &enemy.object)) return 16;
  // Without roofs nothing is hidden, and the feed still runs with no buildings.
  view_FreeRoofs();
  g_fed.clear();
  view_UpdateRoofs();
  if (view_IsHiddenUnderRoof(1, &enemy.object)) return 17;
  view_SetRoofFeed(nullptr);
  return 3;
}

TEST(RoofDeathTest, RoofsSwitchWithTheViewingSideAndHideUnitsInside) { PICTEST_CHILD(SwitchingChild); }

}  // namespace
