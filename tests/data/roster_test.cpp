// Rosters built from the kit's unit tables: teams, members, removal, ordering and values.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "base/bytes.h"
#include "data/db.h"
#include "data/roster.h"

namespace {

// Team type indexes of the sample tables (side 0).
constexpr int16_t kRifleSquad = 0, kMgTeam = 1, kAtGun = 4, kMediumTank = 5, kHeadquarters = 8;

class RosterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(db_LoadGameData(), 1);
    roster = std::make_unique<Roster>();
    bg_ResetRoster(0, *roster);
  }
  Roster& R() { return *roster; }
  std::unique_ptr<Roster> roster;
};

TEST_F(RosterTest, AddTeamFillsItsSlotsLeaderFirst) {
  int32_t row = bg_AddTeam(kRifleSquad, 0, R(), 2);
  ASSERT_EQ(row, 0);
  const TeamType& type = g_units.teamTypes[0][kRifleSquad];
  const TeamBody& t = R().teams[0].body;
  EXPECT_STREQ(t.name, type.name);
  EXPECT_EQ(t.groupSlot, 2);
  EXPECT_EQ(R().teams[0].newlyRequisitioned, 1);
  EXPECT_EQ(R().teamCount, 1);
  EXPECT_EQ(bg_CountMembers(R(), 0), std::make_pair(type.fullStrength + 0, type.fullStrength + 0));
  EXPECT_EQ(R().soldierCount, type.fullStrength);
  // Highest rank first; every member's slot byte and type follow its slot.
  for (int j = 0; j < type.fullStrength; ++j) {
    const SoldierBody& b = R().soldiers[t.members[j]].body;
    EXPECT_EQ(b.memberSlot, j);
    EXPECT_EQ(b.soldierType, type.slotType[j]);
    if (j > 0) {
      EXPECT_LE(b.rank, R().soldiers[t.members[j - 1]].body.rank);
    }
  }
  EXPECT_EQ(R().soldiers[t.members[0]].body.crewPosition, 2);  // squad leader, role 1
  EXPECT_EQ(t.vehicle, 255);
}

TEST_F(RosterTest, SortedMembersTakeTheirSlotsTypeAndRole) {
  ASSERT_EQ(bg_AddTeam(kMgTeam, 0, R(), 0), 0);
  TeamBody& t = R().teams[0].body;
  const int16_t second = t.members[1];
  R().soldiers[second].body.rank = 9;  // now outranks the team's leader
  bg_SortMembers(0, R(), 0);
  ASSERT_EQ(t.members[0], second);
  const TeamType& type = g_units.teamTypes[0][kMgTeam];
  for (int j = 0; j < 3; ++j) {
    const SoldierBody& b = R().soldiers[t.members[j]].body;
    EXPECT_EQ(b.memberSlot, j);
    EXPECT_EQ(b.soldierType, type.slotType[j]);
    EXPECT_EQ(b.crewRole, type.slotKind[j]);
  }
}

TEST_F(RosterTest, VehicleTeamGetsItsVehicle) {
  int32_t row = bg_AddTeam(kMediumTank, 0, R(), 0);
  ASSERT_EQ(row, 0);
  const TeamBody& t = R().teams[0].body;
  ASSERT_EQ(t.vehicle, 0);
  EXPECT_EQ(R().vehicles[0].body.vehicleType, g_units.teamTypes[0][kMediumTank].vehicleType);
  EXPECT_EQ(R().vehicleCount, 1);
  EXPECT_EQ(std::strncmp(R().vehicles[0].body.name, g_units.vehicleTypes[0].name, 29), 0);
  // The tank crew sit by their slot: commander keeps 2, slots 1..4 take 10, 4, 6, 11 (tanks are class 1).
  const int32_t want[5] = {2, 10, 4, 6, 11};
  for (int j = 0; j < 5; ++j) EXPECT_EQ(R().soldiers[t.members[j]].body.crewPosition, want[j]) << j;
  // The gunner (position 4) fires the turret's main gun; the commander of a five-man tank fires nothing.
  EXPECT_EQ(bg_SoldierWeaponType(0, R(), 0, t.members[2]), g_units.vehicleTypes[0].mount[1].weapon[0]);
  EXPECT_EQ(bg_SoldierWeaponType(0, R(), 0, t.members[0]), -1);
  EXPECT_EQ(bg_SoldierWeaponType(0, R(), 0, -1), -1);
}

TEST_F(RosterTest, FullRosterRefusesNewSoldiers) {
  for (int i = 0; i < kRosterSoldiers; ++i) ASSERT_EQ(bg_NewSoldier(R(), 0, 2, 0, 2, 2, 0), i);
  EXPECT_EQ(bg_NewSoldier(R(), 0, 2, 0, 2, 2, 0), -1);
  int32_t row = bg_AddTeam(kMgTeam, 0, R(), 0);
  ASSERT_EQ(row, 0);
  EXPECT_EQ(bg_CountMembers(R(), row).first, 0);
  EXPECT_FALSE(bg_FillTeam(row, R(), 2, 2, 0));
  // Freeing one row lets the team take one soldier.
  EXPECT_EQ(bg_RemoveSoldier(R(), 10), 1);
  EXPECT_TRUE(bg_FillTeam(row, R(), 2, 2, 0));
  EXPECT_EQ(bg_CountMembers(R(), row).first, 1);
  EXPECT_EQ(bg_RemoveSoldier(R(), -1), 0);
}

TEST_F(RosterTest, RemovedTeamHandsAMemberToAMatchingSlot) {
  int32_t a = bg_AddTeam(kRifleSquad, 0, R(), 0);
  int32_t b = bg_AddTeam(kRifleSquad, 0, R(), 1);
  ASSERT_EQ(b, 1);
  // Team b loses a rifleman (its last slot); team a is then removed.
  TeamBody& tb = R().teams[b].body;
  const int16_t gone = tb.members[7];
  ASSERT_EQ(bg_RemoveSoldier(R(), gone), 1);
  tb.members[7] = -1;
  const int before = R().soldierCount;
  EXPECT_EQ(bg_RemoveTeam(a, R()), 1);
  EXPECT_EQ(R().teams[a].body.teamType, -1);
  // One rifleman of team a now fills b's empty rifleman slot; the rest of team a is gone.
  ASSERT_NE(tb.members[7], -1);
  EXPECT_EQ(R().soldiers[tb.members[7]].body.memberSlot, 7);
  EXPECT_EQ(bg_CountMembers(R(), b).first, 8);
  int used = 0;
  for (const RosterSoldier& s : R().soldiers) used += s.body.soldierType != 255;
  EXPECT_EQ(used, 8);
  EXPECT_LE(R().soldierCount, before);
  EXPECT_EQ(R().teamCount, 2);
  EXPECT_EQ(bg_RemoveTeam(-1, R()), 0);
  EXPECT_EQ(bg_RemoveTeam(a, R()), 1);  // already empty
}

TEST_F(RosterTest, SortTeamSlotsOrdersByPrecedenceAndKeepsTheFirst) {
  // Positions: tank (precedence 3), MG team (2), headquarters (0), rifle squad (1), medium tank again.
  for (int16_t type : {kMediumTank, kMgTeam, kHeadquarters, kRifleSquad, kMediumTank}) bg_AddTeam(type, 0, R(), 0);
  bg_RemoveTeam(1, R());  // a hole in the middle
  bg_SortTeamSlots(R());
  const int16_t want[] = {kHeadquarters, kRifleSquad, kMediumTank, kMediumTank};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(R().teams[i].body.teamType, want[i]) << i;
  EXPECT_EQ(R().teamCount, 4);
  for (int i = 0; i < kRosterTeams; ++i) EXPECT_EQ(R().teams[i].index, i);

  // A team in position 0 is never moved behind a team of the same precedence, whatever its value.
  bg_ResetRoster(0, R());
  bg_AddTeam(kMgTeam, 0, R(), 0);  // precedence 2, value 35
  bg_AddTeam(kAtGun, 0, R(), 0);   // precedence 2, value 55
  bg_SortTeamSlots(R());
  EXPECT_EQ(R().teams[0].body.teamType, kMgTeam);
  EXPECT_EQ(R().teams[1].body.teamType, kAtGun);
}

TEST_F(RosterTest, DamagedTankIsWorthLess) {
  ASSERT_EQ(bg_AddTeam(kMediumTank, 0, R(), 0), 0);
  bool out = true;
  const int16_t whole = bg_TeamValue(0, R(), 0, &out);
  EXPECT_FALSE(out);
  EXPECT_GT(whole, 0);
  const VehicleType& vt = g_units.vehicleTypes[0];
  VehicleBody& vb = R().vehicles[0].body;
  vb.gunDamaged[vt.mainMount][vt.mainGun] = 1;
  vb.immobilised = 1;
  const int16_t damaged = bg_TeamValue(0, R(), 0, &out);
  EXPECT_TRUE(out);
  // Class 1, no concealment, quality 1: each point of vehicle total is worth 0.1 x 1.25 x 0.85 x 1.1 x 0.8.
  const double loss = (bg_GunValue(0, vt.mainMount, vt.mainGun) + vt.baseValue / 10) * 0.1 * 1.25 * 0.85 * 1.1 * 0.8;
  EXPECT_NEAR(whole - damaged, loss, 1.0);
  // A member slot left empty marks the team short.
  bg_ResetRoster(0, R());
  bg_AddTeam(kRifleSquad, 0, R(), 0);
  bg_TeamValue(0, R(), 0, &out);
  EXPECT_FALSE(out);
  R().teams[0].body.members[5] = -1;
  bg_TeamValue(0, R(), 0, &out);
  EXPECT_TRUE(out);
  EXPECT_EQ(bg_TeamValue(0, R(), 3, &out), 0);  // an empty row
}

TEST_F(RosterTest, GunAndWeaponValues) {
  // A gun with no rounds is worth nothing; any gun with rounds at least 10.
  const VehicleType& tank = g_units.vehicleTypes[0];
  for (int m = 0; m < tank.mounts; ++m)
    for (int g = 0; g < 3; ++g) {
      if (tank.mount[m].weapon[g] == -1) continue;
      bool rounds = false;
      for (int k = 0; k < kAmmoKinds; ++k) rounds |= tank.mount[m].rounds[g][k] > 0;
      int32_t v = bg_GunValue(0, m, g);
      if (rounds) {
        EXPECT_GE(v, 10);
      } else {
        EXPECT_EQ(v, 0);
      }
    }
  EXPECT_EQ(bg_GunValue(200, 0, 0), 0);
  // Firepower grows with the rounds and never exceeds the rating.
  const int32_t rifle = 3;
  const int32_t rating = g_units.weaponTypes[rifle].firepower[kAmmoAP];
  EXPECT_LT(wpn_Firepower(rifle, kAmmoAP, 1), wpn_Firepower(rifle, kAmmoAP, 4));
  EXPECT_EQ(wpn_Firepower(rifle, kAmmoAP, 10000), rating);
  EXPECT_EQ(wpn_Firepower(rifle, kAmmoHE, 10), 0);
}

TEST_F(RosterTest, OfficerInRowZeroIsSenior) {
  ASSERT_EQ(bg_AddTeam(kHeadquarters, 0, R(), 0), 0);
  const TeamBody& hq = R().teams[0].body;
  EXPECT_EQ(hq.members[0], 0);
  // Rank level 7, with the spread of new soldiers: 7 or 8.
  EXPECT_GE(R().soldiers[0].body.rank, 7);
  EXPECT_LE(R().soldiers[0].body.rank, 8);
  EXPECT_EQ(R().soldiers[0].body.crewPosition, 3);
  bg_ResetRoster(0, R());
  bg_AddTeam(kRifleSquad, 0, R(), 0);
  bg_AddTeam(kHeadquarters, 0, R(), 1);
  // Elsewhere an officer has rank level 4: 4 to 6.
  EXPECT_GE(R().soldiers[R().teams[1].body.members[0]].body.rank, 4);
  EXPECT_LE(R().soldiers[R().teams[1].body.members[0]].body.rank, 6);
  BattleGroup group;
  group.roster = R();
  EXPECT_STREQ(bg_TeamLeaderName(group, 1), R().soldiers[R().teams[1].body.members[0]].body.name);
  EXPECT_EQ(bg_TeamLeaderName(group, 9), nullptr);
}

TEST_F(RosterTest, TeamTypeFirepowerListsWeaponsAndItems) {
  TeamFirepower fp;
  db_TeamTypeFirepower(0, kRifleSquad, fp, 3);
  // Squad leader: SMG and pistol; machine gunner: light MG; six riflemen: rifles.
  int rifles = -1;
  for (int i = 0; i < 6; ++i)
    if (fp.weapon[i] == 3) rifles = fp.count[i];
  EXPECT_EQ(rifles, 6);
  EXPECT_EQ(fp.items[0], 2 + 6 * 2);  // loose grenades at full supply
  db_TeamTypeFirepower(0, kRifleSquad, fp, 0);
  EXPECT_EQ(fp.items[0], 14 * 39 / 128);
}

TEST_F(RosterTest, CrewPositionsOfPlainMembers) {
  // In a vehicle, by crew slot (the flag for gun teams); slot 0 keeps a commander's position 1..3.
  struct Row {
    int32_t before, slot;
    bool flag;
    int32_t want;
  } rows[] = {{2, 0, false, 2}, {7, 0, false, 1}, {0, 1, true, 8},   {0, 1, false, 10}, {0, 2, false, 4},
              {0, 3, false, 6}, {0, 4, true, 9},  {0, 4, false, 11}, {0, 5, false, 5},  {0, 6, false, 7}};
  for (const Row& r : rows) {
    SoldierBody b;
    b.crewPosition = r.before;
    bg_SetCrewPosition(b, r.slot, r.flag);
    EXPECT_EQ(b.crewPosition, r.want) << r.slot;
  }
  // On foot: 4 with a main weapon, else 6, 8, then 9 in slot order.
  const SoldierType saved = g_units.soldierTypes[0];
  g_units.soldierTypes[0].weapon[0] = -1;
  ASSERT_EQ(bg_AddTeam(kRifleSquad, 0, R(), 0), 0);
  g_units.soldierTypes[0] = saved;
  const TeamBody& t = R().teams[0].body;
  std::vector<int32_t> positions;
  for (int j = 0; j < kTeamMemberSlots; ++j)
    if (t.members[j] != -1 && R().soldiers[t.members[j]].body.soldierType == 0)
      positions.push_back(R().soldiers[t.members[j]].body.crewPosition);
  EXPECT_EQ(positions, (std::vector<int32_t>{6, 8, 9, 9, 9, 9}));
}

TEST(RosterBytes, StoredFormRoundTripsAtItsOffsets) {
  auto r = std::make_unique<Roster>();
  bg_ResetRoster(1, *r);
  r->soldiers[149].body.soldierType = 5;
  std::strcpy(r->soldiers[149].body.name, "Last Man");
  r->soldierCount = 150;
  r->vehicles[14].body.vehicleType = 3;
  r->vehicles[14].body.bogged = 1;
  r->vehicleCount = 15;
  r->teams[14].body.teamType = 2;
  r->teams[14].body.members[9] = 149;
  r->teams[14].newlyRequisitioned = 1;
  r->teamCount = 15;
  std::vector<uint8_t> bytes(kRosterSize);
  roster_Encode(*r, bytes.data());
  EXPECT_EQ(le::I16(bytes.data() + 22200), 150);
  EXPECT_EQ(bytes[23464], 15);
  EXPECT_EQ(le::I16(bytes.data() + 24788), 15);
  EXPECT_EQ(bytes[149 * 148 + 4 + 26], 5);
  EXPECT_EQ(bytes[2], 1);                         // soldier 0's side
  EXPECT_EQ(bytes[22204 + 14 * 84 + 4 + 38], 1);  // bogged flag
  EXPECT_EQ(le::I16(bytes.data() + 23468 + 14 * 88 + 4 + 46), 149);
  EXPECT_EQ(bytes[23468 + 14 * 88 + 84], 1);
  auto back = std::make_unique<Roster>();
  roster_Decode(bytes.data(), *back);
  EXPECT_TRUE(*back == *r);
  EXPECT_TRUE(roster_IsConsistent(*back));
  back->teams[3].body.vehicle = 15;
  EXPECT_FALSE(roster_IsConsistent(*back));
}

}  // namespace
