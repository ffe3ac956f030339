// A small battle for the fire tests: an empty 9 x 9 map, two soldiers and teams per side, weapon
// types 0 (hand-to-hand), 1 (rifle), 2 (mortar, indirect HE only) and a pool entry per type.
#pragma once
#include <gtest/gtest.h>

#include <vector>

#include "data/db.h"
#include "shell/res.h"
#include "shell/rnd.h"
#include "tests/shell/res_fixture.h"
#include "tests/sim/team_fixture.h"

// The next n draws of the deterministic generator, leaving it where it was.
inline std::vector<int32_t> PeekDraws(int n) {
  const int32_t seed = rnd_GetSeed();
  std::vector<int32_t> d;
  for (int i = 0; i < n; ++i) d.push_back(rnd_Next());
  rnd_SetSeed(seed);
  return d;
}

class FireFixture : public TeamFixture {
 protected:
  void SetUp() override {
    // Shots at armour and hits by snipers post messages from the installation's texts.
    if (!res_Library()) {
      setenv("QV5_RESOURCE_FILE", testres::InstalledResourceFile().c_str(), 1);
      res_OpenLibrary();
    }
    Build(9, 9, 4, 2);
    g_units.weaponTypes.assign(3, WeaponType{});
    WeaponType& fist = g_units.weaponTypes[0];
    fist.weaponClass = 0;
    SetBands(fist, 0, {4, 8, 12, 16}, {300, 250, 200, 150});
    WeaponType& rifle = g_units.weaponTypes[1];
    rifle.weaponClass = 1;
    rifle.roundsPerBurst = 1;
    rifle.clipSize = 5;
    SetBands(rifle, 0, {100, 200, 300, 400}, {300, 250, 200, 150});
    for (auto& e : rifle.tileEffect) e = -1;
    WeaponType& mortar = g_units.weaponTypes[2];
    mortar.weaponClass = 8;
    SetBands(mortar, 1, {100, 200, 300, 400}, {200, 200, 200, 200});
    mortar.blastClass[1] = 1;  // indirect fire
    g_units.weapons.assign(3, WeaponInstance{});
    for (int16_t i = 0; i < 3; ++i) {
      g_units.weapons[size_t(i)].index = i;
      g_units.weapons[size_t(i)].weaponType = i;
    }
    for (uint8_t side = 0; side < 2; ++side)
      for (auto& s : g_units.soldiers[side]) {
        s.body.experience = 256;
        s.condition = kCondGood;
        s.moraleState = kMoraleNormal;
        s.weapons[4] = 0;
      }
    MakeTeam(0, {0, 1}, 5, 0);
    MakeTeam(0, {0, 1}, 5, 1);
    T(0, 0).cohesion = T(0, 1).cohesion = 256;
    T(0, 0).membersPresent = T(0, 1).membersPresent = 2;
    rnd_SetSeed(12345);
  }
  void TearDown() override {
    g_units.weapons.clear();
    g_units.weaponTypes.clear();
    g_units.vehicleTypes.clear();
    for (auto& v : g_units.vehicles) v.clear();
    g_mapTiles.clear();
    TeamFixture::TearDown();
  }
  static void SetBands(WeaponType& w, int kind, std::initializer_list<int16_t> limits,
                       std::initializer_list<int32_t> values) {
    int b = 0;
    for (int16_t l : limits) w.bandLimit[b++][kind] = l;
    b = 0;
    for (int32_t v : values) w.bandValue[b++][kind] = v;
  }
  // Vehicle 0 of the side, of type 0, at tile 40 element 5, the vehicle of team 1: a tank team
  // without crew.
  VehicleInstance& AddTank(uint8_t side) {
    if (g_units.vehicleTypes.empty()) g_units.vehicleTypes.assign(1, VehicleType{});
    g_units.vehicles[side].assign(1, VehicleInstance{});
    VehicleInstance& v = g_units.vehicles[side][0];
    v.side = side;
    v.body.vehicleType = 0;
    v.team = 1;
    v.tile = 40;
    v.element = 5;
    MakeTeam(1, {}, 1, side);
    T(1, side).body.vehicle = 0;
    return v;
  }
  // Soldier i of the side holds pool entry `entry` in slot 0 and plans to fire it with the kind.
  FirePlan& Arm(int16_t i, int16_t entry, uint8_t kind, uint8_t side = 0) {
    SoldierInstance& s = S(i, side);
    s.weapons[0] = entry;
    s.fire = FirePlan{};
    s.fire.slot = 0;
    s.fire.ammoKind = kind;
    return s.fire;
  }
};
