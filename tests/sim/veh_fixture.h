// A small battle for the vehicle tests: an open map of one element type, a few element types to
// paint, vehicle types, and vehicle or gun teams with their crews.
#pragma once
#include <gtest/gtest.h>

#include <vector>

#include "data/db.h"
#include "map/map.h"
#include "shell/rnd.h"
#include "sim/sim_effect.h"
#include "sim/team_state.h"
#include "sim/veh.h"
#include "tests/map/map_fixture.h"
#include "tests/shell/res_fixture.h"
#include "tests/sim/team_fixture.h"

class VehicleFixture : public TeamFixture {
 protected:
  // Element ids: the map tests' small table and four more.
  enum : int16_t {
    kOpen = maptest::kOpen,
    kNoGround = maptest::kNoVehicle,
    kWall = maptest::kWall,
    kRoad = maptest::kRoad,
    kLowered = 8,
    kRoof = 9,
    kBonus = 10,
    kMarsh = 11,
  };

  void SetUp() override {
    if (!res_Library()) {
      setenv("QV5_RESOURCE_FILE", testres::InstalledResourceFile().c_str(), 1);
      res_OpenLibrary();
    }
    Build(12, 12);
  }
  void TearDown() override {
    for (auto& v : g_units.vehicles) v.clear();
    g_units.vehicleTypes.clear();
    g_units.weaponTypes.clear();
    g_units.weapons.clear();
    g_mapTiles.clear();
    sim_ResetEffectPools();
    TeamFixture::TearDown();
  }

  void Build(int16_t columns, int16_t rows) {
    std::vector<ElementType> t = maptest::SmallTable();
    const ElementType open = t[kOpen];
    t.resize(12, open);
    for (int i = 0; i < 5; ++i) t[kRoad].vehicle_move[i] = 0;  // usable only where the road counts
    t[kLowered].flags = kElemNoOverrun;
    t[kRoof].overhead_value = 3;
    t[kBonus].flags2 = kElem2Concealing;
    t[kMarsh].flags2 = kElem2MissBuilding;
    for (int i = 0; i < 5; ++i) t[kMarsh].vehicle_move[i] = 0;
    g_elementTypes = t;
    TeamFixture::Build(columns, rows, 12, 4);
    g_mapHeader.elementTypeCount = int16_t(t.size());
    map_InitOffsetTables();
    map_InitAngleTables();
    sim_ResetEffectPools();
    for (uint8_t side = 0; side < 2; ++side) {
      g_units.teamTypes[side].assign(2, TeamType{});
      g_units.vehicles[side].assign(3, VehicleInstance{});
      for (uint8_t i = 0; i < 3; ++i) {
        g_units.vehicles[side][i].index = i;
        g_units.vehicles[side][i].side = side;
      }
    }
    // Type 0: a turreted tank of length 2; type 1: a gun (one mount, cannot move); type 2: a
    // turretless vehicle of length 1.
    g_units.vehicleTypes.assign(3, VehicleType{});
    VehicleType& tank = g_units.vehicleTypes[0];
    tank.mounts = 2;
    tank.mobility = 5;
    tank.topSpeed = 100;
    tank.footprint = 2;
    VehicleType& gun = g_units.vehicleTypes[1];
    gun.mounts = 1;
    gun.mobility = 0;
    gun.footprint = 1;
    VehicleType& car = g_units.vehicleTypes[2];
    car.mounts = 1;
    car.mobility = 5;
    car.topSpeed = 80;
    car.footprint = 1;
    g_units.weaponTypes.assign(2, WeaponType{});
    g_units.weaponTypes[1].weaponClass = kWeapGun;
    g_units.weapons.assign(8, WeaponInstance{});
    for (int16_t i = 0; i < 8; ++i) g_units.weapons[size_t(i)].index = i;
  }

  int16_t TileAt(int x, int y) const { return int16_t((y / 4) * columns_ + x / 4); }
  static uint8_t ElementAt(int x, int y) { return uint8_t((y % 4) * 4 + x % 4); }
  void Paint(int x, int y, int16_t type) { g_mapTiles[size_t(TileAt(x, y))].element_types[ElementAt(x, y)] = type; }
  VehicleInstance& V(uint8_t i, uint8_t side = 0) { return g_units.vehicles[side][i]; }

  // Team i with vehicle i of the given type at element coordinates (x, y), hull toward facing; its
  // members are soldiers 4i, 4i + 1, ... sitting in the stations given, in that order.
  VehicleInstance& MakeVehicleTeam(int16_t i, uint8_t type, int32_t teamClass, int x, int y, int facing,
                                   std::initializer_list<int> stations, uint8_t side = 0) {
    TeamInstance& t = T(i, side);
    t.teamClass = teamClass;
    t.status = 0;
    t.body.teamType = 0;
    t.body.vehicle = uint8_t(i);
    t.tile = TileAt(x, y);
    t.element = ElementAt(x, y);
    t.facing = uint8_t(facing);
    VehicleInstance& v = V(uint8_t(i), side);
    v.team = i;
    v.body.vehicleType = type;
    v.tile = t.tile;
    v.element = t.element;
    v.sub[0] = v.sub[1] = 5;  // the element's centre
    v.driveTile = v.tile;
    v.driveElement = v.element;
    v.driveSub[0] = v.driveSub[1] = 5;
    v.destTile = v.tile;
    v.destElement = v.element;
    v.mounts[0].direction = v.mounts[0].wantedDirection = int16_t(facing * 16);
    v.mounts[1].direction = v.mounts[1].wantedDirection = int16_t(facing * 16);
    int slot = 0;
    for (int st : stations) {
      const int16_t m = int16_t(i * 4 + slot);
      t.body.members[slot++] = m;
      S(m, side).team = i;
      S(m, side).tile = v.tile;
      S(m, side).element = v.element;
      v.crew[st] = m;
    }
    map_SetOccupant(v.tile, int8_t(v.element), 3, side);
    return v;
  }

  // A weapon entry on the vehicle's mount and gun.
  int16_t Arm(VehicleInstance& v, int mount, int gun, int16_t entry) {
    WeaponInstance& w = g_units.weapons[size_t(entry)];
    w.weaponType = 1;
    w.vehicle = v.index;
    w.mount = uint8_t(mount);
    w.gun = uint8_t(gun);
    w.flags = 0;
    v.mounts[mount].weapons[gun] = entry;
    return entry;
  }
};
