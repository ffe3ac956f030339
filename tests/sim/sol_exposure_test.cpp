// Soldier exposure: unusable elements, the facing terms, the grade term, concealing ground,
// diagonal smoothing and the arc summary.
#include <gtest/gtest.h>

#include "data/db.h"
#include "map/map.h"
#include "base/com.h"
#include "sim/sol_exposure.h"

namespace {

// A 3 x 3 map of open ground (type 0); type 1 cannot be used prone; type 2 gives cover 200 from
// above and conceals.
class SolExposureTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_mapHeader = MapHeader{};
    g_mapHeader.columns = 3;
    g_mapHeader.rows = 3;
    g_mapHeader.tileCount = 9;
    g_mapHeader.blockCount = 1;
    g_elementTypes.assign(3, ElementType{});
    for (auto& t : g_elementTypes)
      for (auto& m : t.stance_move) m = 1;
    g_elementTypes[1].stance_move[0] = 0;
    g_elementTypes[2].overhead_value = 5;
    g_elementTypes[2].flags2 = kElem2Concealing;
    g_mapHeader.elementTypeCount = 3;
    g_mapTiles.assign(9, MapTile{});
    g_units.teams[0].assign(1, TeamInstance{});
    man = SoldierInstance{};
    man.side = 0;
    man.team = 0;
    man.tile = 4;
    man.element = 5;
    man.condition = kCondGood;
    man.moraleState = kMoraleNormal;
    man.body.experience = 256;  // neither better nor worse
    man.fireStatus = 14;
  }
  void TearDown() override {
    g_units.teams[0].clear();
    g_elementTypes.clear();
  }
  int32_t Protection(int d) const { return man.cover[d]; }
  int32_t Cover(int d) const { return man.protection[d]; }
  SoldierInstance man;
};

TEST_F(SolExposureTest, AnElementUnusableInTheStanceGivesNothing) {
  g_mapTiles[4].element_types[5] = 1;
  for (int d = 0; d < 10; ++d) man.cover[d] = man.protection[d] = 77;
  man.stance = 0;
  sol_UpdateExposure(man);
  for (int d = 0; d < 10; ++d) {
    EXPECT_EQ(Protection(d), 0) << d;
    EXPECT_EQ(Cover(d), 0) << d;
  }
}

TEST_F(SolExposureTest, FacingTermsAndDiagonalSmoothing) {
  // Prone and resting, facing 1: facings 0, 1 and 2 get the resting bonus.
  man.stance = 0;
  man.facing = 1;
  man.slots[0].code = 1;
  sol_UpdateExposure(man);
  const int32_t base = COM_BlendValue(0, 30);  // condition Good
  const int32_t rested = COM_BlendValue(base, 100);
  EXPECT_EQ(Protection(0), rested);
  EXPECT_EQ(Protection(1), rested);
  EXPECT_EQ(Protection(2), rested);
  EXPECT_EQ(Protection(4), base);
  EXPECT_EQ(Protection(3), rested * 4 / 5);  // raised toward facing 2
  EXPECT_EQ(Protection(7), rested * 4 / 5);  // raised toward facing 0
  EXPECT_EQ(Protection(5), base);
  EXPECT_EQ(Protection(8), 0);  // from above and no direction take none of the terms
  EXPECT_EQ(Protection(9), 0);

  // Hiding, heroic, experienced, suppressed.
  man.slots[0].code = 20;
  man.fireStatus = 15;
  man.moraleState = kMoraleHeroic;
  man.body.experience = 356;
  man.condition = kCondSuppressed;
  sol_UpdateExposure(man);
  int32_t v = COM_BlendValue(0, 60);
  v = COM_BlendValue(v, 150);
  v = COM_BlendValue(v, 50);
  v = COM_BlendValue(v, 102);
  EXPECT_EQ(Protection(4), v);
}

TEST_F(SolExposureTest, GradeTermByStanceTowardAFriendlyVehicle) {
  g_mapTiles[4].vehicle_mask = uint16_t(1u << 1);  // the element north of him
  const int32_t base = COM_BlendValue(0, 30);
  const int32_t grade[3] = {600, 400, 200};
  for (uint8_t stance = 0; stance < 3; ++stance) {
    int32_t p = 0, c = 0;
    sol_ElementProtection(man, 4, 5, stance, 0, 0, p, c);
    EXPECT_EQ(p, COM_BlendValue(base, grade[stance])) << int(stance);
    EXPECT_EQ(c, 50);
    sol_ElementProtection(man, 4, 5, stance, 4, 0, p, c);  // away from it: no grade
    EXPECT_EQ(p, base);
    EXPECT_EQ(c, 0);
  }
}

TEST_F(SolExposureTest, ConcealingGroundCostsAndTheArcSummary) {
  g_mapTiles[4].element_types[5] = 2;
  man.stance = 2;
  sol_UpdateExposure(man);
  EXPECT_EQ(Protection(8), COM_BlendValue(200, -50));

  TeamInstance& team = g_units.teams[0][0];
  team.facing = 0;
  team.scanMask = 0;
  for (int d = 0; d < 8; ++d) man.cover[d] = man.protection[d] = 0;
  man.protection[4] = 256;  // cover toward facing 4
  man.cover[4] = 511;
  EXPECT_EQ(sol_ArcProtection(man), 0);  // facings 7, 0, 1 only
  team.scanMask = 0x10;
  EXPECT_EQ(sol_ArcProtection(man), 3024 / 4);
}

}  // namespace

// A crewman's table: his station's armour as cover, 511 in a closed station or the station's exposure
// when it is open, each blended with the vehicle's own values; turret stations use the turret.
TEST_F(SolExposureTest, CrewmenTakeTheirStationsArmourAndExposure) {
  g_units.vehicleTypes.assign(1, VehicleType{});
  VehicleType& type = g_units.vehicleTypes[0];
  type.mounts = 2;
  for (int a = 0; a < 7; ++a) {
    type.mount[0].armour[a][1] = 100 + a;  // hull
    type.mount[1].armour[a][1] = 200 + a;  // turret
    type.mount[0].exposure[a] = 10 + a;
    type.mount[1].exposure[a] = 20 + a;
  }
  g_units.vehicles[0].assign(1, VehicleInstance{});
  VehicleInstance& v = g_units.vehicles[0][0];
  v.body.vehicleType = 0;
  v.team = 0;
  v.crew[1] = 1;  // the driver, in the hull
  v.crew[2] = 2;  // the gunner, in the turret
  v.crewExposed[2] = 1;
  TeamInstance& t = g_units.teams[0][0];
  t.teamClass = 1;
  t.body.vehicle = 0;
  struct Case {
    const char* name;
    int16_t index;
    uint8_t direction;
    int32_t protection, cover;
  };
  // Both mounts face north (direction 0): facing 4 is the rear class 4, 8 from above class 5.
  const Case cases[] = {
      {"closed hull station, front", 1, 0, 511, 100},        {"closed hull station, rear", 1, 4, 511, 104},
      {"open turret station, from above", 2, 8, 25, 205},    {"open turret station, side", 2, 2, 22, 202},
      {"not in the crew: the hull, closed", 3, 0, 511, 100},
  };
  for (const Case& c : cases) {
    man.index = c.index;
    int32_t protection = -1, cover = -1;
    sol_CrewProtection(man, c.direction, protection, cover);
    EXPECT_EQ(protection, c.protection) << c.name;
    EXPECT_EQ(cover, c.cover) << c.name;
  }
  // The vehicle's own values blend in, and the table is rebuilt from them.
  v.cover[0] = 256;
  man.index = 2;
  sol_UpdateExposure(man);
  EXPECT_EQ(Protection(0), COM_BlendValue(20, 256));
  EXPECT_EQ(Cover(4), 204);
  g_units.vehicles[0].clear();
  g_units.vehicleTypes.clear();
}
