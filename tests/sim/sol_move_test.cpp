// A soldier's step: its cost by ground, direction, health and gait, the stance an element is closed
// to, and the step itself with the cover progress it records.
#include <gtest/gtest.h>

#include "data/game.h"
#include "shell/rnd.h"
#include "sim/sol_step.h"
#include "sim/sol_think.h"
#include "tests/sim/team_fixture.h"

namespace {

class SoldierStep : public TeamFixture {
 protected:
  void SetUp() override {
    Build(12, 12, 4, 1);
    g_elementTypes.assign(2, ElementType{});
    for (int i = 0; i < 3; ++i) g_elementTypes[0].stance_move[i] = 10;  // open ground
    g_elementTypes[1].stance_move[1] = 10;                              // closed to prone and standing
    TeamInstance& t = MakeTeam(0, {1});
    Place(1, 20, 20);
    team_UpdatePosition(t);
    t.membersPresent = 1;
    S(1).stance = 2;
    S(1).body.physical = 511;
    S(1).body.experience = 200;
    record = game_NewGameRecord();
  }
  void TearDown() override {
    g_elementTypes.clear();
    TeamFixture::TearDown();
  }
  int32_t Time(int32_t gait, int dx, int dy, uint8_t* hint = nullptr) {
    const int x = 20 + dx, y = 20 + dy;
    const int16_t tile = int16_t((y / 4) * 12 + x / 4);
    const uint8_t element = uint8_t((y % 4) * 4 + x % 4);
    uint8_t h = 0;
    int32_t values = 0;
    const int32_t t = sol_StepTime(S(1), gait, tile, element, h, values);
    if (hint) *hint = h;
    return t;
  }
  GameRecord* record = nullptr;
};

TEST_F(SoldierStep, OpenGroundCostsByDirectionHealthAndGait) {
  // Cost 10 + 5 + (0 or 1), halved: 7 or 8 ticks straight; a diagonal step costs 14 before the rest.
  const int32_t straight = Time(kActionMove, 1, 0);
  EXPECT_TRUE(straight == 7 || straight == 8) << straight;
  const int32_t diagonal = Time(kActionMove, 1, 1);
  EXPECT_TRUE(diagonal == 9 || diagonal == 10) << diagonal;
  S(1).health = kWounded;
  const int32_t wounded = Time(kActionMove, 1, 0);
  EXPECT_TRUE(wounded == 11 || wounded == 12) << wounded;
  S(1).health = kHealthy;
  T(0).underFire = 1;
  EXPECT_EQ(Time(kActionRun, 1, 0), 3);  // a quarter, but at least 3
}

TEST_F(SoldierStep, ClosedElementsHintTheStanceThatCanEnter) {
  g_mapTiles[size_t((20 / 4) * 12 + 21 / 4)].element_types[(20 % 4) * 4 + 21 % 4] = 1;
  uint8_t hint = 0;
  EXPECT_EQ(Time(kActionMove, 1, 0, &hint), 0);
  EXPECT_EQ(hint, 1);
  // A marked tile is refused unless the soldier stands on one too.
  g_mapTiles[size_t((20 / 4) * 12 + 24 / 4)].tile_flags |= 0x10;
  EXPECT_EQ(Time(kActionMove, 4, 0), 0);
  g_mapTiles[size_t(S(1).tile)].tile_flags |= 0x10;
  EXPECT_GT(Time(kActionMove, 4, 0), 0);
}

TEST_F(SoldierStep, TheStepMovesTheSoldierAndRecordsCoverProgress) {
  ActionSlot& step = S(1).slots[kBodySlot];
  step.code = kActionMove;
  step.targetTile = S(1).tile;
  step.targetElement = uint8_t(S(1).element + 1);
  step.targetFacing = 2;
  S(1).coverTile = S(1).tile;
  S(1).coverElement = uint8_t(S(1).element + 3);
  S(1).legMode = 3;
  S(1).stepTile = 7;
  sol_TakeStep(*record, S(1));
  EXPECT_EQ(S(1).element, step.targetElement);
  EXPECT_EQ(S(1).facing, 2);
  EXPECT_EQ(S(1).stepTile, -1);
  EXPECT_LT(S(1).coverBestDistance, 999);
  EXPECT_EQ(S(1).coverNoProgress, 0);
  // A step that comes no nearer counts as no progress.
  step.targetElement = uint8_t(S(1).element - 1);
  sol_TakeStep(*record, S(1));
  EXPECT_EQ(S(1).coverNoProgress, 1);
}

}  // namespace
