// The AI's victory locations, objective choice, visibility, plan groups and battle start.
#include <gtest/gtest.h>

#include "ai/ai_start.h"
#include "ai_fixture.h"
#include "data/instance_types.h"
#include "data/setup.h"

namespace {

// Exercises the AI's objective list, team visibility, battle start and spotting on the 5 x 5 block
// grid that AiTest builds. Tests write gameKind and rule flags into the shared game set-up, so the
// fixture creates one after the base set-up has freed it, keeps a copy and writes it back before
// the base tear-down. Victory locations form a list with the newest first; ai_NextVictoryLocation
// starts it on null and returns null at its end, which is how Count walks it. Expected results
// therefore depend on the order in which a test adds locations and teams.
struct AiStartTest : AiTest {
  void SetUp() override {
    AiTest::SetUp();
    // This has to follow AiTest::SetUp, which frees any set-up left from an earlier test; created
    // sooner, it would be gone before the copy is taken.
    if (!game_Setup()) game_CreateSetup();
    saved = *game_Setup();
  }
  void TearDown() override {
    *game_Setup() = saved;
    AiTest::TearDown();
  }
  static int Count() {
    int n = 0;
    for (VictoryLocation* v = ai_NextVictoryLocation(nullptr); v; v = ai_NextVictoryLocation(v)) ++n;
    return n;
  }
  GameSetup saved;
};

// Doubling needs both the value 50 and kind 2 or 3: kind 3 turns 50 into 100 but leaves 200 as it
// is, and kind 4 leaves 50.
TEST_F(AiStartTest, FiftyPointLocationsCountDoubleInOperationsOnly) {
  struct Case {
    int32_t gameKind, value, points;
  } cases[] = {{1, 50, 50}, {2, 50, 100}, {3, 50, 100}, {4, 50, 50}, {3, 200, 200}, {1, 51, 51}};
  for (const Case& c : cases) {
    ai_FreeVictoryLocations();
    // The kind must be set before the location is added, because the points are stored in the
    // record and read straight back.
    game_Setup()->gameKind = c.gameKind;
    ai_AddVictoryLocation(0, 1, 2, c.value);
    VictoryLocation* v = ai_NextVictoryLocation(nullptr);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->points, c.points) << "kind " << c.gameKind << " value " << c.value;
    EXPECT_EQ(v->location->blockColumn, 1);
    EXPECT_EQ(v->location->blockRow, 2);
    EXPECT_EQ(v->location->place, -1);
    EXPECT_EQ(v->location->element, 5);
    EXPECT_EQ(map_BlockInfoAt(1, 2)->victoryLocation, 1);
  }
}

// Valid columns and rows run from 0 to 4, so column 5 and row -1 are refused without a record and
// four additions leave two.
TEST_F(AiStartTest, NewestLocationComesFirstAndOffGridOnesAreNotAdded) {
  ai_AddVictoryLocation(0, 0, 0, 10);
  ai_AddVictoryLocation(1, 4, 4, 20);
  ai_AddVictoryLocation(1, 5, 0, 30);  // off the 5 x 5 grid
  ai_AddVictoryLocation(1, 0, -1, 40);
  ASSERT_EQ(Count(), 2);
  VictoryLocation* first = ai_NextVictoryLocation(nullptr);
  EXPECT_EQ(first->points, 20);
  EXPECT_EQ(ai_NextVictoryLocation(first)->points, 10);
  // Each location is its block's centre tile, so a copy stepped tile by tile starts on the map.
  for (VictoryLocation* v = first; v; v = ai_NextVictoryLocation(v)) {
    EXPECT_EQ(v->location->place, -1);
    EXPECT_EQ(v->location->element, 5);
    EXPECT_EQ(v->location->tileIndex, map_TileOfBlockPlace(v->blockColumn, v->blockRow, -1)) << v->points;
  }
  ai_FreeVictoryLocations();
  EXPECT_EQ(ai_NextVictoryLocation(nullptr), nullptr);
}

// Owner 2 is no side, so the capture fails and the owner stays -1; block (3, 3) holds no location,
// so a valid side fails there too.
TEST_F(AiStartTest, CaptureNeedsAKnownOwnerAndALocationInTheBlock) {
  ai_AddVictoryLocation(-1, 2, 2, 10);
  EXPECT_FALSE(ai_CaptureVictoryLocation(2, 2, 2));
  EXPECT_EQ(ai_NextVictoryLocation(nullptr)->owner, -1);
  EXPECT_FALSE(ai_CaptureVictoryLocation(3, 3, 0));
  EXPECT_TRUE(ai_CaptureVictoryLocation(2, 2, 1));
  EXPECT_EQ(ai_NextVictoryLocation(nullptr)->owner, 1);
}

// With range 1 from (0, 0), the locations at (2, 0) and (0, 2) are reached by the wider second
// choice, while (1, 1) is one step away diagonally and counts as within range.
TEST_F(AiStartTest, ObjectiveChoicePrefersForeignLocationsNearThenFar) {
  const MapLocation from = Block(0, 0);
  // Two foreign locations within 2 blocks but not within 1: the later one in list order wins.
  ai_AddVictoryLocation(1, 2, 0, 10);   // listed last
  ai_AddVictoryLocation(-1, 0, 2, 20);  // listed first
  VictoryLocation* v = ai_VictoryLocationNear(from, 0, 0, 1);
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(v->points, 10);
  // A foreign location within range is taken at once.
  ai_AddVictoryLocation(1, 1, 1, 30);
  v = ai_VictoryLocationNear(from, 0, 0, 1);
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(v->points, 30);
  // For side 1 only the unowned one at (0, 2) is foreign.
  v = ai_VictoryLocationNear(from, 1, 0, 1);
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(v->points, 20);
  // Nothing is far enough for a range of 0 except along the facing.
  EXPECT_EQ(ai_VictoryLocationNear(Block(4, 4), 0, 0, 0), nullptr);
}

// A side's own location is chosen when the facing is at most one eighth turn off its direction.
// With east as 2, facings 1, 2 and 3 choose it, while 4 and 6 do not.
TEST_F(AiStartTest, OwnLocationsInRangeAreChosenAlongTheFacing) {
  const MapLocation from = Block(2, 2);
  ai_AddVictoryLocation(0, 3, 2, 10);  // own, one block to the east of from
  const uint8_t east = loc_FacingTo(from, *ai_NextVictoryLocation(nullptr)->location);
  ASSERT_LT(east, 8);
  struct Case {
    int facing;
    bool chosen;
  } cases[] = {
      {east, true}, {(east + 1) % 8, true}, {(east + 7) % 8, true}, {(east + 2) % 8, false}, {(east + 4) % 8, false}};
  for (const Case& c : cases) {
    VictoryLocation* v = ai_VictoryLocationNear(from, 0, uint8_t(c.facing), 1);
    EXPECT_EQ(v != nullptr, c.chosen) << "facing " << c.facing;
  }
  // Out of range nothing is chosen along the facing either.
  EXPECT_EQ(ai_VictoryLocationNear(Block(0, 2), 0, east, 1), nullptr);
}

TEST_F(AiStartTest, PlanGroups) {
  // Groups 0 to 3 take plans from a low run and again from 8 upward: 3 and 5 share group 2 with 12
  // and 14. Plans -1, 18 and 40 belong to no group and give 255.
  const std::pair<int32_t, uint8_t> cases[] = {{-1, 255}, {0, 0},  {8, 0},  {1, 1},    {2, 1},   {9, 1},
                                               {11, 1},   {3, 2},  {5, 2},  {12, 2},   {14, 2},  {6, 3},
                                               {7, 3},    {15, 3}, {17, 3}, {18, 255}, {40, 255}};
  for (const auto& [plan, group] : cases) EXPECT_EQ(ai_PlanGroup(plan), group) << "plan " << plan;
}

TEST_F(AiStartTest, VisibilityFromTheInstanceOrTheSeeEnemyRule) {
  TeamInstance instance;
  AiTeam* t = Team(0, 1, 1);
  ASSERT_NE(t, nullptr);
  // Starting from 9 proves that the call writes the flag even when the team has no instance.
  uint8_t seen = 9;
  EXPECT_EQ(ai_TeamVisibility(t, seen), 0);  // no instance
  EXPECT_EQ(seen, 0);
  t->instance = &instance;
  const std::pair<uint8_t, int16_t> levels[] = {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 4}};
  for (const auto& [level, expected] : levels) {
    instance.visibility = level;
    EXPECT_EQ(ai_TeamVisibility(t, seen), expected);
    // The level is returned unchanged, but the team counts as seen from level 2 on.
    EXPECT_EQ(seen, level >= 2 ? 1 : 0);
  }
  // The observing side (side 1 for a side-0 team) sees everything under its rule flag.
  instance.visibility = 0;
  // Flag 0 must not reveal a side-0 team; the result rises from 0 to 4 only once flag 1 is set as
  // well.
  game_Setup()->ruleFlags[kRuleSeeEnemy0] = 1;
  EXPECT_EQ(ai_TeamVisibility(t, seen), 0);
  game_Setup()->ruleFlags[kRuleSeeEnemy1] = 1;
  EXPECT_EQ(ai_TeamVisibility(t, seen), 4);
  EXPECT_EQ(seen, 1);
  // The instance is a local that ends before tear-down resets the records, so the team must let go
  // of it here.
  t->instance = nullptr;
}

TEST_F(AiStartTest, BattleStartSetsTheOccupantSidesOfLocationBlocksAndClearsMarks) {
  ai_AddVictoryLocation(0, 1, 3, 10);
  BlockInfo* block = map_BlockInfoAt(1, 3);
  BlockInfo* other = map_BlockInfoAt(2, 3);
  // 0x9F leaves bits 5 and 6 clear, the two that hold the occupant side, so a change to any other
  // bit would show.
  block->aiState = 0x9Fu;  // occupant bits clear, the others set
  other->aiState = 0x9Fu;
  AiTeam* a = Team(0, 0, 0);
  AiTeam* b = Team(1, 4, 4);
  a->flags |= kTeamMarked;
  b->flags |= kTeamMarked;
  ai_BattleStart();
  // No team stands in (1, 3), so the occupant is 255, which masks to 3; shifted by 5 that is 0x60
  // and the block ends as 0xFF. The block without a location keeps 0x9F.
  const uint32_t side = map_BlockOccupantSide(*ai_NextVictoryLocation(nullptr)->location) & 3u;
  EXPECT_EQ(block->aiState, 0x9Fu | (side << 5));
  EXPECT_EQ(other->aiState, 0x9Fu);
  EXPECT_EQ(a->flags & kTeamMarked, 0u);
  EXPECT_EQ(b->flags & kTeamMarked, 0u);
  EXPECT_TRUE(ai_BlockThreatStale());
  EXPECT_EQ(ai_TeamCount(), 2);
}

TEST_F(AiStartTest, SpottingRemovesPresumedPositionsAnEnemyTeamSees) {
  AiTeam* observer = Team(0, 0, 0);
  AiTeam* seenPosition = Team(1, 1, 0, 1, 0);
  AiTeam* hiddenPosition = Team(1, 4, 4, 1, 0);
  ASSERT_TRUE(observer && seenPosition && hiddenPosition);
  See(*observer->location, *seenPosition->location);
  const uint8_t facing = loc_FacingTo(*observer->location, *seenPosition->location);
  // The test depends on concealment below 52 at the position, so this is asserted first and a
  // changed fixture map fails here rather than in the spotting checks.
  const bool concealed = map_TileConcealForType(seenPosition->type, *seenPosition->location, int8_t(facing)) >= 52;
  ASSERT_FALSE(concealed) << "the open fixture map gives no concealment";
  ai_SpotTeams();
  bool seenKept = false, hiddenKept = false;
  // The spotted record may already be freed, so its pointer is compared with the list entries and
  // never followed.
  for (AiTeam* t = ai_FirstTeam(); t; t = t->nextGlobal) {
    seenKept |= t == seenPosition;
    hiddenKept |= t == hiddenPosition;
  }
  EXPECT_FALSE(seenKept);
  EXPECT_TRUE(hiddenKept);
  EXPECT_EQ(ai_TeamCount(), 2);
}

}  // namespace

namespace {

TEST_F(AiStartTest, ResetFreesTheLocationsRecordsAndBlockTableAndRestartsTheNames) {
  ai_AddVictoryLocation(0, 1, 1, 10);
  Team(0, 0, 0);
  Team(1, 2, 2);
  ai_Reset();
  EXPECT_EQ(ai_NextVictoryLocation(nullptr), nullptr);
  EXPECT_EQ(ai_TeamCount(), 0);
  EXPECT_EQ(map_BlockInfoAt(1, 1), nullptr);
  // The reset dropped the block table, and blocks have no info until it is loaded again; the
  // location added below needs it.
  los_LoadTable("/nonexistent/none");
  AiTeam* t = Team(0, 0, 0);
  ASSERT_NE(t, nullptr);
  // Two teams named Alpha existed before the reset, so the number 1 shows that name counting began
  // again.
  EXPECT_STREQ(t->name, "Alpha 1");
  // The block's flag went with the table; a location added again sets it again.
  ai_AddVictoryLocation(0, 1, 1, 10);
  EXPECT_EQ(map_BlockInfoAt(1, 1)->victoryLocation, 1);
}

}  // namespace
