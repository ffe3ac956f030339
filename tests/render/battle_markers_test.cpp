// The battle map's marks as a player sees them, on the installation's medium sample map and
// pictures: soldiers of both sides with their tints, the selected team's waypoints, order markers
// and a Defend icon with its facing marker, trees, victory flags and ground marks in the map
// picture, the overview map; then the zoomed-out view with team icons, tile marks and the selected
// team's route. Each frame is compared with the reference a person has looked at (its pixel digest
// in battle_markers_reference.txt; battle_markers_*_rgb565.png show them); every run writes the
// frames as PNGs into the build folder. The layout of both small maps, their picks and the facing
// marker's hit shape are checked on the same scene.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "Tools/pic.h"
#include "Tools/qd.h"
#include "battleui/battleui.h"
#include "battleui/ord.h"
#include "battleui/sel.h"
#include "battleui/ui_screen.h"
#include "data/db.h"
#include "data/game.h"
#include "data/game_types.h"
#include "data/setup.h"
#include "map/map.h"
#include "map/map_types.h"
#include "platform/display/display.h"
#include "platform/window/window.h"
#include "render/gfx_anim.h"
#include "render/gfx_drawlist.h"
#include "render/gfx_marker.h"
#include "render/gfx_overlay.h"
#include "render/gfx_surface.h"
#include "render/render.h"
#include "render/spr_bank.h"
#include "render/spr_pick.h"
#include "render/spr_soldier.h"
#include "render/view_display.h"
#include "render/view_map.h"
#include "render/view_overview.h"
#include "render/view_pic.h"
#include "render/view_zoom.h"
#include "shell/dd.h"
#include "shell/file.h"
#include "shell/gdg.h"
#include "shell/popup.h"
#include "shell/pref.h"
#include "tests/render/render_fixture.h"
#include "tests/shell/frame_reference.h"
#include "tests/shell/res_fixture.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kMap = "rivervil";
int g_failures = 0;
std::filesystem::path g_sceneRoot;

#define SCENE_CHECK(cond)                                                           \
  do {                                                                              \
    if (!(cond)) {                                                                  \
      std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #cond); \
      ++g_failures;                                                                 \
    }                                                                               \
  } while (0)

// A scratch installation in the child: its folders, with the installation's graphics, base data and
// the medium map linked in.
void EnterScene(const std::string& tag) {
  const char* game = std::getenv("QV5_GAME_DIR");
  const fs::path install = game ? game : "game";
  const fs::path root = fs::temp_directory_path() / ("qv5_markers_" + std::to_string(::getpid()) + "_" + tag);
  fs::remove_all(root);
  g_sceneRoot = root;
  for (const char* f : {"Videos", "Temp", "LocalFX", "Games/Save", "Games/Battles", "Graphics", "Data/HELP",
                        "Data/Battles", "Data/Ops", "Data/Campaign", "Data/Bootcamp", "Maps"})
    fs::create_directories(root / f);
  fs::create_directory_symlink(fs::absolute(install / "Data" / "Base"), root / "Data" / "Base");
  for (const char* f : {"QVImages.pix", "Soldier", "Terrain", "TerrainA.stm"})
    fs::create_symlink(fs::absolute(install / "Graphics" / f), root / "Graphics" / f);
  // A copy of the gadget graphics: a copy-on-write map of the installation's own file is held by
  // one process at a time.
  fs::copy_file(install / "Graphics" / "GameGadg.gdg", root / "Graphics" / "GameGadg.gdg");
  for (const char* ext : {".bgm", ".ovm", ".mmm", ".rfm", ".txt", ".btd"})
    fs::create_symlink(fs::absolute(install / "Maps" / (std::string(kMap) + ext)),
                       root / "Maps" / (kMap + std::string(ext)));
  if (chdir(root.c_str()) != 0) std::_Exit(90);
  file_InitDirectorySlots();
  file_MakeGameFolders();
}

std::vector<uint8_t> ReadAll(const fs::path& path) { return testres::ReadBytes(path.string()); }

// Teams: side 0 has four (0 selected, with a route; 1 firing at side 1's team 0; 2 defending;
// 3 sneaking), side 1 three; each of five soldiers standing around its tile.
void PlaceTeams() {
  const int16_t tiles[2][4] = {{12 * 36 + 14, 14 * 36 + 18, 11 * 36 + 22, 16 * 36 + 13},
                               {9 * 36 + 26, 13 * 36 + 27, 17 * 36 + 24}};
  const int32_t classes[2][4] = {{0, 3, 4, 5}, {6, 7, 8, 0}};
  for (int side = 0; side < 2; ++side) {
    const int teams = side == 0 ? 4 : 3;
    g_units.teamTypes[side].assign(4, TeamType{});
    g_units.teams[side].assign(size_t(teams), TeamInstance{});
    g_units.teamCount[side] = int16_t(teams);
    g_units.soldiers[side].assign(size_t(teams * 5), SoldierInstance{});
    for (int t = 0; t < teams; ++t) {
      TeamType& type = g_units.teamTypes[side][size_t(t)];
      type.teamClass = classes[side][t];
      std::snprintf(type.name, sizeof type.name, "Type %d", t);
      TeamInstance& team = g_units.teams[side][size_t(t)];
      team.index = int16_t(t);
      team.side = uint8_t(side);
      team.status = 0;
      team.teamClass = 3;  // a rifle squad on the map
      team.body.teamType = int16_t(t);
      std::snprintf(team.body.name, sizeof team.body.name, "%s %d", side ? "Gruppe" : "Squad", t + 1);
      team.tile = tiles[side][t];
      team.element = 5;
      team.leadership = 5 - t;
      team.visibility = 3;
      for (int m = 0; m < 5; ++m) {
        const int16_t index = int16_t(t * 5 + m);
        SoldierInstance& s = g_units.soldiers[side][size_t(index)];
        s.index = index;
        s.side = uint8_t(side);
        s.state = 0;
        s.team = int16_t(t);
        s.stance = m == 4 ? 0 : 2;
        s.tile = team.tile;
        s.element = uint8_t((m * 5) % 16);
        s.facing = uint8_t(side ? 6 : 2);
        s.health = kHealthy;
        s.visibility = 1;  // the enemy's soldiers have been spotted
        team.body.members[m] = index;
      }
      team.roles[0] = int16_t(t * 5);
    }
  }
}

// A sprite object per soldier, in a standing frame of its facing.
void MakeSoldierSprites() {
  SpriteObjectTable* table = spr_SoldierSpriteTable();
  FrameNode stand;
  spr_GetSequence(kSoldierSpriteSlot, 1, &stand.sequence);
  for (int side = 0; side < 2; ++side) {
    for (SoldierInstance& s : g_units.soldiers[side]) {
      AnimationObject* a = gfx_AllocAnimObject();
      if (!a) std::_Exit(91);
      a->kind = kAnimSoldier;
      a->soldier = &s;
      a->spriteSet = kSoldierSpriteSlot;
      a->direction = s.facing;
      a->frame = gfx_SequenceFrame(kSoldierSpriteSlot, stand, s.facing);
      map_PositionToPixel(s.tile, int8_t(s.element), &a->x, &a->y);
      table->objects[side][s.index] = a;
      table->count[side] = std::max<int32_t>(table->count[side], s.index + 1);
    }
  }
  // The selected team's soldiers carry the selection mark; the player points at its leader.
  for (int16_t i = 0; i < 5; ++i) spr_GetSoldierSprite(i, 0)->state |= kAnimStateSelected;
  spr_SetHoveredSprite(spr_GetSoldierSprite(0, 0));
}

OrderRecord* AddOrder(TeamInstance* team, int32_t kind, int16_t marker) {
  OrderRecord* o = ord_New();
  o->team = team;
  o->kind = kind;
  o->marker = marker;
  ord_Append(ord_ActiveQueue(), o);
  return o;
}

void PlaceOrders() {
  TeamInstance* own = g_units.teams[0].data();
  OrderRecord* move = AddOrder(&own[0], kOrderMove, kMarkerMove);
  const int32_t route[3][2] = {{700, 560}, {820, 620}, {900, 560}};
  for (const auto& p : route) move->waypoints[move->waypointCount++] = {p[0], p[1]};
  move->targetX = route[2][0];
  move->targetY = route[2][1];
  OrderRecord* fire = AddOrder(&own[1], kOrderFire, kMarkerFireTeam);
  fire->targetTeam = &g_units.teams[1][0];
  OrderRecord* fire2 = AddOrder(&own[3], kOrderFire, kMarkerFireTeam);
  fire2->targetTeam = &g_units.teams[1][0];
  OrderRecord* defend = AddOrder(&own[2], kOrderDefend, kMarkerDefendHide);
  defend->facing = 2;
  map_PositionToPixel(own[2].tile, 5, &defend->targetX, &defend->targetY);
  OrderRecord* sneak = AddOrder(&own[3], kOrderSneak, kMarkerSneak);
  sneak->targetX = 560;
  sneak->targetY = 760;
}

bool ReadFrame(DrawingPort* port, std::vector<uint16_t>* px) {
  if (!qd_LockPixels(port)) return false;
  const Surface& s = port->surface;
  px->resize(size_t(s.width) * size_t(s.height));
  for (int y = 0; y < s.height; ++y) {
    const auto* row =
        reinterpret_cast<const uint16_t*>(reinterpret_cast<const uint8_t*>(s.pixels) + size_t(y) * size_t(s.pitch));
    std::copy(row, row + s.width, px->begin() + std::ptrdiff_t(y) * s.width);
  }
  qd_UnlockPixels(port);
  return true;
}

// Writes the frame as a PNG beside the build and compares its digest with the reference.
void CompareFrame(DrawingPort* port, const std::string& name, bool rgb565) {
  std::vector<uint16_t> px;
  SCENE_CHECK(ReadFrame(port, &px));
  const std::string full = name + "_" + (rgb565 ? "rgb565" : "rgb555");
  const char* bin = std::getenv("QV5_BINARY_DIR");
  const std::string png = std::string(bin ? bin : ".") + "/battle_markers_" + full + ".png";
  pf::win_Present(px.data(), port->surface.width, port->surface.height, port->surface.width * 2, rgb565);
  pf::win_DumpPrimary(png);
  const std::string digest = testkit::FrameDigest(px);
  if (testkit::ReferenceDigest("tests/render/battle_markers_reference.txt",
                               std::filesystem::path(__FILE__).parent_path() / "battle_markers_reference.txt",
                               full) != digest) {
    std::fprintf(stderr, "%s frame digest %s differs from the reference; frame written to %s\n", full.c_str(),
                 digest.c_str(), png.c_str());
    ++g_failures;
  }
}

int RunScene(bool rgb565) {
  rendertest::OpenTexts();
  EnterScene(rgb565 ? "565" : "555");
  if (!res_OpenPictureFile(file_GameFolder(kFolderGraphics), kPictureLibraryName)) return 92;
  dd_Shutdown();
  pf::dsp_Register();
  pf::dsp_SetModes({{800, 600, 16, 60}});
  pf::dsp_SetFormat565(rgb565);
  if (!dd_Init()) return 93;
  gdg_LoadGraphics(kGraphicsBattle);
  if (map_LoadElementTypes() != 1) return 94;
  if (map_LoadMapFile(std::string("Maps/") + kMap + ".txt") != 1) return 95;
  GameSetup* setup = game_Setup() ? game_Setup() : game_CreateSetup();
  setup->localSide = 0;
  setup->battleStarted = 1;
  g_game.record = std::make_unique<GameRecord>();
  GameRecord& record = *g_game.record;
  const auto btd = ReadAll(std::string("Maps/") + kMap + ".btd");
  if (!map_DecodeBattleData(btd.data(), btd.size(), record.battle)) return 96;
  std::snprintf(record.battle.map_name, sizeof record.battle.map_name, "%s", kMap);
  record.battle.map_index = 1;
  auto owners = std::make_unique<std::array<uint8_t, kVictoryLocations>>();
  for (size_t i = 0; i < owners->size(); ++i) (*owners)[i] = uint8_t(i % 3);
  record.owners[1] = std::move(owners);
  rendertest::UsePreferences();
  pref_SetValue(kPrefInsetMap, 1);
  pref_SetValue(kPrefShowTrees, 1);

  // The battle view: 800 x 560 under a 40-pixel strip, scrolled into the village.
  DrawingPort* frame = gfx_NewSurface(Rect{0, 0, 800, 600});
  if (!frame || !view_LoadBattleView()) return 97;
  view_SetMapExtent(g_mapHeader.columns, g_mapHeader.rows);
  gfx_ViewSurfaces() = BattleViewSurfaces{frame, Rect{0, 0, 800, 560}, Rect{400, 300, 1200, 860}};
  view_Coords() = BattleViewCoords{};
  view_Coords().screen = Rect{0, 0, 800, 560};
  view_Coords().mapLeft = 400;
  view_Coords().mapTop = 300;
  spr_LoadBaseSpriteSets();
  if (!spr_SlotLoaded(kSoldierSpriteSlot) || !spr_SlotLoaded(kTerrainSpriteSlot)) return 98;
  PlaceTeams();
  MakeSoldierSprites();
  ord_CreateQueues();
  PlaceOrders();
  sel_SelectTeam(0, &g_units.teams[0][0]);

  // The map picture with what lies on it.
  if (!view_CopyMapPicturesToTemp(kMap)) return 99;
  gfx_PlaceElementOverlays();
  gfx_PlaceVictoryLocationFlags();
  for (int i = 0; i < 6; ++i) gfx_PlayGroundEvent(i % 3 + 1, 760 + 60 * i, 420 + 25 * (i % 2), 1, 0);
  if (!view_LoadMapBackground(kMap)) return 100;
  view_CreateBattleDisplayObjects(frame, Rect{0, 0, 800, 560});
  // Loading the picture drew every item into it: all are clean. Each used map point has its flag,
  // by its owner, and its name.
  int32_t points = 0;
  for (const MapPoint& p : record.battle.points) points += p.value != 0;
  SCENE_CHECK(points > 0 && gfx_VictoryFlagCount() == points);
  for (int32_t i = 0; i < gfx_OverlayItemCount(); ++i) SCENE_CHECK(gfx_OverlayItemAt(i)->state == kOverlayClean);
  for (int32_t i = 0; i < gfx_VictoryFlagCount(); ++i) {
    const VictoryFlag* f = gfx_VictoryFlag(i);
    const int32_t owner = (*record.owners[1])[f->location];
    SCENE_CHECK(f->image == (owner == 0 ? 38 : owner == 1 ? 2 : 41));
    SCENE_CHECK(std::string(f->name) == record.battle.points[f->location].name);
  }
  // A location changing hands changes its flag and marks it for drawing again.
  const VictoryFlag* first = gfx_VictoryFlag(0);
  (*record.owners[1])[first->location] = uint8_t(((*record.owners[1])[first->location] + 1) % 3);
  gfx_UpdateVictoryFlags();
  SCENE_CHECK(first->flag && first->flag->state == kOverlayDirty && first->flag->id == first->image);
  (*record.owners[1])[first->location] = uint8_t(((*record.owners[1])[first->location] + 2) % 3);
  gfx_UpdateVictoryFlags();
  gfx_RedrawOverlayItems(false);
  SCENE_CHECK(first->flag->state == kOverlayClean);

  // ---- Frame 1: the battle view with its marks and the overview map ----
  qd_FillPortRectIndex(frame->frame, 0, frame);
  gfx_BlitRect(view_MapBackground(), frame, gfx_ViewSurfaces().world, gfx_ViewSurfaces().screenView);
  spr_QueueAllSoldiers();
  spr_QueueOrderMarkers();
  gfx_DrawListPassHigh();
  gfx_DrawListPassLow();
  gfx_ClearDrawList();
  const MapMarker* defend = view_FacingMarker(false);
  SCENE_CHECK(defend != nullptr);
  const TeamInstance& defender = g_units.teams[0][2];
  int32_t dx = 0, dy = 0;
  map_PositionToPixel(defender.tile, 5, &dx, &dy);
  defend->Draw(dx, dy, 2, frame);
  OverviewMap* overview = view_Overview();
  SCENE_CHECK(overview && overview->visible);
  overview->Redraw(true, true);
  CompareFrame(frame, "view", rgb565);

  // The facing marker's hit shape: drawn pixels of the east frame, not its empty corner.
  SCENE_CHECK(defend->HitTest(dx, dy, dx + 20, dy, 2));
  SCENE_CHECK(!defend->HitTest(dx, dy, dx - 20, dy, 2));
  SCENE_CHECK(!defend->HitTest(dx, dy, dx + 20, dy, 6));
  // Order picks on the drawn frame, for teams whose AI carries the order: the selected team's
  // second waypoint, the Defend order on its facing marker's shape, nothing on open ground.
  ord_Services().currentGoal = [](AiTeam*) { return reinterpret_cast<Goal*>(1); };
  for (TeamInstance& t : g_units.teams[0]) t.ai = reinterpret_cast<AiTeam*>(&t);
  OrderRecord* picked = nullptr;
  SCENE_CHECK(spr_PickOrderMarker(820 - 400 + 3, 620 - 300 - 2, &picked) && picked->team == &g_units.teams[0][0]);
  SCENE_CHECK(picked && picked->grabbedWaypoint == 1);
  SCENE_CHECK(spr_PickOrderMarker(dx - 400 + 20, dy - 300, &picked) && picked->kind == kOrderDefend);
  SCENE_CHECK(!spr_PickOrderMarker(dx - 400 - 20, dy - 300, &picked));
  // The overview map: a 36 x 36 map in the 160 box, anchored at the view's bottom left.
  SCENE_CHECK(overview->pictureSize.right == 160 && overview->pictureSize.bottom == 160);
  SCENE_CHECK(overview->rect.left == 0 && overview->rect.bottom == 560 && overview->rect.right == 168);

  // Switching the InsetMap preference off hides the overview map and lets its clicks through.
  const int32_t inside = overview->rect.left + 20, insideY = overview->rect.top + 20;
  pref_SetValue(kPrefInsetMap, 0);
  ui_ApplyOverviewSetting();
  SCENE_CHECK(!overview->visible && !overview->HandleClick(inside, insideY, 0));
  pref_SetValue(kPrefInsetMap, 1);
  ui_ApplyOverviewSetting();
  SCENE_CHECK(overview->HandleClick(inside, insideY, 0));

  // ---- Frame 2: the zoomed-out view ----
  view_SetZoomedOut(true);
  SCENE_CHECK(view_ZoomedOutShown());
  ZoomedOutView* zoomed = view_Zoomed();
  qd_FillPortRectIndex(frame->frame, 0, frame);
  zoomed->Draw(true);
  CompareFrame(frame, "zoomed", rgb565);
  // 36 x 36 tiles in the 800 x 560 panel: 560 pixels square, centred 120 pixels in.
  SCENE_CHECK(zoomed->pictureRect.right == 560 && zoomed->pictureRect.bottom == 560);
  SCENE_CHECK(zoomed->onScreenRect.left == 120 && zoomed->onScreenRect.top == 0);
  int32_t mx = 0, my = 0;
  SCENE_CHECK(zoomed->TeamPosition(&g_units.teams[1][2], &mx, &my));
  SCENE_CHECK(zoomed->TeamAtPoint(mx, my) == &g_units.teams[1][2]);
  // The selection's zoomed-out queries (the rubber band's) answer from this view once it is made.
  int32_t qx = 0, qy = 0;
  SCENE_CHECK(sel_Services().zoomedTeamPosition(&g_units.teams[1][2], &qx, &qy) && qx == mx && qy == my);
  const Rect bounds = sel_Services().zoomedScreenRect();
  SCENE_CHECK(bounds.left == zoomed->onScreenRect.left && bounds.top == zoomed->onScreenRect.top &&
              bounds.right == zoomed->onScreenRect.right && bounds.bottom == zoomed->onScreenRect.bottom);
  SCENE_CHECK(zoomed->TeamAtPoint(zoomed->onScreenRect.left + 2, zoomed->onScreenRect.bottom - 2) == nullptr);
  // While zoomed out, the map conversions of the battle interface go through the view's scale.
  int32_t sx = 0, sy = 0;
  view_MapToScreen(400, 800, &sx, &sy);
  SCENE_CHECK(sx == 120 + int32_t(400 * zoomed->scale) && sy == int32_t(800 * zoomed->scale));
  // A click on the other side's team only clears the multi-team selection; on open ground inside
  // the view it deselects; outside the picture it is left to the other handlers.
  SCENE_CHECK(zoomed->HandleClick(mx, my, 0) && ui_SelectedTeam() == &g_units.teams[0][0]);
  SCENE_CHECK(zoomed->HandleClick(zoomed->onScreenRect.left + 2, zoomed->onScreenRect.bottom - 2, 0));
  SCENE_CHECK(ui_SelectedTeam() == nullptr);
  SCENE_CHECK(!zoomed->HandleClick(zoomed->onScreenRect.left - 5, 100, 0));
  // Screen points to positions at a quarter scale: the element on the tile's diagonal by the
  // horizontal offset inside the tile.
  zoomed->Layout(Rect{0, 0, 360, 360});
  SCENE_CHECK(zoomed->scale == 0.25f);
  // A popup opened while zoomed out is centred on the zoomed-out picture.
  scr_OpenPopup("Zoomed", 0, kPopupMessage);
  const Rect& on = zoomed->onScreenRect;
  SCENE_CHECK(scr_Popup().screen.left == (on.left + on.right - 400) / 2 &&
              scr_Popup().screen.top == (on.top + on.bottom - 140) / 2);
  scr_ClosePopup();
  int16_t tile = 0;
  uint8_t element = 0;
  zoomed->ScreenToPosition(3 * 10 + 5, 2 * 10 + 1, &tile, &element);
  SCENE_CHECK(tile == 2 * 36 + 3 && element == 10);
  zoomed->ScreenToPosition(3 * 10 + 2, 2 * 10 + 9, &tile, &element);
  SCENE_CHECK(tile == 2 * 36 + 3 && element == 0);
  // A frame past the strip's end draws nothing; a rectangle reaching off the target is cut.
  MarkerBitmap* marks = view_OrderMarkerIcons();
  SCENE_CHECK(marks != nullptr);
  std::vector<uint16_t> before, after;
  ReadFrame(frame, &before);
  marks->Blit(nullptr, frame, Rect{40 * 14, 0, 41 * 14, 14}, Rect{10, 10, 24, 24}, nullptr, kMarkerBlitKeyed);
  ReadFrame(frame, &after);
  SCENE_CHECK(before == after);
  marks->Blit(nullptr, frame, Rect{0, 0, 14, 14}, Rect{-7, 593, 7, 607}, nullptr, kMarkerBlitPlain);
  ReadFrame(frame, &after);
  SCENE_CHECK(before != after);
  std::error_code ignored;
  fs::remove_all(g_sceneRoot, ignored);
  return g_failures == 0 ? 3 : 80;
}

class BattleMarkers : public ::testing::TestWithParam<bool> {};

TEST_P(BattleMarkers, TheBattleViewAndTheZoomedOutViewMatchTheirReferences) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const bool rgb565 = GetParam();
  EXPECT_EXIT(std::_Exit(RunScene(rgb565)), ::testing::ExitedWithCode(3), "");
}

INSTANTIATE_TEST_SUITE_P(BothFormats, BattleMarkers, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "rgb565" : "rgb555"; });

}  // namespace
