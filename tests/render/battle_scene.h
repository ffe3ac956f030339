// A battle scene for the frame test and the frame benchmark: the sample village battle set up from
// the installation at a display size, its teams placed in the view with two vehicles a side, and a
// moment of fighting staged on it (a tank driving and turning, shots of the tank and of riflemen,
// bursts, smoke, a fire, a burning vehicle, a flame jet and a wreck). Free of the test framework.
#pragma once
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "data/db.h"
#include "data/op.h"
#include "data/game.h"
#include "data/instance_types.h"
#include "data/setup.h"
#include "map/map.h"
#include "map/map_types.h"
#include "platform/display/display.h"
#include "platform/registry/registry.h"
#include "Tools/pic.h"
#include "render/fx_effect.h"
#include "render/gfx_anim.h"
#include "render/gfx_surface.h"
#include "render/gfx_overlay.h"
#include "render/spr_pick.h"
#include "render/render.h"
#include "render/view_display.h"
#include "render/view_overview.h"
#include "render/view_zoom.h"
#include "render/spr_soldier.h"
#include "render/spr_vehicle.h"
#include "render/view_frame.h"
#include "render/view_pic.h"
#include "shell/app.h"
#include "shell/colour.h"
#include "shell/dd.h"
#include "shell/pref.h"
#include "shell/reg.h"
#include "shell/rnd.h"
#include "sim/sim.h"
#include "sim/sim_effect.h"
#include "sim/sim_tick.h"
#include "sim/sol_think.h"
#include "sim/team_state.h"
#include "tests/session/full_rosters.h"
#include "tests/sim/sample_battle.h"

namespace battlescene {

inline int16_t TileAt(int32_t x, int32_t y) { return int16_t((y / 40) * g_mapHeader.columns + x / 40); }

// The display in the pixel format, the preferences in a fresh store asking for the size, the
// sample battle set up on the battle screen. "" when all went well, else what failed.
// The scene's own preference store, one a process.
inline std::filesystem::path StorePath() {
  return std::filesystem::temp_directory_path() / ("qv5_battle_scene_" + std::to_string(::getpid()) + ".txt");
}

// largest: the largest battle the sample data fields instead (both sides' full rosters on the
// 98 x 98 map).
inline std::string Open(int32_t width, int32_t height, bool rgb565, bool largest = false) {
  if (!sample::EnterGameFolder()) return "the installation cannot be entered";
  dd_Shutdown();
  pf::dsp_Register();
  pf::dsp_SetModes({{800, 600, 16, 60}, {1024, 768, 16, 60}});
  pf::dsp_SetFormat565(rgb565);
  if (!dd_Init()) return "no display";
  qd_LoadPalette();  // as the start-up does after the display: the palette's colours in its format
  // The battle's set-up draws its soldiers and the marks of earlier fighting from the two
  // generators: both seeded first, so the scene is the same whatever ran before it.
  rnd_SetSeed(4242);
  rnd_SeedRuntime(4242);
  GameRecord* record = nullptr;
  if (!sample::LoadSampleBattle(record)) return "the sample battle does not load";
  if (largest) {
    FillRosters(*record);
    for (int i = 0; i < kMapSlots; ++i) record->op.mapState[i] = 255;
    record->op.mapState[2] = 2;
  }
  // The picture library, as the start-up opens it: the battle's marker pictures come from it.
  if (!res_OpenPictureFile(file_GameFolder(kFolderGraphics), kPictureLibraryName)) return "no picture library";
  const std::filesystem::path store = StorePath();
  std::filesystem::remove(store);
  setenv("QV5_REGISTRY", store.c_str(), 1);
  if (!pf::regkey_CreateStore(store.string(), kRegistryKeyPath)) return "no preference store";
  reg_Open();
  pref_Load();
  pref_SetTextNumber(kPrefScreenX, width);
  pref_SetTextNumber(kPrefScreenY, height);
  if (!dd_UseBattleMode()) return "the battle display mode is refused";
  if (dd_PrimarySurface()->width != width)
    return "the battle display is " + std::to_string(dd_PrimarySurface()->width) + " wide";
  sim_SetUpBattle();
  return sim_IsBattleActive() ? "" : "the battle is not active";
}

inline void Close() {
  sim_PauseSimulation();
  // Left as the battle's end leaves it (panels, log, sprites, view and roofs freed), without the
  // next screen, so that a scene opened after it starts as the first did.
  sim_AbortBattle();
  app_SetExitRequest(true);
  sim_EndBattle();
  app_SetExitRequest(false);
  sim_SetLeaveBattleRequest(false);
  for (auto& e : g_timedMapEffects) e = TimedMapEffect{};
  map_FreeBlockInfo();
  map_FreeMap();
  pref_FreeTexts();
  reg_Close();
  std::error_code ignored;
  std::filesystem::remove(StorePath(), ignored);
}

// A vehicle of the type for the side's team, with the weapons of its type.
inline void AddVehicle(int side, int32_t team, int32_t type, int32_t teamClass) {
  auto& list = g_units.vehicles[side];
  VehicleInstance v;
  v.index = uint8_t(list.size());
  v.side = uint8_t(side);
  v.body.vehicleType = uint8_t(type);
  v.team = int16_t(team);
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

// Places six teams of the side (the vehicle teams first) in two columns from the point: a vehicle
// on its tile facing the enemy, the soldiers in a loose group on the elements of the tile (the
// crew beside it). Returns the teams placed.
inline int32_t PlaceSide(int side, int32_t x, int32_t y) {
  int32_t placed = 0;
  for (int32_t t : {6, 5, 0, 1, 2, 3}) {
    if (t >= g_units.teamCount[side]) continue;
    TeamInstance& team = g_units.teams[side][size_t(t)];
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

struct Staged {
  int32_t teamsPlaced = 0;
  int32_t vehicleSprites = 0;
  int32_t shooters = 0;
};

// The sample battle has no vehicles: side 0 gets a tank and an anti-tank gun, side 1 a tank and a
// half-track, crewed by teams that the battle start left off the map. Then the fighting begins.
inline Staged Stage() {
  Staged out;
  const Rect world = gfx_ViewSurfaces().world;
  const int32_t cx = (world.left + world.right) / 2, cy = (world.top + world.bottom) / 2;
  AddVehicle(0, 6, 0, 1);
  AddVehicle(0, 5, 3, 13);
  AddVehicle(1, 6, 5, 1);
  AddVehicle(1, 5, 7, 2);
  out.teamsPlaced = PlaceSide(0, world.left + 60, world.top + 80) + PlaceSide(1, cx + 120, world.top + 80);
  // The enemy has been spotted.
  for (TeamInstance& t : g_units.teams[1]) t.visibility = 3;
  for (SoldierInstance& s : g_units.soldiers[1]) s.visibility = 1;
  if (GameSetup* setup = game_Setup()) setup->battleStarted = 1;
  view_RefreshMapPictures();
  gfx_FreeSpriteObjectTable(spr_SoldierSpriteTable());
  spr_CreateSoldierSprites();
  spr_FreeVehicleSprites();
  spr_BuildVehicleSprites();
  for (int side = 0; side < 2; ++side)
    for (int32_t i = 0; i < spr_VehicleSpriteTable()->count[side]; ++i)
      out.vehicleSprites += spr_VehicleSpriteTable()->objects[side][i] != nullptr;

  // A wreck of the first vehicle type in the middle of the view.
  gfx_AddWreck(0, TileAt(cx, cy + 60), 5, 3);
  if (const Wreck* w = spr_Wrecks()) {
    gfx_AddOverlayItem(w->slot, w->frame, kDepthWreckFrame, w->x, w->y);
    gfx_AddOverlayQuad(w->quad, kDepthWreckQuad, w->x, w->y);
  }
  gfx_RedrawOverlayItems(true);

  // The first vehicle of side 0 turns and drives forward; its gunner lays the turret and fires.
  const float now = float(sim_TickState().clock);
  for (VehicleInstance& v : g_units.vehicles[0]) {
    if (!spr_GetVehicleSprite(&v)) continue;
    TeamInstance* team = &g_units.teams[0][size_t(v.team)];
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
      s.slots[1].targetTile =
          side == 0 ? TileAt(cx + 160, cy - 40 + shots * 40) : TileAt(world.left + 100, cy - 80 + shots * 40);
      s.slots[1].targetElement = 5;
      spr_OnSoldierActionChanged(s.index, uint8_t(side), now, 1);
      ++shots;
      ++out.shooters;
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
  return out;
}

// The primary surface's pixels, row by row.
inline std::vector<uint16_t> Primary() {
  Surface* p = dd_PrimarySurface();
  std::vector<uint16_t> px(size_t(p->width) * size_t(p->height));
  if (!dd_Lock(p)) return px;
  for (int32_t y = 0; y < p->height; ++y)
    std::memcpy(&px[size_t(y) * size_t(p->width)], reinterpret_cast<uint8_t*>(p->pixels) + size_t(y) * size_t(p->pitch),
                size_t(p->width) * 2);
  dd_Unlock(p);
  return px;
}

}  // namespace battlescene
