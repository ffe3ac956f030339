// Influence writes, the awareness tables and scan, contact distance and the armour balance.
#include <gtest/gtest.h>

#include "base/com.h"
#include "sim/com_contest.h"
#include "sim/sim_tick.h"
#include "sim/team_query.h"
#include "tests/sim/team_fixture.h"

namespace {

// Runs influence writes, team awareness, contact distance and armour balance against a small
// battle held in global tables. The awareness tests place their teams, allocate the tables, scan
// one team slot and then read the stored records, in that order, because a lookup returns what the
// last scan left behind. OneManTeam keeps the geometry simple: one soldier per team, with the team
// standing exactly where he stands.
class ContestTest : public TeamFixture {
 protected:
  void SetUp() override { Build(9, 9, 4, 3); }
  // The awareness tables and vehicle lists are global and outlive the fixture object, so they are
  // emptied here; otherwise the next test would start with this one's vehicles.
  void TearDown() override {
    sim_FreeTeamAwareness();
    g_units.vehicles[0].clear();
    g_units.vehicles[1].clear();
    g_units.vehicleTypes.clear();
    TeamFixture::TearDown();
  }
  // Team slot of the side with one soldier, standing at element coordinates (x, y).
  TeamInstance& OneManTeam(int16_t slot, int16_t soldier, int x, int y, uint8_t side) {
    TeamInstance& t = MakeTeam(slot, {soldier}, 5, side);
    Place(soldier, x, y, side);
    // Expected distances are computed from the team's own tile and element, so the position Place
    // gave the soldier is copied up to the team.
    t.tile = S(soldier, side).tile;
    t.element = S(soldier, side).element;
    return t;
  }
};

TEST_F(ContestTest, InfluenceGoesToTheOtherSidesBlock) {
  const int16_t tile = 4 * 9 + 4;  // block (1, 1) = block 4
  g_mapBlocks[4].suppression[1] = 100;
  COM_AddInfluence(tile, 200, 2, 3, 1, 0);
  // The 200 enters as two steps of 100, gathered from zero first; the sum g is then blended into
  // the 100 the block already held. Building the expectation with COM_BlendValue gives it the same
  // rounding.
  const int32_t g = COM_BlendValue(COM_BlendValue(0, 100), 100);
  EXPECT_EQ(g_mapBlocks[4].suppression[1], COM_BlendValue(100, g));
  EXPECT_EQ(g_mapBlocks[4].suppression[0], 0);
  EXPECT_EQ(g_mapBlocks[4].fired_at[1], 1);
  EXPECT_EQ(g_mapBlocks[4].fire_direction[1], 0x08);
  // No steps: the value stays, the fired flag is still set; facing 8 sets no bit.
  COM_AddInfluence(tile, 200, 0, 8, 0, 1);
  EXPECT_EQ(g_mapBlocks[4].suppression[0], 0);
  EXPECT_EQ(g_mapBlocks[4].fired_at[0], 1);
  EXPECT_EQ(g_mapBlocks[4].fire_direction[0], 0);
}

TEST_F(ContestTest, TablesHaveOneRecordPerEnemySlotAndEmptySlotsSeeNobody) {
  ASSERT_EQ(sim_AllocTeamAwareness(), 1);
  for (uint8_t side = 0; side < 2; ++side)
    for (int16_t slot = 0; slot < 3; ++slot) {
      const TeamAwareness* e = sim_TeamAwareness(side, slot);
      ASSERT_NE(e, nullptr);
      EXPECT_EQ(e->enemyCount, 3);
      EXPECT_EQ(e->nearestEnemy, -1);
      EXPECT_EQ(e->nearestSeen, -1);
    }
  // Slots run from 0 to 2, so 3 is the first one out of range, and both lookups answer with null.
  EXPECT_EQ(sim_TeamAwareness(0, 3), nullptr);
  EXPECT_EQ(sim_AwarenessOf(0, 0, 3), nullptr);
  // The scan takes slot before side, while the lookups take side before slot: this scans slot 1 of
  // side 0, which is read back as (0, 1).
  sim_ScanTeamAwareness(1, 0);  // an empty slot
  EXPECT_EQ(sim_TeamAwareness(0, 1)->nearestEnemy, -1);
  EXPECT_EQ(sim_TeamAwareness(0, 1)->nearestInSight, -1);
}

TEST_F(ContestTest, ScanFindsTheNearestEnemyAndItsFacing) {
  TeamInstance& own = OneManTeam(0, 0, 2, 18, 0);
  OneManTeam(0, 0, 34, 18, 1);
  TeamInstance& near = OneManTeam(2, 1, 14, 18, 1);
  ASSERT_EQ(sim_AllocTeamAwareness(), 1);
  sim_ScanTeamAwareness(0, 0);
  const TeamAwareness* e = sim_TeamAwareness(0, 0);
  // Slot 2 stands 12 elements east of the scanning team and slot 0 stands 32. Slot 1 is empty and
  // its record holds distance 0, so the smallest stored distance alone would pick the wrong slot.
  EXPECT_EQ(e->nearestEnemy, 2);
  EXPECT_EQ(sim_AwarenessOf(0, 0, 2)->facing, 2);  // east
  EXPECT_EQ(sim_AwarenessOf(0, 0, 2)->distance,
            map_PositionDistance(own.tile, int8_t(own.element), near.tile, int8_t(near.element), 0));
  EXPECT_EQ(sim_AwarenessOf(0, 0, 1)->distance, 0);  // empty enemy slot
}

TEST_F(ContestTest, ASeenEnemyMarksItsFacingAndTheFirstContact) {
  g_elementTypes.assign(1, ElementType{});
  for (int& m : g_elementTypes[0].stance_move) m = 1;
  TeamInstance& own = OneManTeam(0, 0, 2, 18, 0);
  TeamInstance& enemy = OneManTeam(0, 0, 14, 18, 1);
  enemy.visibility = 1;
  // First contact is kept outside the awareness tables, so it is reset before the scan; the check
  // on side 1 below relies on a zero start.
  sim_ClearFirstContact();
  ASSERT_EQ(sim_AllocTeamAwareness(), 1);
  sim_ScanTeamAwareness(0, 0);
  const TeamAwarenessEnemy* r = sim_AwarenessOf(0, 0, 0);
  ASSERT_EQ(r->inSight, 1);
  EXPECT_EQ(r->seen, 1);
  EXPECT_EQ(sim_TeamAwareness(0, 0)->nearestSeen, 0);
  EXPECT_EQ(sim_TeamAwareness(0, 0)->nearestInSight, 0);
  // The enemy lies due east, facing 2, so the masks carry bit 1 << 2 = 0x04.
  EXPECT_EQ(team_Extra(own)->seenEnemyMask & 0x04, 0x04);
  EXPECT_EQ(team_Extra(own)->inSightMask & 0x04, 0x04);
  EXPECT_TRUE(own.stressBits & (1u << 23));
  EXPECT_EQ(own.fireReaction, 1);
  EXPECT_EQ(sim_FirstContact(0), 1);
  // Side 1 takes distance and sight from side 0's record; hidden, the team is in sight but not seen.
  own.visibility = 0;
  sim_ScanTeamAwareness(0, 1);
  const TeamAwarenessEnemy* back = sim_AwarenessOf(1, 0, 0);
  EXPECT_EQ(back->distance, r->distance);
  EXPECT_EQ(back->inSight, 1);
  EXPECT_EQ(back->seen, 0);
  EXPECT_EQ(sim_TeamAwareness(1, 0)->nearestSeen, -1);
  EXPECT_EQ(sim_FirstContact(1), 0);
  g_elementTypes.clear();
}

TEST_F(ContestTest, ContactDistanceUsesTheClosestMembersUnder40) {
  TeamInstance& a = MakeTeam(0, {0, 1});
  TeamInstance& b = MakeTeam(0, {0}, 5, 1);
  a.tile = 0;
  a.element = 0;
  b.tile = int16_t(0 + 4);  // four tiles east: 32 half-elements
  b.element = 0;
  Place(0, 12, 0);
  Place(1, 0, 0);
  Place(0, 14, 0, 1);
  const int16_t members =
      map_PositionDistance(S(0).tile, int8_t(S(0).element), S(0, 1).tile, int8_t(S(0, 1).element), 1);
  // The closest pair is 2 elements apart, at x 12 and x 14, while the teams are 16 apart. The
  // check makes sure that the two measures differ, so the next line shows which one was used.
  ASSERT_LT(members, map_PositionDistance(a.tile, 0, b.tile, 0, 1));
  EXPECT_EQ(team_ContactDistance(a, b), members);
  // Two crewed teams keep the team distance.
  g_units.vehicles[0].assign(1, VehicleInstance{});
  g_units.vehicles[1].assign(1, VehicleInstance{});
  a.body.vehicle = 0;
  b.body.vehicle = 0;
  a.teamClass = b.teamClass = 1;
  EXPECT_EQ(team_ContactDistance(a, b), map_PositionDistance(a.tile, 0, b.tile, 0, 1));
}

TEST_F(ContestTest, ArmourBalanceFavoursTheSideWithArmour) {
  sim_UpdateArmourBalance();
  EXPECT_EQ(sim_ArmourBalance(0), 0);
  EXPECT_EQ(sim_ArmourBalance(1), 0);
  g_units.vehicleTypes.assign(1, VehicleType{});
  g_units.vehicleTypes[0].kind = 1;
  g_units.vehicleTypes[0].mount[0].armour[0][1] = 200;
  g_units.vehicleTypes[0].toughness = 100;
  g_units.vehicles[1].assign(1, VehicleInstance{});
  g_units.vehicles[1][0].body.vehicleType = 0;
  sim_SetBattleStarting(true);
  sim_UpdateArmourBalance();
  // The one vehicle belongs to side 1, which reads -50, while side 0 facing it reads 50. The
  // figures are stored, so they change when sim_UpdateArmourBalance runs again, not when a vehicle
  // does.
  EXPECT_EQ(sim_ArmourBalance(0), 50);
  EXPECT_EQ(sim_ArmourBalance(1), -50);
  g_units.vehicles[1][0].condition = kVehDestroyed;  // out of the count
  sim_UpdateArmourBalance();
  EXPECT_EQ(sim_ArmourBalance(0), 0);
  // The battle-starting flag is global, so it is put back for the tests that follow.
  sim_SetBattleStarting(false);
}

}  // namespace
