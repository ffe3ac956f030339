// Team visibility: fading out of contact, rising with exposure in contact, and the out-of-action team.
#include <gtest/gtest.h>

#include "shell/rnd.h"
#include "sim/com_contest.h"
#include "sim/team_vis.h"
#include "tests/sim/team_fixture.h"

namespace {

class VisibilityUpdate : public TeamFixture {
 protected:
  void SetUp() override {
    Build(12, 12, 4, 2);
    for (uint8_t side = 0; side < 2; ++side) g_units.teamCount[side] = 2;
    MakeTeam(0, {0, 1});
    MakeTeam(0, {0, 1}, 5, 1);
    for (uint8_t side = 0; side < 2; ++side) {
      Place(0, 10 + side * 4, 10, side);
      Place(1, 11 + side * 4, 10, side);
      team_UpdatePosition(T(0, side));
      T(0, side).membersPresent = 2;
    }
    rnd_SetSeed(99);
  }
  void TearDown() override {
    sim_FreeTeamAwareness();
    TeamFixture::TearDown();
  }
  // Side 1's team 0 sees side 0's team 0 at a distance.
  void InSight(int16_t distance) {
    ASSERT_EQ(sim_AllocTeamAwareness(), 1);
    TeamAwareness* entry = sim_TeamAwareness(0, 0);
    ASSERT_NE(entry, nullptr);
    entry->nearestEnemy = entry->nearestInSight = 0;
    TeamAwarenessEnemy* rec = sim_AwarenessOf(0, 0, 0);
    ASSERT_NE(rec, nullptr);
    rec->inSight = 1;
    rec->distance = distance;
  }
};

TEST_F(VisibilityUpdate, OutOfActionTeamIsExposed) {
  T(0).status = 5;
  team_UpdateVisibility(T(0));
  EXPECT_EQ(T(0).visibility, kVisExposed);
  T(1).status = 0;  // no team type
  team_UpdateVisibility(T(1));
  EXPECT_EQ(T(1).visibility, kVisExposed);
}

// With no enemy at all the fade chance is 20 in 20: one level per evaluation down to Hidden.
TEST_F(VisibilityUpdate, OutOfContactTheTeamFadesToHidden) {
  T(0).exposure = 300;
  for (int16_t m : {0, 1}) S(m).visibility = kVisSeen, S(m).exposure = 90;
  T(0).visibility = kVisSeen;
  const uint8_t expected[] = {kVisCovered, kVisConcealed, kVisHidden, kVisHidden};
  for (uint8_t want : expected) {
    team_UpdateVisibility(T(0));
    EXPECT_EQ(T(0).visibility, want);
    EXPECT_EQ(T(0).exposure, 0);
    EXPECT_EQ(S(0).exposure, 0);
  }
}

// An enemy in sight close by (band 0) sees the team plainly: the exposure is not scaled down and the
// levels climb with it.
TEST_F(VisibilityUpdate, InContactExposureRaisesTheLevels) {
  InSight(8);
  T(0).exposure = 50;
  S(0).exposure = 120;  // above 100: two levels
  S(1).exposure = 60;   // above 50 only: one level
  team_UpdateVisibility(T(0));
  EXPECT_EQ(T(0).exposure, 100);
  EXPECT_EQ(S(0).visibility, kVisCovered);
  EXPECT_EQ(S(1).visibility, kVisConcealed);
  EXPECT_EQ(T(0).visibility, kVisCovered);
  // Far away the same exposure is divided down and nobody rises.
  for (int16_t m : {0, 1}) S(m).visibility = kVisHidden, S(m).exposure = 60;
  T(0).visibility = kVisHidden;
  T(0).exposure = 50;
  sim_AwarenessOf(0, 0, 0)->distance = 400;
  sim_AwarenessOf(0, 0, 0)->sightValue = 300;
  team_UpdateVisibility(T(0));
  EXPECT_LT(T(0).exposure, 50);
  EXPECT_EQ(S(0).visibility, kVisHidden);
}

}  // namespace
