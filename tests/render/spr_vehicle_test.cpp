// Vehicle sprites: turn records (the shorter way, at most 8 units, several at once), the move step
// table and the path to a destination, a driver's drive over the path, the draw list's quads and
// depths of a vehicle, the state effects, and the wrecks that share a bank slot per type.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "Tools/qd.h"
#include "battleui/sel.h"
#include "data/db.h"
#include "data/setup.h"
#include "data/instance_types.h"
#include "map/map_types.h"
#include "render/fx_effect.h"
#include "render/gfx_anim.h"
#include "render/gfx_drawlist.h"
#include "render/gfx_overlay.h"
#include "render/gfx_quad.h"
#include "render/gfx_surface.h"
#include "render/spr_bank.h"
#include "render/spr_vehicle.h"
#include "render/spr_write.h"
#include "render/zfile.h"
#include "render/view_frame.h"
#include "shell/colour.h"
#include "sim/sim.h"
#include "sim/sim_governor.h"
#include "sim/sim_tick.h"
#include "sim/sol_think.h"
#include "tests/render/render_fixture.h"

namespace {

// Frames animate one whole tick each: the simulation single-steps.
struct WholeTicks {
  WholeTicks() {
    sim_CreateGovernor();
    sim_RestoreRunFlags(RunFlags{0, 1});
    view_UpdateBattleFrame();
  }
  ~WholeTicks() {
    sim_RestoreRunFlags(RunFlags{});
    view_UpdateBattleFrame();
    sim_FreeGovernor();
  }
};

TEST(TurnRecords, TurnTheShorterWayByAtMostEightUnitsAndAddUp) {
  WholeTicks ticks;
  ASSERT_EQ(gfx_GetTickFraction(), 1.0f);
  TurnRecord r;
  r.direction = 120;
  r.StartTurn(0, 4, 120, 8);  // clockwise through 127
  std::vector<int32_t> seen;
  for (int i = 0; i < 5; ++i) seen.push_back(r.Advance());
  EXPECT_EQ(seen, (std::vector<int32_t>{124, 126, 0, 0, 0}));  // begun a tick in
  r.StartTurn(0, 2, 0, 30);                                    // asked for 30, turns 8
  r.StartTurn(0, 2, 0, 127);                                   // a second turn runs beside it: -1
  r.Advance();
  EXPECT_EQ(r.Advance(), 7);
  EXPECT_EQ(r.count, 0);
  for (int i = 0; i < 9; ++i) r.StartTurn(0, 100, 0, 64);
  EXPECT_EQ(r.count, kTurnEntries);  // the ninth found no free entry
}

TEST(VehiclePaths, StepRowsTurnByQuartersAndThePathEndsOnItsDestination) {
  int32_t steps[kVehiclePathPoints][2];
  ASSERT_EQ(spr_MoveSteps(8, steps), 4);
  EXPECT_EQ(steps[3][0] * 100 + steps[3][1], 4 * 100 - 10);
  ASSERT_EQ(spr_MoveSteps(8 + 32, steps), 4);  // a quarter turn clockwise: (dx, dy) -> (-dy, dx)
  EXPECT_EQ(steps[0][0], 3);
  EXPECT_EQ(steps[0][1], 1);
  ASSERT_EQ(spr_MoveSteps(31 + 64, steps), 10);  // half a turn
  EXPECT_EQ(steps[9][0], -10);
  EXPECT_EQ(steps[9][1], 1);
  ASSERT_EQ(spr_MoveSteps(16, steps), 6);
  EXPECT_EQ(steps[5][0], 6);

  VehiclePath path;
  spr_BuildVehiclePath(&path, 100, 100, 100, 90);  // ten pixels north: 99 .. 92 come within 2
  ASSERT_EQ(path.count, 9);
  EXPECT_EQ(path.points[7][1], 92);
  EXPECT_EQ(path.points[8][1], 90);
  spr_BuildVehiclePath(&path, 100, 100, 100, 96);  // two pixels short, the next point is the end
  ASSERT_EQ(path.count, 3);
  EXPECT_EQ(path.points[1][1], 98);
  EXPECT_EQ(path.points[2][1], 96);
  spr_BuildVehiclePath(&path, 100, 100, 140, 100);  // longer than a row: the end is the last point
  EXPECT_LE(path.count, kVehiclePathPoints);
  EXPECT_EQ(path.points[path.count - 1][0], 140);
  EXPECT_EQ(path.points[path.count - 2][0], 110);
}

// One gun of side 0 on a 10 x 10 map, with the pools and the draw list of a battle view.
struct VehicleSprites : ::testing::Test {
  std::vector<VehicleType> savedTypes;  // the game's loaded types, given back afterwards
  void SetUp() override {
    rendertest::UseDisplay(true);
    g_mapHeader.columns = g_mapHeader.rows = 10;
    savedTypes = g_units.vehicleTypes;
    g_units.vehicleTypes.assign(2, VehicleType{});
    std::snprintf(g_units.vehicleTypes[0].name, 30, "%s", "Field gun");
    std::snprintf(g_units.vehicleTypes[1].name, 30, "%s", "Scout car");
    TeamInstance team;
    team.index = 0, team.side = 0, team.teamClass = 13, team.body.vehicle = 0;
    g_units.teams[0].assign(1, team);
    VehicleInstance v;
    v.index = 0, v.side = 0, v.team = 0, v.body.vehicleType = 0, v.tile = 11, v.element = 5;
    v.mounts[0].direction = 32;
    g_units.vehicles[0].assign(1, v);
    view_InstallBattleFrame();
    gfx_InitAnimPools();
    gfx_NewDrawList();
    gfx_InitTextureCache();
    spr_InitWreckList();
    gfx_ViewSurfaces().world = Rect{0, 0, 400, 400};
    spr_BuildVehicleSprites();
  }
  void TearDown() override {
    spr_FreeWreckList();
    gfx_ResetBattleObjects();
    gfx_FreeDrawList();
    gfx_FreeTextureCache();
    spr_FreeSpriteBank();
    g_units.vehicles[0].clear();
    g_units.teams[0].clear();
    g_units.vehicleTypes = savedTypes;
    gfx_ViewSurfaces() = BattleViewSurfaces{};
    g_mapHeader = MapHeader{};
    dd_Shutdown();
  }
  VehicleInstance& Vehicle() { return g_units.vehicles[0][0]; }
  AnimationObject* Sprite() { return spr_GetVehicleSprite(&Vehicle()); }
};

TEST_F(VehicleSprites, SpritesStandOnTheirPixelWithAPlainQuadForAGun) {
  AnimationObject* s = Sprite();
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->kind, kAnimVehicle);
  EXPECT_EQ(s->x * 1000 + s->y, 50 * 1000 + 50);  // tile (1, 1), element 5: (40 + 10, 40 + 10)
  ASSERT_NE(s->hullQuad, nullptr);
  EXPECT_EQ(s->hullQuad->tilted, nullptr);
  EXPECT_EQ(s->turretQuad, nullptr);
  EXPECT_EQ(s->spriteSet, kFirstVehicleSpriteSlot);
  EXPECT_EQ(spr_GetVehicleSprite(nullptr), nullptr);
  // A vehicle without a position gets no sprite.
  Vehicle().tile = -1;
  spr_FreeVehicleSprites();
  spr_BuildVehicleSprites();
  EXPECT_EQ(Sprite(), nullptr);
}

TEST_F(VehicleSprites, ADriveOfTenTicksCrossesThePathInTenStepsAndEndsOnTheDestination) {
  WholeTicks ticks;
  SoldierInstance driver;
  driver.state = 1;
  driver.slots[0].code = kActionDrive;
  driver.slots[0].duration = 10;
  Vehicle().driveTile = 11, Vehicle().driveElement = 6;  // ten pixels east
  spr_VehicleFiring(nullptr, &driver, &g_units.teams[0][0], 0.0f, 0);
  ASSERT_EQ(gfx_FrameList(Sprite(), 1)->head->id, 1);
  std::vector<int32_t> xs;
  for (int i = 0; i < 12; ++i) {
    spr_StepVehicleSprite(Sprite());
    xs.push_back(Sprite()->x);
  }
  // The first frame moves half a tick, the others one tick each, over the path's nine points
  // (51 .. 58 and the end): forward only, and on the end from the tenth tick on.
  const VehiclePath* path = static_cast<const VehiclePath*>(Sprite()->extra.get());
  ASSERT_EQ(path->count, 9);
  EXPECT_EQ(xs[0], 51);
  for (size_t i = 1; i < xs.size(); ++i) EXPECT_GE(xs[i], xs[i - 1]);
  for (size_t i = 9; i < xs.size(); ++i) EXPECT_EQ(xs[i], 60);
  EXPECT_LT(xs[8], 60);
  EXPECT_EQ(Sprite()->y, 50);
}

TEST_F(VehicleSprites, TheDrawListTakesTheShadowAndTheQuadAtTheirDepths) {
  AnimationObject* s = Sprite();
  gfx_QueueAnimObject(s);
  int32_t quads = 0;
  for (const DrawItem* it = gfx_DrawListHead(); it; it = it->next)
    if (it->kind == kDrawTexturedQuad) {
      ++quads;
      EXPECT_EQ(it->depth, 3);
      EXPECT_EQ(it->quad, s->hullQuad);
      EXPECT_FLOAT_EQ(s->hullQuad->rotation, gfx_DirectionRotation(32));
    }
  EXPECT_EQ(quads, 1);
  gfx_ClearDrawList();
  gfx_ViewSurfaces().world = Rect{200, 200, 400, 400};  // the gun is outside the view
  gfx_QueueAnimObject(s);
  EXPECT_EQ(gfx_DrawListCount(), 0);
  gfx_ClearDrawList();
}

TEST_F(VehicleSprites, StateChangesStartTheBurningOrTheHitEffect) {
  rendertest::ScratchFolder folder;
  std::vector<uint8_t> table(kEffectTableSize, 0);
  for (int32_t k = 0; k < kEffectKinds; ++k) {
    EffectKind e;
    e.cls = k == kFxVehicleBurning ? 7 : 0;  // the burning effect in the top layer
    fx_EncodeKind(e, table.data() + kEffectKindsAt + size_t(k) * kEffectKindSize);
  }
  folder.Write("Effects.kzp", zfile_EncodeArchive({{kEffectTableMember, table}}));
  g_archiveEffects = new ZFile(folder.ref, "Effects.kzp");
  ASSERT_TRUE(fx_LoadEffectTable());
  fx_VehicleStateEffect(&Vehicle(), 0, 0, 7);  // below 8: nothing
  EXPECT_EQ(fx_LiveEffectCount(), 0);
  fx_VehicleStateEffect(&Vehicle(), 0, 0, 8);
  ASSERT_NE(fx_LayerHead(2), nullptr);
  EXPECT_EQ(fx_LayerHead(2)->x, 50);
  fx_VehicleStateEffect(&Vehicle(), 0, 8, 9);
  EXPECT_NE(fx_LayerHead(0), nullptr);
  fx_FreeEffectTable();
  spr_CloseAllArchives();
}

TEST_F(VehicleSprites, WrecksOfOneTypeShareABankSlot) {
  gfx_AddWreck(0, 12, 0, 2);
  gfx_AddWreck(1, 13, 0, 0);
  gfx_AddWreck(0, 14, 0, 9);  // a facing past 7 wraps
  gfx_AddWreck(7, 15, 0, 0);  // no such type: no wreck
  ASSERT_EQ(spr_WreckCount(), 3);
  const Wreck* newest = spr_Wrecks();
  EXPECT_EQ(newest->slot, kFirstWreckSpriteSlot);
  EXPECT_EQ(newest->next->slot, kFirstWreckSpriteSlot + 1);
  EXPECT_EQ(newest->next->next->slot, kFirstWreckSpriteSlot);
  EXPECT_EQ(newest->x * 1000 + newest->y, 165 * 1000 + 45);
  EXPECT_FLOAT_EQ(newest->next->next->rotation, gfx_DirectionRotation(32));
  spr_FreeWreckList();
  EXPECT_EQ(spr_WreckCount(), 0);
}

}  // namespace

namespace {

TEST_F(VehicleSprites, SelectedVehiclesOfTheLocalSideGetTheirBox) {
  qd_LoadPalette();
  GameSetup* setup = game_Setup() ? game_Setup() : game_CreateSetup();
  setup->localSide = 0;
  g_units.teams[0][0].status = 0;
  std::vector<uint16_t> px(size_t(200) * 200, 0);
  DrawingPort port;
  port.surface.width = port.surface.height = 200, port.surface.pitch = 400, port.surface.pixels = px.data();
  gfx_ViewSurfaces().frame = &port;
  gfx_ViewSurfaces().screenView = Rect{0, 0, 200, 200};
  view_Coords().screen = Rect{0, 0, 200, 200};
  view_Coords().mapLeft = view_Coords().mapTop = 0;
  sel_CreateGroups();
  spr_DrawSelectedVehicleBoxes();  // not selected: no box
  EXPECT_EQ(std::count(px.begin(), px.end(), uint16_t(0)), 200 * 200);
  SelectionSet set;
  set.count = 1;
  set.teams[0] = &g_units.teams[0][0];
  sel_SetCurrentSelection(&set);
  spr_DrawSelectedVehicleBoxes();
  EXPECT_EQ(px[46 * 200 + 46], qd_PaletteColor16(56));  // the gun stands at (50, 50)
  EXPECT_EQ(px[50 * 200 + 50], 0);
  sel_DestroyGroups();
  qd_FreePalette();
}

}  // namespace
