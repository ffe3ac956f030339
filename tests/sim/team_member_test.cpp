// Team membership: the weapon passed to the best crewman, splitting a soldier off (and failing to when
// no record is free), the last member going back to his parent team, and a vehicle left unmanned.
#include <gtest/gtest.h>

#include "data/instance.h"
#include "shell/res.h"
#include "sim/sol_plan.h"
#include "sim/team_member.h"
#include "tests/sim/sim_fixture.h"
#include "tests/sim/team_fixture.h"

namespace {

class TeamMembership : public TeamFixture {
 protected:
  void SetUp() override {
    OpenBattleTexts();
    Build(12, 12, 6, 3);
    g_units.teamCount[0] = 1;
    g_units.weapons.assign(4, WeaponInstance{});
    for (int16_t i = 0; i < 4; ++i) g_units.weapons[size_t(i)].index = i, g_units.weapons[size_t(i)].weaponType = 0;
    g_units.weaponTypes.assign(1, WeaponType{});
    TeamInstance& t = MakeTeam(0, {0, 1, 2, 3});
    for (int16_t m = 0; m < 4; ++m) {
      Place(m, 20 + m, 20);
      S(m).memberSlot = m;
      S(m).moraleState = kMoraleNormal;
      S(m).state = 2;  // weapon crew
    }
    team_UpdatePosition(t);
    t.membersPresent = 4;
  }
  void TearDown() override {
    g_units.weapons.clear();
    g_units.weaponTypes.clear();
    TeamFixture::TearDown();
  }
};

TEST_F(TeamMembership, TheGunGoesToTheMostExperiencedCrewmanNearby) {
  S(0).weapons[0] = 3;  // the machine gun
  g_units.weapons[3].owner = 0;
  S(0).body.experience = 400;
  S(1).body.experience = 100;
  S(2).body.experience = 300;
  S(3).body.experience = 500;
  Place(3, 40, 40);               // too far from the gun
  team_AssignCrewPosts(T(0), 0);  // the gunner is leaving
  EXPECT_EQ(T(0).roles[kPostGunner], 2);
  EXPECT_EQ(S(2).weapons[0], 3);
  EXPECT_EQ(S(0).weapons[0], -1);
  EXPECT_EQ(S(2).body.crewPosition, kPostCodeGunner);
  EXPECT_EQ(T(0).roles[kPostLoader], 1);
  EXPECT_EQ(S(1).body.crewPosition, kPostCodeLoader);
}

TEST_F(TeamMembership, SplitOffTakesAFreeRecordOrLeavesTheSoldierAlone) {
  TeamInstance* n = team_SplitOff(T(0), S(3));
  ASSERT_NE(n, nullptr);
  EXPECT_EQ(n->parentTeam, 0);
  EXPECT_EQ(n->status, kTeamActive1);
  EXPECT_EQ(n->body.members[3], 3);
  EXPECT_EQ(S(3).team, n->index);
  EXPECT_EQ(T(0).body.members[3], -1);
  EXPECT_EQ(T(0).formerMembers[3], 3);
  EXPECT_GE(g_units.teamCount[0], n->index + 1);
  // Every record taken: the split fails and the soldier stays.
  T(2).body.teamType = 0;
  EXPECT_EQ(team_SplitOff(T(0), S(2)), nullptr);
  EXPECT_EQ(T(0).body.members[2], 2);
  EXPECT_EQ(S(2).team, 0);
}

TEST_F(TeamMembership, TheLastMemberOfASplitTeamGoesBackToItsParent) {
  TeamInstance* n = team_SplitOff(T(0), S(3));
  ASSERT_NE(n, nullptr);
  const int16_t index = n->index;
  // With one member left, a split-off team gives him back to its parent and its record is freed.
  team_MemberLost(*n, S(3));
  EXPECT_EQ(S(3).team, 0);
  EXPECT_EQ(T(0).body.members[3], 3);
  EXPECT_EQ(T(0).formerMembers[3], -1);
  EXPECT_EQ(g_units.teams[0][size_t(index)].body.teamType, -1);
}

}  // namespace

// Without a third candidate the leader spots for the gunner, with no post code of his own.
TEST_F(TeamMembership, TheLeaderSpotsWhenThereIsNoThirdCandidate) {
  struct Case {
    int fit;  // members 0..fit-1 can take a post
    int16_t spotter;
  };
  for (const Case c : {Case{1, 3}, Case{2, 3}, Case{3, 2}}) {
    S(0).weapons[0] = 3;
    g_units.weapons[3].owner = 0;
    for (int16_t m = 0; m < 4; ++m) {
      S(m).body.experience = 400 - 100 * m;
      S(m).health = m < c.fit ? kHealthy : kIncapacitated;
      S(m).body.crewPosition = 0;
    }
    T(0).roles[kPostLeader] = 3;
    team_AssignCrewPosts(T(0), -1);
    EXPECT_EQ(T(0).roles[kPostGunner], 0) << c.fit;
    EXPECT_EQ(T(0).roles[kPostSpotter], c.spotter) << c.fit;
    EXPECT_EQ(S(3).body.crewPosition, 0) << c.fit;
  }
}
