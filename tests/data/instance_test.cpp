// Battle instances built from two rosters of the kit's unit tables, and their return to the rosters.
#include <gtest/gtest.h>

#include "sim/sim_tick.h"

#include <algorithm>

#include <memory>
#include <utility>

#include "data/db.h"
#include "data/game.h"
#include "data/instance.h"
#include "data/roster.h"
#include "shell/rnd.h"

namespace {

constexpr int16_t kRifleSquad = 0, kMgTeam = 1, kAtGun = 4, kMediumTank = 5;

class InstanceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(db_LoadGameData(), 1);
    // A battle start of another test may have left its deployment running.
    sim_SetDeployment(false);
    rnd_SetSeed(1);  // the generator as the program starts it: the rosters draw from it
    rec = std::make_unique<GameRecord>();
    game_InitRecord(*rec);
    for (uint8_t side = 0; side < 2; ++side) {
      auto g = std::make_unique<BattleGroup>();
      g->side = side;
      g->index = side;
      g->supplyLevel = 3;
      bg_ResetRoster(side, g->roster);
      rec->groups.push_back(std::move(g));
      rec->selectedGroup[side] = side;
    }
    for (int16_t t : {kRifleSquad, kMgTeam, kAtGun, kMediumTank}) ASSERT_GE(bg_AddTeam(t, 0, Roster0(), 0), 0);
    for (int16_t t : {kRifleSquad, kMediumTank}) ASSERT_GE(bg_AddTeam(t, 1, Roster1(), 0), 0);
  }
  void TearDown() override { db_FreeUnitTables(); }
  Roster& Roster0() { return rec->groups[0]->roster; }
  Roster& Roster1() { return rec->groups[1]->roster; }
  std::unique_ptr<GameRecord> rec;
};

TEST_F(InstanceTest, BuildsEveryUnitOfBothRosters) {
  rec->battle.air_arrival_tick[0] = 4000;  // side 0 has air support
  ASSERT_EQ(db_InstantiateBattle(*rec), 1);
  EXPECT_EQ(g_units.soldiers[0].size(), size_t(Roster0().soldierCount));
  EXPECT_EQ(g_units.vehicles[0].size(), size_t(Roster0().vehicleCount + 1));
  EXPECT_EQ(g_units.vehicles[1].size(), size_t(Roster1().vehicleCount));
  EXPECT_EQ(g_units.teamCount[0], Roster0().teamCount);
  EXPECT_EQ(g_units.teams[0].size(), g_units.soldiers[0].size() + g_units.vehicles[0].size());
  // The pool holds every weapon of the battle, the four shared entries first.
  EXPECT_EQ(g_units.weapons.size(), size_t(db_WeaponPoolSize(Roster0(), true, Roster1(), false)));
  const int32_t fixed[4] = {0, 1, 2, 126};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(g_units.weapons[i].weaponType, fixed[i]);
    EXPECT_EQ(g_units.weapons[i].owner, -1);
  }
  // The support aircraft: the last vehicle, a kind-6 type of side 0, armed, without stock.
  const VehicleInstance& plane = g_units.vehicles[0].back();
  EXPECT_EQ(rec->battle.aircraft[0], plane.index);
  ASSERT_NE(g_units.Vehicle(plane.body.vehicleType), nullptr);
  EXPECT_EQ(g_units.Vehicle(plane.body.vehicleType)->kind, kVehicleKindAircraft);
  EXPECT_GE(plane.mounts[0].weapons[0], 4);
  EXPECT_EQ(plane.mounts[0].stock[0][0], 0);
  EXPECT_EQ(g_units.weapons[size_t(plane.mounts[0].weapons[0])].vehicle, plane.index);
  // Every soldier is in its team with its crew role as state, and no soldier or vehicle was left out.
  for (const SoldierInstance& s : g_units.soldiers[0]) {
    ASSERT_NE(s.team, -1) << s.index;
    EXPECT_EQ(g_units.teams[0][size_t(s.team)].body.members[s.memberSlot], s.index);
    EXPECT_EQ(s.state, s.body.crewRole);
    EXPECT_EQ(s.weapons[3], 1);
    EXPECT_EQ(s.weapons[4], 0);
  }
  for (const VehicleInstance& v : g_units.vehicles[1]) EXPECT_NE(v.body.vehicleType, 255);
}

TEST_F(InstanceTest, FullSupplyKeepsEveryUnitAndLoadsOneClip) {
  ASSERT_EQ(db_InstantiateBattle(*rec), 1);
  const TeamBody& squad = Roster0().teams[0].body;
  ASSERT_EQ(squad.teamType, kRifleSquad);
  const SoldierInstance& rifleman = g_units.soldiers[0][size_t(squad.members[7])];
  const SoldierType& type = g_units.soldierTypes[rifleman.body.soldierType];
  EXPECT_EQ(rifleman.stock[0][kAmmoAP], type.rounds[0][kAmmoAP] - 1);  // one unit went into the clip
  EXPECT_EQ(rifleman.stock[3][kAmmoHE], type.rounds[3][kAmmoHE]);
  EXPECT_EQ(rifleman.fire.slot, 0);
  EXPECT_EQ(rifleman.fire.ammoKind, kAmmoAP);
  const WeaponInstance& rifle = g_units.weapons[size_t(rifleman.weapons[0])];
  EXPECT_EQ(rifle.weaponType, type.weapon[0]);
  EXPECT_EQ(rifle.owner, rifleman.index);
  EXPECT_EQ(rifle.ammoLoaded, kAmmoAP);
  EXPECT_EQ(rifle.ammoInClip, g_units.weaponTypes[size_t(type.weapon[0])].clipSize - 1);
  EXPECT_TRUE(rifle.flags & kWpnLoaded);
  EXPECT_TRUE(rifle.flags & kWpnSetUp);
}

TEST(KeepStock, ThresholdDecidesWhatIsKept) {
  for (int i = 0; i < 50; ++i) EXPECT_EQ(db_KeepStock(1, 0), 1);  // a single unit is always kept
  EXPECT_EQ(db_KeepStock(40, 128), 40);
  EXPECT_EQ(db_KeepStock(0, 128), 0);
  int kept = db_KeepStock(400, 39);
  EXPECT_GT(kept, 60);
  EXPECT_LT(kept, 200);
}

TEST_F(InstanceTest, LooseItemsOnlyLeaveNoWeaponInUse) {
  SoldierType saved = g_units.soldierTypes[0];
  for (int s = 0; s < 3; ++s)
    for (auto& r : g_units.soldierTypes[0].rounds[s]) r = 0;
  ASSERT_EQ(db_InstantiateBattle(*rec), 1);
  g_units.soldierTypes[0] = saved;
  const SoldierInstance& rifleman = g_units.soldiers[0][size_t(Roster0().teams[0].body.members[7])];
  ASSERT_EQ(rifleman.body.soldierType, 0);
  EXPECT_EQ(rifleman.fire.slot, 255);
  EXPECT_GT(rifleman.stock[3][kAmmoHE], 0);
}

TEST_F(InstanceTest, InconsistentRosterRowsAreLeftOut) {
  // A member in a slot the team type does not use, and a second team naming the first team's vehicle.
  TeamBody& squad = Roster0().teams[0].body;
  const int16_t extra = int16_t(bg_NewSoldier(Roster0(), 0, 2, 0, 2, 2, 0));
  ASSERT_GE(extra, 0);
  squad.members[9] = extra;
  int16_t tankRow = -1, gunRow = -1;
  for (int i = 0; i < Roster0().teamCount; ++i) {
    if (Roster0().teams[i].body.teamType == kMediumTank) tankRow = int16_t(i);
    if (Roster0().teams[i].body.teamType == kAtGun) gunRow = int16_t(i);
  }
  ASSERT_LT(gunRow, tankRow);
  Roster0().teams[tankRow].body.vehicle = Roster0().teams[gunRow].body.vehicle;
  ASSERT_EQ(db_InstantiateBattle(*rec), 1);
  const SoldierInstance& s = g_units.soldiers[0][size_t(extra)];
  EXPECT_EQ(s.body.soldierType, 255);
  EXPECT_EQ(s.team, -1);
  EXPECT_EQ(g_units.teams[0][size_t(tankRow)].body.teamType, -1);
  EXPECT_NE(g_units.teams[0][size_t(gunRow)].body.teamType, -1);
  // The tank's own vehicle now belongs to no team and is left out; its crew is reset too.
  for (const SoldierInstance& c : g_units.soldiers[0])
    if (c.body.soldierType != 255 && c.state >= 0) {
      EXPECT_NE(c.team, -1);
    }
}

TEST_F(InstanceTest, SurvivorsGoBackToTheirRosters) {
  ASSERT_EQ(db_InstantiateBattle(*rec), 1);
  const int16_t dead = Roster0().teams[0].body.members[7];
  const int16_t heldPrisoner = Roster0().teams[0].body.members[6];
  const int16_t freed = Roster0().teams[0].body.members[5];
  g_units.soldiers[0][size_t(dead)].health = kDead;
  g_units.soldiers[0][size_t(heldPrisoner)].state = kSoldierCaptive;
  g_units.soldiers[0][size_t(heldPrisoner)].targetTeam = 3;
  g_units.soldiers[0][size_t(freed)].state = kSoldierCaptive;
  g_units.soldiers[0][size_t(freed)].targetTeam = -1;
  // Side 1's tank was taken by the enemy.
  g_units.vehicles[1][0].bogState = 4;
  g_units.vehicles[0][0].condition = kVehImmobilized;  // side 0's first vehicle: immobilised but kept
  ASSERT_EQ(db_ReturnBattleToRosters(*rec), 1);
  EXPECT_EQ(Roster0().soldiers[dead].body.soldierType, 255);
  EXPECT_EQ(Roster0().soldiers[heldPrisoner].body.soldierType, 255);
  EXPECT_NE(Roster0().soldiers[freed].body.soldierType, 255);
  EXPECT_EQ(g_units.soldiers[0][size_t(freed)].state, 0);
  EXPECT_EQ(Roster1().vehicleCount, 0);
  EXPECT_EQ(Roster0().vehicles[0].body.immobilised, 1);
  EXPECT_LE(Roster0().teamCount, kRosterTeams);
  // The squad lost the dead man and the one still held; the freed captive stays.
  int squad = -1;
  for (int i = 0; i < Roster0().teamCount; ++i)
    if (Roster0().teams[i].body.teamType == kRifleSquad) squad = i;
  ASSERT_GE(squad, 0);
  int present = 0;
  for (int16_t m : Roster0().teams[squad].body.members) present += m != -1;
  EXPECT_EQ(present, 6);
}

TEST_F(InstanceTest, QuietBattleGivesTheRostersBackUnchanged) {
  // The return ends with the teams sorted; so are the rosters compared with.
  Roster before0 = Roster0(), before1 = Roster1();
  bg_SortTeamSlots(before0);
  bg_SortTeamSlots(before1);
  ASSERT_EQ(db_InstantiateBattle(*rec), 1);
  ASSERT_EQ(db_ReturnBattleToRosters(*rec), 1);
  for (const auto& [now, was] :
       {std::pair<const Roster*, const Roster*>{&Roster0(), &before0}, {&Roster1(), &before1}}) {
    EXPECT_EQ(now->soldierCount, was->soldierCount);
    EXPECT_EQ(now->vehicleCount, was->vehicleCount);
    EXPECT_EQ(now->teamCount, was->teamCount);
    // The battle start seats every crew afresh (the best crewman takes the team weapon): soldier type,
    // member slot, crew role and crew post may move between the members; everything else is kept.
    for (int i = 0; i < kRosterSoldiers; ++i) {
      SoldierBody a = now->soldiers[i].body, b = was->soldiers[i].body;
      EXPECT_EQ(a.soldierType == 255, b.soldierType == 255) << i;
      for (SoldierBody* x : {&a, &b}) {
        x->soldierType = x->soldierType == 255 ? 255 : 0;
        x->memberSlot = 0;
        x->crewRole = x->crewPosition = 0;
      }
      EXPECT_TRUE(a == b) << i;
    }
    for (int i = 0; i < kRosterVehicles; ++i) EXPECT_TRUE(now->vehicles[i].body == was->vehicles[i].body) << i;
    for (int i = 0; i < kRosterTeams; ++i) {
      TeamBody a = now->teams[i].body, b = was->teams[i].body;
      a.value = b.value = 0;  // the battle rates the team afresh
      // The same members, perhaps in other seats.
      std::sort(std::begin(a.members), std::end(a.members));
      std::sort(std::begin(b.members), std::end(b.members));
      EXPECT_TRUE(a == b) << i;
    }
  }
}

TEST_F(InstanceTest, SurrenderTakesTheSidePrisoner) {
  ASSERT_EQ(db_InstantiateBattle(*rec), 1);
  const int32_t men = int32_t(g_units.soldiers[1].size());

  EXPECT_EQ(sim_CaptureSide(*rec, 1, false), men);
  EXPECT_EQ(rec->resultCode, 0);
  EXPECT_EQ(sim_CaptureSide(*rec, 1, true), men);
  EXPECT_EQ(rec->resultCode, 5);
  EXPECT_EQ(sim_CaptureSide(*rec, 1, false), 0);
  ASSERT_EQ(db_ReturnBattleToRosters(*rec), 1);
  EXPECT_EQ(Roster1().soldierCount, 0);
  EXPECT_EQ(Roster1().teamCount, 0);
}

TEST_F(InstanceTest, FreeingTwiceIsHarmless) {
  ASSERT_EQ(db_InstantiateBattle(*rec), 1);
  db_FreeUnitTables();
  db_FreeUnitTables();
  EXPECT_TRUE(g_units.weapons.empty());
  EXPECT_TRUE(g_units.soldiers[0].empty());
  rec->selectedGroup[1] = 7;
  EXPECT_EQ(db_InstantiateBattle(*rec), -1);
}

}  // namespace
