// Self-directed planning and the position choice: the choices of plan state 0, the allowed blocks,
// the three scoring passes and a whole position search from the decision to the waypoint steps.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <tuple>
#include <utility>

#include "ai/ai_cmd.h"
#include "ai/ai_cand.h"
#include "ai/ai_start.h"
#include "ai_fixture.h"
#include "data/db.h"
#include "map/map.h"
#include "map/path.h"
#include "shell/rnd.h"
#include "sim/team_state.h"

namespace {

struct AiPlanTest : AiTest {
  void SetUp() override {
    AiTest::SetUp();
    path_InitSearch();
    rnd_SetSeed(4242);
    for (MapTile& t : g_mapTiles) t.cover[0] = t.cover[1] = t.cover[2] = 0;
    ai_SetSecond(10);
  }
  // A team with a self-directed goal of the given aggression.
  static AiTeam* Planner(int c, int r, int type = 1, uint8_t aggression = 0) {
    AiTeam* t = Team(0, c, r, type);
    t->cohesive = 0;  // keeps it out of the reserve
    t->orderGoal = goal_NewSelfDirected(t);
    t->orderGoal->aggression = aggression;
    return t;
  }
  static void CoverBlock(int c, int r, int32_t cover) {
    for (int y = 3 * r; y < 3 * r + 3; ++y)
      for (int x = 3 * c; x < 3 * c + 3; ++x) g_mapTiles[size_t(y * g_mapHeader.columns + x)].cover[0] = cover;
  }
};

TEST_F(AiPlanTest, AGunWithoutATargetGivesUpAndPauses) {
  AiTeam* gun = Planner(2, 2, 14);
  gun->mobility = 0;
  Goal* step = ai_PlanSelfDirected(gun);
  ASSERT_NE(step, nullptr);
  EXPECT_EQ(step->type, kGoalPause);
  EXPECT_EQ(step->value, 2);
  EXPECT_EQ(gun->orderGoal, nullptr);
  EXPECT_TRUE(gun->flags & kTeamConsidered);
  goal_Free(step);
}

// With no enemy known a team may idle by a roll against a base that its aggression, cover and kind
// set; a foot team in poor cover at aggression 0 (26 - 33) never does, one at aggression 2 often does.
TEST_F(AiPlanTest, IdlingByTheRoll) {
  struct Case {
    uint8_t aggression;
    bool idles;
  };
  for (const Case& c : {Case{0, false}, Case{2, true}}) {
    int idled = 0;
    for (int i = 0; i < 20; ++i) {
      AiTeam* t = Planner(2, 2, 1, c.aggression);
      Goal* step = ai_PlanSelfDirected(t);
      if (step) {
        EXPECT_EQ(step->type, kGoalHide);
        ++idled;
        goal_Free(step);
      } else {
        ASSERT_NE(t->orderGoal, nullptr);
        EXPECT_EQ(t->orderGoal->planState, 1);  // no choice: the position search starts
        EXPECT_NE(t->route, nullptr);
      }
      ai_DeleteTeam(t);
    }
    EXPECT_EQ(idled > 0, c.idles) << int(c.aggression) << " idled " << idled;
  }
}

TEST_F(AiPlanTest, AllowedBlocksLeaveOutFullAndClosedBlocks) {
  AiTeam* t = Planner(2, 2);
  t->footprint = 2;
  for (int r = 0; r < 5; ++r)
    for (int c = 0; c < 5; ++c) Team(0, c, r)->footprint = 8;
  BlockSet* allowed = ai_AllowedBlocks(t, 0);
  ASSERT_NE(allowed, nullptr);
  for (int i = 0; i < 25; ++i) EXPECT_EQ(allowed->Has(i), i == 2 * 5 + 2) << i;
  delete allowed;
  // One more unit of room (occupancy 7) lets a footprint of 2 in; a closed block stays out.
  for (AiTeam* q = ai_FirstSideRealTeam(0); q; q = q->nextSideReal)
    if (q != t) q->footprint = 7;
  map_BlockInfoAt(4, 4)->tileCost[0][0] = 1000;
  allowed = ai_AllowedBlocks(t, 0);
  for (int i = 0; i < 25; ++i) EXPECT_EQ(allowed->Has(i), i != 24) << i;
  delete allowed;
  // A foot team keeps out of blocks with hazardous tiles, except its own.
  map_BlockInfoAt(0, 1)->anyHazardous = 1;
  map_BlockInfoAt(2, 2)->anyHazardous = 1;
  allowed = ai_AllowedBlocks(t, 0);
  for (int i = 0; i < 25; ++i) EXPECT_EQ(allowed->Has(i), i != 24 && i != 5) << i;
  delete allowed;
}

// A victory location of the enemy two blocks away in the final phase is worth 6W (free) or 5W (taken)
// at aggression 0: 60 or 50 more than an own one.
TEST_F(AiPlanTest, VictoryLocationWorthInTheFinalPhase) {
  sim_TickState().deadline = 2000;
  sim_TickState().clock = 0;
  ai_Tick(0);
  ASSERT_EQ(ai_InFinalPhase(), 1);
  struct Case {
    int8_t owner;
    bool taken;
    int32_t more;
  };
  int32_t base = 0;
  for (const Case& c : {Case{0, false, 0}, Case{1, false, 60}, Case{1, true, 50}}) {
    AiTeam* enemy = Team(1, 4, 0, 1, 0);  // a contact: an enemy is known
    AiTeam* t = Planner(0, 0);
    AiTeam* holder = c.taken ? Team(0, 2, 2) : nullptr;
    t->members = 2;
    if (holder) holder->members = 2;  // few members: no crowding term
    ai_AddVictoryLocation(c.owner, 2, 2, 10);
    ai_RequestRoute(t);
    ASSERT_EQ(ai_ScorePositions(t), 1);
    const PositionCandidate* v = ai_FindCandidate(t->orderGoal->candidates, Block(2, 2));
    ASSERT_NE(v, nullptr);
    if (c.owner == 0) base = v->carried[0];
    EXPECT_EQ(v->carried[0] - base, c.more) << int(c.owner) << " " << c.taken;
    ai_FreeVictoryLocations();
    ai_DeleteTeam(t);
    ai_DeleteTeam(enemy);
    if (holder) ai_DeleteTeam(holder);
  }
}

TEST_F(AiPlanTest, OwnBlockThatScoresBestEndsTheSearchThere) {
  AiTeam* t = Planner(1, 1);
  t->stateFlags &= ~kStateDirectFire;  // indirect fire: the contact is a target without a sight line
  Team(1, 3, 1, 1, 0);                 // a contact in reach: a main threat wherever the team stands
  Goal* G = t->orderGoal;
  G->planState = 2;
  for (const auto& [c, r, score] : {std::tuple{3, 3, 0}, std::tuple{1, 1, 40}, std::tuple{0, 3, 5}}) {
    MapLocation l = Block(c, r);
    G->candidates = ai_NewCandidate(G->candidates, l);
    G->candidates->score = G->candidates->carried[0] = int16_t(score);
  }
  EXPECT_EQ(ai_ScoreThreats(t), 0);
  EXPECT_EQ(G->planState, 6);
  EXPECT_EQ(G->candidates, nullptr);
  EXPECT_EQ(G->location->blockColumn, 1);
  EXPECT_EQ(G->location->blockRow, 1);
}

// Equal scores after the way there: the cheaper walk wins.
TEST_F(AiPlanTest, EqualScoresGoToTheCheaperWay) {
  AiTeam* t = Planner(0, 0);
  Goal* G = t->orderGoal;
  for (int c : {1, 2}) map_BlockInfoAt(c, 0)->neighbourCost[6][0] += 50;  // entering eastward costs more
  for (const auto& [c, r] : {std::pair{2, 0}, std::pair{0, 2}}) {
    G->candidates = ai_NewCandidate(G->candidates, Block(c, r));
    G->candidates->score = 10;
  }
  loc_CopyValue(*G->location, Block(4, 4));  // no candidate there: the threshold is -9
  EXPECT_EQ(ai_ScoreRoutes(t), 1);
  ASSERT_NE(G->candidates, nullptr);
  EXPECT_EQ(G->location->blockColumn, 0);
  EXPECT_EQ(G->location->blockRow, 2);
  EXPECT_LT(G->candidates->score1, G->candidates->next->score1);
  EXPECT_EQ(G->candidates->score, G->candidates->next->score);
}

// From the decision to waypoint steps: the well-covered block is chosen, the route searched and the
// steps lead there; their time limits are capped at the goal's value.
TEST_F(AiPlanTest, APositionSearchEndsInWaypointsToTheChoice) {
  Team(1, 4, 0, 1, 0);  // a contact far off: an enemy is known, nobody idles
  AiTeam* t = Planner(0, 4);
  CoverBlock(3, 3, 511);
  Goal* steps = nullptr;
  int16_t seen = 0;
  for (int call = 0; call < 20 && !steps && t->orderGoal; ++call) {
    steps = ai_PlanSelfDirected(t);
    if (t->orderGoal) seen = int16_t(seen | (1 << t->orderGoal->planState));
  }
  ASSERT_NE(steps, nullptr);
  ASSERT_NE(t->orderGoal, nullptr);
  EXPECT_EQ(seen & 0x7E, 0x7E) << seen;  // states 1 to 6 were passed
  EXPECT_EQ(t->orderGoal->location->blockColumn, 3);
  EXPECT_EQ(t->orderGoal->location->blockRow, 3);
  const Goal* last = steps;
  for (const Goal* s = steps; s; s = s->next) {
    EXPECT_EQ(s->type, kGoalWaypoint);
    EXPECT_LE(s->value, t->orderGoal->value);
    last = s;
  }
  EXPECT_EQ(last->location->blockColumn, 3);
  EXPECT_EQ(last->location->blockRow, 3);
  goal_Free(steps);
}

TEST_F(AiPlanTest, RoutesFailingAtEveryCandidateEndWithAPause) {
  AiTeam* t = Planner(0, 0);
  Goal* G = t->orderGoal;
  for (BlockInfo& b : g_blockInfo) {
    for (auto& row : b.neighbourBlocked) row[0] = 1;
    for (auto& row : b.tileCost) row[0] = kImpassableCost;
  }
  ai_RequestRoute(t);
  for (const auto& [c, r] : {std::pair{4, 4}, std::pair{3, 4}})
    G->candidates = ai_NewCandidate(G->candidates, Block(c, r));
  loc_CopyValue(*G->location, G->candidates->location);
  G->planState = 4;
  Goal* step = nullptr;
  for (int call = 0; call < 12 && t->orderGoal; ++call) step = ai_PlanSelfDirected(t);
  EXPECT_EQ(t->orderGoal, nullptr);
  ASSERT_NE(step, nullptr);
  EXPECT_EQ(step->type, kGoalPause);
  EXPECT_EQ(step->value, 2);
  goal_Free(step);
}

}  // namespace

namespace {

// The driver plans AI teams to steps tick by tick; when the battle's AI is reset every route record
// is back in the search pool.
TEST_F(AiPlanTest, TheDriverPlansTeamsToStepsAndGivesTheRoutesBack) {
  Team(1, 4, 0, 1, 0);  // a contact far off
  AiTeam* teams[3] = {Team(0, 0, 4), Team(0, 1, 4), Team(0, 0, 3)};
  for (AiTeam* t : teams) t->cohesive = 0;
  CoverBlock(3, 3, 511);
  CoverBlock(2, 1, 400);
  for (int tick = 0; tick < 200; ++tick) {
    sim_TickState().clock = 1000 + tick * 10;
    ai_Tick(1);
  }
  for (AiTeam* t : teams) EXPECT_NE(t->steps, nullptr) << t->id;
  int used = 0;
  for (const SearchNode& n : g_pathSearch.records) used += n.inUse;
  EXPECT_GT(used, 0);  // the teams hold their routes
  ai_Reset();
  for (const SearchNode& n : g_pathSearch.records) ASSERT_EQ(n.inUse, 0);
}

}  // namespace

namespace {

// A command team (types 17..19) at block (0, 0) with its own leader's command level, and own teams of
// the side standing in the blocks given, each with its own morale.
struct CommandTypeTest : AiPlanTest {
  int16_t savedLevels[9] = {};
  void SetUp() override {
    AiPlanTest::SetUp();
    std::copy(std::begin(TeamLevelTable), std::end(TeamLevelTable), std::begin(savedLevels));
    TeamLevelTable[8] = 50;  // 50 half-elements: a reach of 6 tiles
    g_units.teams[0].assign(12, TeamInstance{});
    for (size_t i = 0; i < g_units.teams[0].size(); ++i) g_units.teams[0][i].index = int16_t(i);
    team_ResetExtras();
    ai_SetSecond(10);
  }
  void TearDown() override {
    std::copy(std::begin(savedLevels), std::end(savedLevels), std::begin(TeamLevelTable));
    team_ResetExtras();
    g_units.teams[0].clear();
    AiPlanTest::TearDown();
  }
  AiTeam* Commander(int type, int16_t level) {
    AiTeam* t = Planner(0, 0, type);
    t->instance = &g_units.teams[0][0];
    team_Extra(*t->instance)->ownCommandLevel = level;
    return t;
  }
  AiTeam* Own(int c, int r, int32_t morale) {
    AiTeam* p = Team(0, c, r, 1);
    p->instance = &g_units.teams[0][size_t(++used)];
    p->instance->morale = morale;
    return p;
  }
  // A fresh set of records for the next case.
  void Restart() {
    ai_Reset();  // the block records go with it
    los_LoadTable("/nonexistent/none");
    path_InitSearch();
    used = 0;
    ai_SetSecond(10);
  }
  int used = 0;
};

// The first draw of the generator from a seed, as the plan's roll reads it.
int RollOf(uint32_t seed) {
  rnd_SetSeed(seed);
  const int roll = ai_Random() % 100;
  rnd_SetSeed(seed);
  return roll;
}

// A commander goes toward the own team of the weakest will outside its reach when the roll clears
// 10 per near team plus 10; the route ends at the point stepped m blocks toward that team.
TEST_F(CommandTypeTest, MovesTowardAWeakTeamOutsideItsReachByTheRoll) {
  struct Case {
    int type;
    int16_t level;
    int nearTeams;
    bool spotted;
    int posture;  // the order goal's arrival posture after a move
  };
  const Case cases[] = {{17, 0, 0, false, 0}, {17, 8, 3, true, 11}, {18, 8, 1, true, 0}, {19, 0, 0, false, 0}};
  for (const Case& c : cases) {
    int moved = 0, stayed = 0;
    for (uint32_t seed = 1; seed <= 25; ++seed) {
      AiTeam* t = Commander(c.type, c.level);
      const int16_t before = t->orderGoal->location->tileIndex;
      if (c.spotted) t->stateFlags |= kStateSpotted;
      for (int i = 0; i < c.nearTeams; ++i) Own(1, 0, 400);  // within 4 tiles: near
      Own(4, 4, 150);                                        // band 0, far off
      const int roll = RollOf(seed);
      Goal* step = ai_PlanCommandType(t);
      const bool expectMove = roll >= 10 * c.nearTeams + 10;
      if (expectMove) {
        ++moved;
        ASSERT_NE(step, nullptr) << c.type << " " << seed;
        const Goal* last = step;
        for (const Goal* s = step; s; s = s->next) {
          EXPECT_EQ(s->type, kGoalWaypoint) << c.type << " " << seed;
          last = s;
        }
        // r = 6 or 0 tiles; tile distance 12: m = (12 - r + 2) / 3 blocks toward block (4, 4).
        const int m = (12 - (c.level == 8 ? 6 : 0) + 2) / 3;
        EXPECT_EQ(t->orderGoal->location->blockColumn, m) << c.type << " " << seed;
        EXPECT_EQ(t->orderGoal->location->blockRow, m) << c.type << " " << seed;
        EXPECT_EQ(last->location->blockColumn, m) << c.type << " " << seed;
        EXPECT_EQ(t->orderGoal->arrivalPosture, c.posture) << c.type << " " << seed;
      } else {
        ++stayed;
        // No target known: type 17 idles, the others get nothing; the goal keeps its place.
        if (c.type == 17) {
          ASSERT_NE(step, nullptr);
          EXPECT_NE(step->type, kGoalWaypoint);
        } else {
          EXPECT_EQ(step, nullptr);
        }
        EXPECT_EQ(t->orderGoal->location->tileIndex, before);
        EXPECT_EQ(t->orderGoal->arrivalPosture, 0);
      }
      goal_Free(step);
      Restart();
    }
    EXPECT_GT(moved, 0) << c.type;
    EXPECT_GT(stayed, 0) << c.type;
  }
}

// Who is a candidate: teams outside the reach whose morale band is 2 or less, ranked by blocks away
// plus band, ties to the nearer; nine near teams make the roll impossible; no candidate: no draw.
TEST_F(CommandTypeTest, TheCandidateAndWhenNoneIsTaken) {
  {
    AiTeam* t = Commander(17, 0);
    Own(4, 0, 250);  // band 2, tile distance 12: m 4, rank 6
    Own(2, 2, 250);  // band 2, tile distance 6: m 2, rank 4
    Own(0, 3, 150);  // band 0, tile distance 9: m 3, rank 3 (the pick)
    Own(1, 1, 300);  // band 3: never a candidate
    uint32_t seed = 1;
    while (RollOf(seed) < 10) ++seed;
    Goal* step = ai_PlanCommandType(t);
    ASSERT_NE(step, nullptr);
    EXPECT_EQ(t->orderGoal->location->blockColumn, 0);
    EXPECT_EQ(t->orderGoal->location->blockRow, 3);
    goal_Free(step);
    Restart();
  }
  {
    AiTeam* t = Commander(18, 8);
    const int16_t before = t->orderGoal->location->tileIndex;
    for (int i = 0; i < 9; ++i) Own(1, 1, 400);
    Own(4, 4, 100);
    for (uint32_t seed = 1; seed <= 20; ++seed) {
      rnd_SetSeed(seed);
      EXPECT_EQ(ai_PlanCommandType(t), nullptr) << seed;
      EXPECT_EQ(t->orderGoal->location->tileIndex, before) << seed;
    }
    Restart();
  }
  {
    AiTeam* t = Commander(18, 0);
    Own(4, 4, 300);  // band 3 only
    rnd_SetSeed(77);
    const uint32_t expected = rnd_Next();
    rnd_SetSeed(77);
    EXPECT_EQ(ai_PlanCommandType(t), nullptr);
    EXPECT_EQ(rnd_Next(), expected);  // nothing was drawn
  }
}

}  // namespace
