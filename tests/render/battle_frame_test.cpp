// A battle on the sample village map as a player sees it: the battle is set up from the
// installation, both sides' teams are placed in the view, a tank drives and turns, soldiers and the
// tank fire, shells burst, smoke and fire rise from the ground, a vehicle burns and a wreck lies on
// the map. Frames are composed by the battle view and presented to the primary surface, at
// 800 x 600 and 1024 x 768 in both pixel formats, and compared with the frames a person has looked
// at (battle_frame_reference.txt; the 5-6-5 frames are kept as battle_frame_800.png and
// battle_frame_1024.png). A mismatch writes the new frame as a PNG in the build folder.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <cstring>
#include <tuple>

#include "battleui/sel.h"
#include "data/bgroup.h"
#include "data/db.h"
#include "data/fpool.h"
#include "data/game.h"
#include "data/op.h"
#include "data/setup.h"
#include "map/map.h"
#include "map/map_types.h"
#include "platform/display/display.h"
#include "platform/window/window.h"
#include "render/fx_effect.h"
#include "render/gfx_anim.h"
#include "render/gfx_drawlist.h"
#include "render/gfx_surface.h"
#include "render/maps_pending.h"
#include "render/spr_soldier.h"
#include "render/spr_vehicle.h"
#include "render/view_frame.h"
#include "render/view_map.h"
#include "render/view_pic.h"
#include "shell/dd.h"
#include "shell/file.h"
#include "shell/pref.h"
#include "shell/reg.h"
#include "shell/rnd.h"
#include "sim/sim.h"
#include "sim/sim_effect.h"
#include "sim/sim_tick.h"
#include "sim/sol_think.h"
#include "sim/team_order.h"
#include "sim/team_state.h"
#include "tests/shell/frame_reference.h"
#include "tests/shell/pref_fixture.h"
#include "tests/sim/sim_fixture.h"

namespace {

using Param = std::tuple<int, int, bool>;  // width, height, 5-6-5

std::string Reference(const std::string& key) {
  return testkit::ReferenceDigest("tests/render/battle_frame_reference.txt",
                                  std::filesystem::path(__FILE__).parent_path() / "battle_frame_reference.txt", key);
}

class BattleFrame : public BattleGameFixture, public ::testing::WithParamInterface<Param> {
 protected:
  void SetUp() override {
    BattleGameFixture::SetUp();
    ASSERT_TRUE(EnterGameFolder());
    const auto [w, h, rgb565] = GetParam();
    dd_Shutdown();
    pf::dsp_Register();
    pf::dsp_SetModes({{800, 600, 16, 60}, {1024, 768, 16, 60}});
    pf::dsp_SetFormat565(rgb565);
    ASSERT_TRUE(dd_Init());
    StartSampleBattle(record);
    rnd_SetSeed(4242);
    testkit::EmptyKey(testkit::TestFolder("qv5_battle_frame_"));
    reg_Open();
    pref_Load();
    pref_SetTextNumber(kPrefScreenX, w);
    pref_SetTextNumber(kPrefScreenY, h);
    ASSERT_TRUE(dd_UseBattleMode());
    ASSERT_EQ(dd_PrimarySurface()->width, w);
    sim_SetUpBattle();
    ASSERT_TRUE(sim_IsBattleActive());
  }
  void TearDown() override {
    sim_PauseSimulation();
    sim_AbortBattle();
    spr_FreeWreckList();
    fx_FreeEffectTable();
    view_FreeBattleView();
    for (auto& e : g_timedMapEffects) e = TimedMapEffect{};
    map_FreeBlockInfo();
    map_FreeMap();
    pref_FreeTexts();
    reg_Close();
  }

  int16_t TileAt(int32_t x, int32_t y) const { return int16_t((y / 40) * g_mapHeader.columns + x / 40); }

  // Places six teams of the side (the vehicle teams first) in two columns from the point: a vehicle on its tile facing
  // the enemy, the soldiers in a loose group on the elements of the tile (the crew beside it).
  int32_t PlaceSide(int side, int32_t x, int32_t y) {
    int32_t placed = 0;
    auto& teams = g_units.teams[side];
    for (int32_t t : {6, 5, 0, 1, 2, 3}) {
      if (t >= g_units.teamCount[side]) continue;
      TeamInstance& team = teams[size_t(t)];
      const int32_t px = x + (placed % 2) * 130, py = y + (placed / 2) * 110;
      team.tile = TileAt(px, py);
      team.element = 5;
      team.facing = side == 0 ? 2 : 6;
      VehicleInstance* v = team_VehicleOf(team);
      if (v) {
        v->tile = team.tile, v->element = 5, v->sub[0] = v->sub[1] = 0;
        v->mounts[0].direction = v->mounts[0].wantedDirection = int16_t(side == 0 ? 32 : 96);
        v->mounts[1].direction = v->mounts[1].wantedDirection = v->mounts[0].direction;
      }
      int32_t n = 0;
      for (SoldierInstance& s : g_units.soldiers[side]) {
        if (s.team != team.index) continue;
        s.tile = v ? TileAt(px, py + 40) : team.tile;
        s.element = uint8_t((n * 5) % 16);
        s.facing = team.facing;
        ++n;
      }
      ++placed;
    }
    return placed;
  }

  static void AddVehicle(int side, int32_t team, int32_t type, int32_t teamClass) {
    auto& list = g_units.vehicles[side];
    VehicleInstance v;
    v.index = uint8_t(list.size());
    v.side = uint8_t(side);
    v.body.vehicleType = uint8_t(type);
    v.team = int16_t(team);
    v.stateValue = 0;
    if (const VehicleType* t = g_units.Vehicle(type))
      for (int m = 0; m < 2; ++m)
        for (int g = 0; g < 3; ++g)
          if (t->mount[m].weapon[g] >= 0) {
            WeaponInstance w;
            w.index = int16_t(g_units.weapons.size());
            w.weaponType = t->mount[m].weapon[g];
            w.vehicle = v.index;
            g_units.weapons.push_back(w);
            v.mounts[m].weapons[g] = w.index;
          }
    list.push_back(v);
    TeamInstance& owner = g_units.teams[side][size_t(team)];
    owner.teamClass = teamClass;
    owner.body.vehicle = v.index;
  }

  static std::vector<uint16_t> Primary() {
    Surface* p = dd_PrimarySurface();
    std::vector<uint16_t> px(size_t(p->width) * size_t(p->height));
    if (!dd_Lock(p)) return px;
    for (int32_t y = 0; y < p->height; ++y)
      std::memcpy(&px[size_t(y) * size_t(p->width)], reinterpret_cast<uint8_t*>(p->pixels) + size_t(y) * size_t(p->pitch),
                  size_t(p->width) * 2);
    dd_Unlock(p);
    return px;
  }
};

SoldierInstance* Crew(TeamInstance& team, int32_t position) {
  for (SoldierInstance& s : g_units.soldiers[team.side])
    if (s.team == team.index && s.state == position) return &s;
  return nullptr;
}

TEST_P(BattleFrame, RunningBattleMatchesTheReferenceFrame) {
  const auto [w, h, rgb565] = GetParam();
  const Rect world = gfx_ViewSurfaces().world;
  const int32_t cx = (world.left + world.right) / 2, cy = (world.top + world.bottom) / 2;
  // The sample battle has no vehicles: side 0 gets a tank and an anti-tank gun, side 1 a tank and a
  // half-track, crewed by teams that the battle start left off the map.
  AddVehicle(0, 6, 0, 1);
  AddVehicle(0, 5, 3, 13);
  AddVehicle(1, 6, 5, 1);
  AddVehicle(1, 5, 7, 2);
  ASSERT_GT(PlaceSide(0, world.left + 60, world.top + 80), 0);
  ASSERT_GT(PlaceSide(1, cx + 120, world.top + 80), 0);
  int32_t shooters = 0;
  setup->battleStarted = 1;
  view_RefreshMapPictures();
  gfx_FreeSpriteObjectTable(spr_SoldierSpriteTable());
  spr_CreateSoldierSprites();
  spr_FreeVehicleSprites();
  spr_BuildVehicleSprites();
  int32_t vehicles = 0;
  for (int side = 0; side < 2; ++side)
    for (int32_t i = 0; i < spr_VehicleSpriteTable()->count[side]; ++i) vehicles += spr_VehicleSpriteTable()->objects[side][i] != nullptr;
  ASSERT_GT(vehicles, 0);

  // A wreck of the first vehicle type in the middle of the view.
  gfx_AddWreck(0, TileAt(cx, cy + 60), 5, 3);
  gfx_RedrawOverlayItems(true);

  // The first vehicle of side 0 drives forward and turns; its gunner lays the turret and fires.
  const float now = float(sim_TickState().clock);
  for (VehicleInstance& v : g_units.vehicles[0]) {
    AnimationObject* s = spr_GetVehicleSprite(&v);
    TeamInstance* team = s ? &g_units.teams[0][size_t(v.team)] : nullptr;
    if (!team) continue;
    SoldierInstance driver;
    driver.side = 0, driver.team = team->index, driver.state = 1;
    driver.slots[0].code = kActionRotate, driver.slots[0].duration = 4;
    v.mounts[0].wantedDirection = int16_t((v.mounts[0].direction + 24) % 128);
    spr_VehicleFiring(nullptr, &driver, team, now, 0);
    v.driveTile = v.tile, v.driveElement = uint8_t((v.element + 1) % 16);
    driver.slots[0].code = kActionDrive, driver.slots[0].duration = 6;
    spr_VehicleFiring(nullptr, &driver, team, now, 0);
    SoldierInstance gunner = driver;
    gunner.state = 2;
    gunner.slots[0].code = kActionRotate;
    v.mounts[1].wantedDirection = int16_t((v.mounts[1].direction + 120) % 128);
    spr_VehicleFiring(nullptr, &gunner, team, now, 0);
    gunner.weapons[0] = v.mounts[1].weapons[0];
    gunner.slots[1].code = kActionFire, gunner.slots[1].duration = 5;
    gunner.slots[1].targetTile = TileAt(cx + 160, cy - 40);
    gunner.slots[1].targetElement = 5;
    spr_VehicleFiring(nullptr, &gunner, team, now, 1);
    break;
  }
  // Riflemen of both sides fire across the view.
  for (int side = 0; side < 2; ++side) {
    int32_t shots = 0;
    for (SoldierInstance& s : g_units.soldiers[side]) {
      if (s.tile < 0 || s.weapons[0] < 0 || shots >= 4) continue;
      s.fire.slot = 0;
      s.slots[1].code = kActionFire, s.slots[1].duration = 5;
      s.slots[1].targetTile = side == 0 ? TileAt(cx + 160, cy - 40 + shots * 40) : TileAt(world.left + 100, cy - 80 + shots * 40);
      s.slots[1].targetElement = 5;
      spr_OnSoldierActionChanged(s.index, uint8_t(side), now, 1);
      ++shots;
      ++shooters;
    }
  }
  // Shells burst, a house burns, smoke drifts, a vehicle of side 1 is set burning.
  fx_SpawnEffect(kFxBurst + 2, cx - 40, cy + 20, -1, -1, 0);
  fx_SpawnEffect(3, cx + 40, cy - 100, -1, -1, 0);
  g_timedMapEffects[0] = TimedMapEffect{TileAt(cx - 120, cy + 100), 5, 3, 3, 2, 0, 0, 900, 900};
  g_timedMapEffects[1] = TimedMapEffect{TileAt(cx + 20, cy + 120), 5, 3, 3, 1, 0, 1, 900, 900};
  fx_ShowMapEffect(0);
  fx_ShowMapEffect(1);
  for (VehicleInstance& v : g_units.vehicles[1])
    if (spr_GetVehicleSprite(&v)) {
      fx_VehicleStateEffect(&v, 0, 0, 8);
      break;
    }
  fx_StartFlameJet(world.left + 140, cy + 40, 0.3f, 70);

  sim_RestoreRunFlags(RunFlags{0, 1});  // single steps: every frame animates one tick
  for (int frame = 0; frame < 3; ++frame) {
    view_UpdateBattleFrame();
    view_PresentBattleFrame();
  }
  EXPECT_EQ(shooters, 8);
  EXPECT_GT(gfx_LiveTracerCount(), 4);
  EXPECT_GT(fx_LiveEffectCount(), 0);

  const std::vector<uint16_t> frame = Primary();
  const std::string digest = testkit::FrameDigest(frame);
  const std::string key = std::to_string(w) + (rgb565 ? "_rgb565" : "_rgb555");
  const char* bin = std::getenv("QV5_BINARY_DIR");
  const std::string png = std::string(bin ? bin : ".") + "/battle_frame_" + key + ".png";
  if (Reference(key) != digest || std::getenv("QV5_DUMP_FRAMES")) {
    pf::win_Present(frame.data(), w, h, w * 2, rgb565);
    pf::win_DumpPrimary(png);
  }
  EXPECT_EQ(Reference(key), digest) << key << " frame differs from the reference; frame written to " << png;
}

INSTANTIATE_TEST_SUITE_P(Sizes, BattleFrame,
                         ::testing::Values(Param{800, 600, true}, Param{800, 600, false}, Param{1024, 768, true},
                                           Param{1024, 768, false}),
                         [](const auto& info) {
                           return std::to_string(std::get<0>(info.param)) + (std::get<2>(info.param) ? "_rgb565" : "_rgb555");
                         });

}  // namespace
