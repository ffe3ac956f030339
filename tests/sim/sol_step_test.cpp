#include <gtest/gtest.h>

#include "sim/sol_step.h"
#include "sim/sol_think.h"
#include "tests/sim/sol_think_fixture.h"

namespace {

class SolStepTest : public SolThinkFixture {};

TEST_F(SolStepTest, StanceChangesTakeTheirTimeFromInitiativeAndTheStartingStance) {
  struct Case {
    uint8_t from, to;
    int32_t code, duration;
  } cases[] = {
      {0, 2, kActionStand, 2 + 16},  {1, 2, kActionStand, 2 + 6}, {2, 1, kActionCrouch, 2 + 2},
      {0, 1, kActionCrouch, 2 + 12}, {2, 0, kActionProne, 2 + 2}, {1, 7, kActionProne, 2 + 2},
  };
  MakeTeam(0, {0}, 7);
  SoldierInstance& s = S(0);
  s.body.initiative = 256;  // (512 - 256) / 128 = 2
  for (const Case& c : cases) {
    s.stance = c.from;
    s.slots[kBodySlot] = ActionSlot{};
    EXPECT_EQ(sol_ChangeStance(s, c.to), 1);
    EXPECT_EQ(s.slots[kBodySlot].code, c.code);
    EXPECT_EQ(s.slots[kBodySlot].duration, c.duration) << int(c.from) << "->" << int(c.to);
    EXPECT_EQ(s.slots[kBodySlot].steps, 1);
  }
  // Already in the stance, or already changing to it: nothing starts.
  s.stance = 1;
  EXPECT_EQ(sol_ChangeStance(s, 1), 0);
  s.slots[kBodySlot].code = kActionStand;
  EXPECT_EQ(sol_ChangeStance(s, 2), 0);
}

TEST_F(SolStepTest, TurnsGoOneFacingTheShorterWay) {
  struct Case {
    uint8_t facing, stance;
    int32_t toward;
    uint8_t next;
    int32_t duration;
  } cases[] = {
      {0, 2, 2, 1, 3}, {0, 2, 1, 1, 0}, {0, 2, 5, 7, 3}, {6, 1, 4, 5, 3}, {6, 1, 5, 5, 0}, {0, 0, 3, 1, 5},
  };
  MakeTeam(0, {0}, 7);
  SoldierInstance& s = S(0);
  for (const Case& c : cases) {
    s.facing = c.facing;
    s.stance = c.stance;
    s.slots[kBodySlot] = ActionSlot{};
    EXPECT_EQ(sol_TurnToward(s, c.toward), 1);
    EXPECT_EQ(s.slots[kBodySlot].code, kActionTurning);
    EXPECT_EQ(s.slots[kBodySlot].targetFacing, c.next);
    EXPECT_EQ(s.slots[kBodySlot].duration, c.duration);
  }
  s.facing = 3;
  EXPECT_EQ(sol_TurnToward(s, 3), 0);
  s.slots[kBodySlot].code = kActionTurning;
  s.slots[kBodySlot].targetFacing = 4;
  EXPECT_EQ(sol_TurnToward(s, 6), 0);  // already turning that way
}

TEST_F(SolStepTest, RestFacingPrefersTheCurrentFacingThenTheContactThenTheHomeEdge) {
  TeamInstance& t = MakeTeam(0, {0}, 7);
  EdgeFacing[0] = 2;
  EdgeFacing[1] = 6;
  EXPECT_EQ(sol_ChooseRestFacing(t, 3, 0x08), 3);
  EXPECT_EQ(sol_ChooseRestFacing(t, 3, 0x40), 6);  // the other side's home edge
  // Not in the mask: turning from the home edge in the drawn sense.
  const bool clockwise = NextDraws(1)[0] & 1;
  EXPECT_EQ(sol_ChooseRestFacing(t, 3, 0x22), clockwise ? 1 : 5);
  // The team's contact wins, in the mask or not.
  MakeTeam(0, {0}, 7, 1);
  Contact(0, 0, 20, 4);
  EXPECT_EQ(sol_ChooseRestFacing(t, 3, 0x40), 4);
}

TEST_F(SolStepTest, AtHisDestinationHeHoldsTakesHisPostureThenTurnsThenRests) {
  TeamInstance& t = MakeTeam(0, {0}, 7);
  SoldierInstance& s = S(0);
  Place(0, 5, 5);
  s.coverTile = s.tile;
  s.coverElement = s.element;
  s.legMode = kSeekOnRoute;
  s.stance = 0;
  t.facing = 4;
  s.facing = 4;
  s.positionA = 7;
  s.elementA = 3;
  EXPECT_EQ(sol_StartStep(s, kActionMove), 1);
  EXPECT_EQ(s.legMode, kSeekHolding);
  EXPECT_EQ(s.slots[kBodySlot].code, kActionStand);  // the goal posture without a goal is standing
  EXPECT_EQ(s.positionB, 7);
  EXPECT_EQ(s.positionA, s.tile);

  s.stance = 2;
  s.facing = 0;
  s.slots[kBodySlot] = ActionSlot{};
  EXPECT_EQ(sol_StartStep(s, kActionMove), 1);
  EXPECT_EQ(s.slots[kBodySlot].code, kActionTurning);
  EXPECT_EQ(s.slots[kBodySlot].targetFacing, 1);

  s.facing = 4;
  s.slots[kBodySlot] = ActionSlot{};
  EXPECT_EQ(sol_StartStep(s, kActionMove), 1);
  EXPECT_EQ(s.slots[kBodySlot].code, kActionRest);
}

TEST_F(SolStepTest, NoEnterableNeighbourCountsAsNoProgress) {
  MakeTeam(0, {0}, 7);
  SoldierInstance& s = S(0);
  Place(0, 5, 5);
  CloseMap();
  s.stance = 2;
  s.coverTile = 30;
  s.coverElement = 5;
  EXPECT_EQ(sol_StartStep(s, kActionMove), 0);
  EXPECT_EQ(s.coverNoProgress, 1);
  EXPECT_EQ(s.stepTile, -1);
  // A cached step that cannot be taken is dropped while progress is still being made.
  s.stepTile = s.tile;
  s.stepElement = uint8_t(s.element + 1);
  s.coverNoProgress = 0;
  EXPECT_EQ(sol_StartStep(s, kActionMove), 0);
  EXPECT_EQ(s.stepTile, -1);
}

TEST_F(SolStepTest, StepsGoOneElementCloserAndNeverBackToAPreviousPosition) {
  TeamInstance& t = MakeTeam(0, {0}, 7);
  SoldierInstance& s = S(0);
  Place(0, 5, 5);
  t.tile = s.tile;
  t.element = s.element;
  s.stance = 2;
  s.facing = 2;
  s.coverTile = int16_t(1 * columns_ + 2);  // element (9, 5): straight east
  s.coverElement = 5;
  const int16_t before = map_PositionDistance(s.tile, int8_t(s.element), s.coverTile, int8_t(s.coverElement), 0);
  EXPECT_EQ(sol_StartStep(s, kActionMove), 1);
  ActionSlot& body = s.slots[kBodySlot];
  ASSERT_EQ(body.code, kActionMove);
  EXPECT_GT(body.duration, 0);
  EXPECT_EQ(body.targetTile, s.stepTile);
  EXPECT_EQ(body.targetElement, s.stepElement);
  EXPECT_LT(map_PositionDistance(body.targetTile, int8_t(body.targetElement), s.coverTile, int8_t(s.coverElement), 0),
            before);
  // The same search with that step as a previous position picks another one.
  const int16_t firstTile = body.targetTile;
  const uint8_t firstElement = body.targetElement;
  s.stepTile = -1;
  s.positionA = firstTile;
  s.elementA = firstElement;
  s.slots[kBodySlot] = ActionSlot{};
  EXPECT_EQ(sol_StartStep(s, kActionMove), 1);
  EXPECT_FALSE(s.stepTile == firstTile && s.stepElement == firstElement);
}

TEST_F(SolStepTest, DetoursOffTheMapAreClosed) {
  uint8_t cw = 9, ccw = 9;
  // On the map's top row a detour counter-clockwise from east leaves the map.
  EXPECT_EQ(sol_CheckDetours(1, 5, 3, 2, cw, ccw), cw);
  EXPECT_EQ(ccw, 0);
  // In the top-left corner a detour clockwise from north leaves it too.
  EXPECT_EQ(sol_CheckDetours(0, 5, 0, 7, cw, ccw), ccw);
  EXPECT_EQ(cw, 0);
}

TEST_F(SolStepTest, PostureForCaptivesStunnedAndRunners) {
  TeamInstance& t = MakeTeam(0, {0}, 7);
  SoldierInstance& s = S(0);
  Place(0, 5, 5);
  s.state = kSoldierCaptive;
  EXPECT_EQ(sol_ChoosePosture(t, s, 1, s.tile, s.element), 2);
  s.state = 0;
  s.condition = kCondStunned;
  EXPECT_EQ(sol_ChoosePosture(t, s, 1, s.tile, s.element), 0);
  s.condition = kCondGood;
  EXPECT_EQ(sol_ChoosePosture(t, s, kActionRun, s.tile, s.element), 2);  // nothing watched, no influence
  t.scanMask = 0x01;
  EXPECT_EQ(sol_ChoosePosture(t, s, kActionRun, s.tile, s.element), 1);
  t.scanMask = 0;
  t.status = 2;
  EXPECT_EQ(sol_ChoosePosture(t, s, kActionRun, s.tile, s.element), 2);
  // A stand under Attack without a target team becomes prone, and prone becomes crouched with an
  // enemy closer than 10.
  t.status = 0;
  t.currentOrder.code = 14;
  EXPECT_EQ(sol_ChoosePosture(t, s, kActionRun, s.tile, s.element), 0);
  s.counter = 9;
  EXPECT_EQ(sol_ChoosePosture(t, s, kActionRun, s.tile, s.element), 1);
}

TEST_F(SolStepTest, CloseEnemyIsClosedInOnByAFitSoldier) {
  TeamInstance& own = MakeTeam(0, {0}, 7);
  TeamInstance& enemy = MakeTeam(0, {0}, 7, 1);
  (void)own;
  Place(0, 5, 5);
  Place(0, 7, 5, 1);
  enemy.tile = S(0, 1).tile;
  enemy.element = S(0, 1).element;
  Contact(0, 0, 20);
  SoldierInstance& s = S(0);
  s.moraleState = kMoraleNormal;
  EXPECT_EQ(sol_ScanCloseThreat(s), 1);
  EXPECT_EQ(s.adjacentSoldier, 0);
  EXPECT_LT(s.counter, 9);
  EXPECT_EQ(s.coverTile, S(0, 1).tile);
  EXPECT_EQ(s.coverElement, S(0, 1).element);

  // Without a contact nearer than 30 nothing is close.
  Contact(0, 0, 30);
  EXPECT_EQ(sol_ScanCloseThreat(s), 0);
  EXPECT_EQ(s.counter, 200);
  EXPECT_EQ(s.adjacentSoldier, -1);
}

}  // namespace

namespace {

TEST_F(SolStepTest, ACachedStepIsTakenOnceProgressStallsAndTheOldPositionsShift) {
  MakeTeam(0, {0}, 7);
  SoldierInstance& s = S(0);
  Place(0, 5, 5);
  s.stance = 2;
  s.facing = 2;
  s.coverTile = 30;
  s.coverElement = 5;
  s.stepTile = s.tile;
  s.stepElement = uint8_t(s.element + 1);
  s.stepMark = 2;
  s.coverNoProgress = 3;  // stalled: the cached step is used even without a step time
  g_mapTiles[size_t(s.tile)].element_types[s.element + 1] = kClosed;
  const int16_t here = s.tile;
  EXPECT_EQ(sol_StartStep(s, kActionMove), 1);
  EXPECT_EQ(s.slots[kBodySlot].code, kActionMove);
  EXPECT_EQ(s.slots[kBodySlot].duration, 5);
  EXPECT_EQ(s.slots[kBodySlot].targetElement, s.element + 1);
  EXPECT_EQ(s.slots[kBodySlot].targetFacing, 2);
  EXPECT_EQ(s.positionA, here);
  // Facing elsewhere he turns toward the step first.
  s.facing = 6;
  s.slots[kBodySlot] = ActionSlot{};
  EXPECT_EQ(sol_StartStep(s, kActionRun), 1);
  EXPECT_EQ(s.slots[kBodySlot].code, kActionTurning);
}

}  // namespace
