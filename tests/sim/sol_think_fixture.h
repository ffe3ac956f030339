// A small battle for the soldier decision tests: open ground of one element type, two weapon
// types (a rifle and a machine gun) and a shared pool, soldiers and teams on both sides, the
// awareness tables and a pinned generator.
#pragma once
#include <gtest/gtest.h>

#include "data/db.h"
#include "map/map.h"
#include "shell/rnd.h"
#include "sim/com_contest.h"
#include "sim/sim_tick.h"
#include "sim/sol_think.h"
#include "tests/sim/team_fixture.h"

class SolThinkFixture : public TeamFixture {
 protected:
  static constexpr int32_t kRifle = 2;    // weapon type of the personal rifles
  static constexpr int32_t kGunType = 3;  // a second weapon type (machine gun)
  static constexpr int16_t kClosed = 2;   // element type nobody can enter

  void SetUp() override {
    Build(12, 12, 10, 4);
    for (MapTile& t : g_mapTiles) {  // open ground costs the same for everybody
      t.foot_move = 10;
      for (int32_t& m : t.move_value) m = 10;
    }
    ElementType open;
    open.stance_move[0] = open.stance_move[1] = open.stance_move[2] = 10;
    g_elementTypes.assign(3, open);
    g_elementTypes[1].flags = 0x04;  // a solid obstacle
    g_elementTypes[1].height = 3;
    g_elementTypes[kClosed].stance_move[0] = g_elementTypes[kClosed].stance_move[1] =
        g_elementTypes[kClosed].stance_move[2] = 0;
    g_mapHeader.elementTypeCount = 3;
    g_units.soldierTypes.assign(1, SoldierType{});
    g_units.soldierTypes[0].rounds[0][0] = 6;
    g_units.weaponTypes.assign(4, WeaponType{});
    for (WeaponType& w : g_units.weaponTypes) {
      w.clipSize = 5;
      w.roundsPerBurst = 1;
      w.time[0] = 10;  // load
      w.time[1] = 30;  // reload
      w.time[2] = 4;   // fire
      for (int b = 0; b < 4; ++b) {
        w.bandLimit[b][0] = int16_t(50 * (b + 1));
        w.bandValue[b][0] = 100;
      }
    }
    g_units.weaponTypes[kGunType].weaponClass = 7;
    g_units.weapons.assign(12, WeaponInstance{});
    for (int i = 0; i < 12; ++i) {
      g_units.weapons[size_t(i)].index = int16_t(i);
      g_units.weapons[size_t(i)].weaponType = i < 2 ? i : kRifle;
      g_units.weapons[size_t(i)].flags = kWpnSetUp;
    }
    for (int32_t& c : ActionFatigueTable) c = 1;
    ActionFatigueTable[kActionRun] = 16;
    sim_TickState() = BattleTickState{};
    sim_TickState().clock = 1000;
    ASSERT_EQ(sim_AllocTeamAwareness(), 1);
    rnd_SetSeed(12345);
  }
  void TearDown() override {
    sim_FreeTeamAwareness();
    g_units.weapons.clear();
    g_units.weaponTypes.clear();
    g_units.soldierTypes.clear();
    g_elementTypes.clear();
    g_mapTiles.clear();
    TeamFixture::TearDown();
  }
  // Gives a soldier pool weapon w in a slot, carried by him.
  void Arm(int16_t soldier, int slot, int16_t weapon, uint8_t side = 0) {
    S(soldier, side).weapons[slot] = weapon;
    g_units.weapons[size_t(weapon)].owner = soldier;
  }
  // Every element of the map becomes closed to soldiers.
  void CloseMap() {
    for (MapTile& t : g_mapTiles)
      for (int16_t& e : t.element_types) e = kClosed;
  }
  // The draws the generator will give next, without consuming them.
  std::vector<int32_t> NextDraws(int n) {
    const int32_t seed = rnd_GetSeed();
    std::vector<int32_t> draws;
    for (int i = 0; i < n; ++i) draws.push_back(rnd_Next());
    rnd_SetSeed(seed);
    return draws;
  }
  // Makes team a of side 0 aware of team b of side 1 as its nearest enemy at distance d.
  void Contact(int16_t a, int16_t b, int16_t d, uint8_t facing = 2) {
    TeamAwareness* entry = sim_TeamAwareness(0, a);
    ASSERT_NE(entry, nullptr);
    entry->nearestEnemy = b;
    TeamAwarenessEnemy* e = sim_AwarenessOf(0, a, b);
    ASSERT_NE(e, nullptr);
    e->distance = d;
    e->facing = facing;
    e->seen = 1;
  }
};
