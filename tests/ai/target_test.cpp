// Target assignment (the choice among links, the order of choosers, the balance with a team moved),
// the team tests over the record lists, and what a side knows of the enemy: contacts, the block threat
// words and the contact checks of the periodic update.
#include <gtest/gtest.h>

#include "ai/ai_cmd.h"
#include "ai/ai_cand.h"
#include "ai_fixture.h"
#include "map/map.h"

namespace {

struct AiTargetTest : AiTest {
  // Open ground: no cover anywhere, so every record threatens what it can reach.
  void SetUp() override {
    AiTest::SetUp();
    for (MapTile& t : g_mapTiles) t.cover[0] = t.cover[1] = t.cover[2] = 0;
  }
  // Indirect fire: no sight line or side mark is needed for a link.
  static AiTeam* Chooser(uint8_t side, int c, int r, int type = 1) {
    AiTeam* t = Team(side, c, r, type);
    t->stateFlags &= ~kStateDirectFire;
    return t;
  }
  static void Link(AiTeam* c, AiTeam* p, int32_t value) { c->links = new AiLink{p, value, c->links}; }
  static void DropLinks(AiTeam* c) {
    while (c->links) {
      AiLink* n = c->links->next;
      delete c->links;
      c->links = n;
    }
  }
  static void Assess(AiTeam* t) { loc_CopyValue(t->assessed, *t->location); }
  static int Count(uint8_t side) {
    int n = 0;
    for (AiTeam* q = ai_FirstSideTeam(side); q; q = q->nextSideAll) ++n;
    return n;
  }
};

// Links are walked in list order (the last linked first): a lower load wins, then a higher value, then
// the nearer target by (7a + 3b) x 3 / 7; every take raises the target's load.
TEST_F(AiTargetTest, ChoiceAmongLinks) {
  struct Case {
    const char* what;
    int16_t load[3];   // attacker counts of the three targets before the choice
    int32_t value[3];  // link values; 0 = no link
    int expected;      // index of the chosen target, -1 none
    int16_t loadAfter[3];
  };
  // Targets: 0 at block (1, 0), 1 at (4, 4) (far), 2 at (0, 1): 0 and 2 are equally near.
  const Case cases[] = {
      {"higher value at equal load", {0, 0, 0}, {10, 20, 0}, 1, {2, 2, 0}},
      {"lower load beats value", {0, 4, 0}, {10, 50, 0}, 0, {2, 4, 0}},
      {"every later link has more load", {4, 6, 6}, {10, 50, 60}, 0, {6, 6, 6}},
      {"equal load and value: the nearer", {0, 0, 0}, {0, 10, 10}, 2, {0, 2, 2}},
      {"equal measure: the earlier link stays", {0, 0, 0}, {10, 0, 10}, 0, {2, 0, 0}},
      {"no link: no target", {0, 0, 0}, {0, 0, 0}, -1, {0, 0, 0}},
  };
  for (const Case& k : cases) {
    AiTeam* c = Team(0, 0, 0);
    ai_SetTeamFullStrength(c, 100, 100);
    ai_SetTeamStrength(c, 100, 100);
    AiTeam* p[3] = {Team(1, 1, 0), Team(1, 4, 4), Team(1, 0, 1)};
    for (AiTeam* t : {c, p[0], p[1], p[2]}) Assess(t);
    // Links put in front: link the last one first so that the list runs 0, 1, 2.
    for (int i = 2; i >= 0; --i) {
      p[i]->attackerCount = k.load[i];
      if (k.value[i]) Link(c, p[i], k.value[i]);
    }
    ai_ChooseTarget(c);
    EXPECT_EQ(c->assignedTarget, k.expected < 0 ? nullptr : p[k.expected]) << k.what;
    for (int i = 0; i < 3; ++i) EXPECT_EQ(p[i]->attackerCount, k.loadAfter[i]) << k.what << " " << i;
    DropLinks(c);
    for (AiTeam* t : {c, p[0], p[1], p[2]}) ai_DeleteTeam(t);
  }
  // A chooser below half strength adds 1 to its target's load.
  AiTeam* weak = Team(0, 0, 0);
  ai_SetTeamFullStrength(weak, 100, 100);
  ai_SetTeamStrength(weak, 40, 100);
  AiTeam* t = Team(1, 1, 0);
  Assess(weak), Assess(t);
  Link(weak, t, 10);
  ai_ChooseTarget(weak);
  EXPECT_EQ(t->attackerCount, 1);
  DropLinks(weak);
}

// The links' worth: the threat value, weakened for a damaged target, rounded up to a multiple of 5,
// plus the matchup of the two types.
TEST_F(AiTargetTest, LinkWorthAndMatchups) {
  struct Case {
    int chooser, target;
    int16_t strength;  // of the target's full 100
    int32_t bonus;
  };
  const Case cases[] = {
      {1, 1, 100, 0},  {1, 1, 40, 0},     {1, 1, 0, 0},     {4, 9, 100, 50},   {4, 12, 100, 100},
      {9, 4, 100, 50}, {9, 15, 100, 100}, {12, 4, 100, 50}, {12, 18, 100, 30}, {12, 16, 100, 100},
  };
  for (const Case& k : cases) {
    AiTeam* c = Chooser(0, 1, 1, k.chooser);
    AiTeam* p = Team(1, 3, 1, k.target, 0);
    ai_SetTeamFullStrength(p, 100, 100);
    ai_SetTeamStrength(p, k.strength, 100);
    ai_AssignTargets(nullptr, 0, 0, 0, 0, 0);  // assesses both and sets the known flags
    MapLocation a(c->assessed), b(p->assessed);
    int32_t v = ai_ThreatValue(c, c->type, a, p, p->type, b);
    ASSERT_GE(v, 14) << k.chooser << " " << k.target;
    if (k.strength == 0)
      v = 1;
    else if (k.strength < 50)
      v /= 2;
    ASSERT_EQ(ai_CollectTargetLinks(c, 0, 0, 0), 1);
    EXPECT_EQ(c->links->target, p);
    EXPECT_EQ(c->links->value, (v + 5) / 5 * 5 + k.bonus) << k.chooser << " " << k.target << " " << k.strength;
    DropLinks(c);
    // Real-only and spotted-only skip the contact.
    EXPECT_EQ(ai_CollectTargetLinks(c, 1, 0, 0), 0);
    EXPECT_EQ(ai_CollectTargetLinks(c, 0, 1, 0), 0);
    ai_DeleteTeam(c);
    ai_DeleteTeam(p);
  }
}

// Teams with fewer links choose first: A, which can only reach X, takes it before B, whose better
// target X is then loaded, so B goes for Y. The balance with B moved restores everything.
TEST_F(AiTargetTest, FewChoicesFirstAndTheBalanceRestores) {
  AiTeam* b = Chooser(0, 1, 3, 12);
  AiTeam* a = Chooser(0, 1, 1, 1);
  AiTeam* x = Team(1, 3, 1, 4, 0);
  AiTeam* y = Team(1, 3, 3, 1, 0);
  for (AiTeam* t : {a, b, x, y}) ai_SetTeamFullStrength(t, 100, 100), ai_SetTeamStrength(t, 100, 100);
  // A keeps a candidate position in Y's block, so it makes no link to Y.
  a->candidates = new PositionCandidate;
  loc_CopyValue(a->candidates->location, Block(3, 3));
  EXPECT_EQ(ai_AssignTargets(a, 0, 0, 0, 0, 0), x);
  EXPECT_EQ(b->assignedTarget, y);
  EXPECT_EQ(ai_BestTarget(b, 0, 0), y);
  delete a->candidates;
  a->candidates = nullptr;
  // Without the restriction both have two links and share a bucket, which is filled in front from the
  // side's list (newest first): B, made first, chooses first and takes X; A then finds X loaded.
  ai_AssignTargets(nullptr, 0, 0, 0, 0, 0);
  EXPECT_EQ(b->assignedTarget, x);
  EXPECT_EQ(a->assignedTarget, y);
  AiTeam* before[4] = {a->assignedTarget, b->assignedTarget, x->assignedTarget, y->assignedTarget};
  const MapLocation assessed(b->assessed);
  int32_t e = 0, o = 0, ow = 0, ew = 0;
  AiTeam* there = ai_ForceBalanceAt(b, Block(0, 0), e, o, ow, ew);
  EXPECT_NE(there, nullptr);
  EXPECT_GT(o, 0);
  EXPECT_EQ(ow, 0);  // no enemy record targets side 0 in this assignment
  EXPECT_GT(ew, 0);
  AiTeam* after[4] = {a->assignedTarget, b->assignedTarget, x->assignedTarget, y->assignedTarget};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(after[i], before[i]) << i;
  EXPECT_EQ(b->assessed.blockColumn, assessed.blockColumn);
  EXPECT_EQ(b->assessed.blockRow, assessed.blockRow);
  // Engaged strength: each chooser counts its target's full strength.
  EXPECT_EQ(ai_EngagedStrength(0), 200);
  ai_SetTeamStrength(a, 100, 30);  // second value below half: A counts half
  EXPECT_EQ(ai_EngagedStrength(0), 150);
}

TEST_F(AiTargetTest, FriendInTheLineOfFire) {
  struct Case {
    int type;
    int fc, fr;  // the friend's block
    bool blocked;
  };
  // The shooter at (0, 2) aims at (4, 2), due east.
  const Case cases[] = {
      {1, 2, 2, true},   // between, on the bearing
      {1, 2, 1, false},  // off the bearing
      {1, 4, 2, true},   // at the target's distance
      {7, 4, 3, true},   // direct-fire types: any friend within a block of the target
      {7, 2, 2, false},
  };
  for (const Case& k : cases) {
    AiTeam* c = Team(0, 0, 2, k.type);
    AiTeam* f = Team(0, k.fc, k.fr);
    ai_AssignTargets(nullptr, 0, 0, 0, 0, 0);
    EXPECT_EQ(ai_FriendInLineOfFire(c, Block(4, 2)), k.blocked) << k.type << " " << k.fc << "," << k.fr;
    ai_DeleteTeam(c);
    ai_DeleteTeam(f);
  }
  AiTeam* c = Team(0, 2, 2);
  EXPECT_FALSE(ai_FriendInLineOfFire(c, Block(2, 2)));  // the shooter's own block
}

TEST_F(AiTargetTest, TeamTests) {
  AiTeam* t = Team(0, 2, 2);
  AiTeam* e = Team(1, 4, 4);
  // Redirecting: a fire order never; a defend order while the player's order runs; else AI control.
  struct Redirect {
    int32_t order, control;
    bool may;
  };
  for (const Redirect& r :
       {Redirect{0, kControlAi, true}, Redirect{0, kControlOrder, false}, Redirect{kGoalFireOrder, kControlAi, false},
        Redirect{kGoalDefend, kControlOrder, true}, Redirect{kGoalMove, kControlPlayer, false}}) {
    t->control = r.control;
    t->orderGoal = r.order ? goal_New(t, r.order) : nullptr;
    EXPECT_EQ(ai_MayRedirectTeam(t), r.may) << r.order << " " << r.control;
    goal_Free(t->orderGoal);
    t->orderGoal = nullptr;
  }
  for (int type = 0; type <= 20; ++type)
    EXPECT_EQ(ai_IsArmourThreatType(type), type == 4 || (type >= 11 && type <= 16) || type == 19) << type;
  // Aimed fire near the team: an attack on it, or fire within one tile (two for the aimed-near test).
  EXPECT_FALSE(ai_IsTargetOfEnemy(t));
  Goal* attack = goal_New(e, kGoalAttackTeam);
  attack->targetId = t->id;
  e->steps = attack;
  EXPECT_TRUE(ai_IsTargetOfEnemy(t));
  EXPECT_TRUE(ai_IsEngaged(t));
  goal_Free(e->steps);
  struct Fire {
    int dx;
    bool target, near;
  };
  for (const Fire& f : {Fire{1, true, true}, Fire{2, false, true}, Fire{3, false, false}}) {
    MapLocation at;
    loc_InitFromTileXY(at, int16_t(t->location->tileX + f.dx), t->location->tileY, 5, nullptr);
    e->steps = goal_NewFireAt(e, at, 0);
    EXPECT_EQ(ai_IsTargetOfEnemy(t), f.target) << f.dx;
    EXPECT_EQ(ai_FireAimedNear(e, t, MapLocation()), f.near) << f.dx;
    goal_Free(e->steps);
  }
  e->steps = nullptr;
  // Counts and known records.
  EXPECT_EQ(ai_RealTeamCount(1), 1);
  EXPECT_EQ(ai_SpottedTeamCount(1), 0);
  EXPECT_FALSE(ai_SideHasKnownRecord(1));
  e->stateFlags |= kStateSpotted;
  EXPECT_EQ(ai_SpottedTeamCount(1), 1);
  EXPECT_TRUE(ai_SideHasKnownRecord(1));
  EXPECT_EQ(ai_RecordAtBlock(1, Block(4, 4)), e);
  e->stateFlags &= ~kStateSpotted;
  EXPECT_EQ(ai_RecordAtBlock(1, Block(4, 4)), nullptr);  // an unseen real team is not known
  AiTeam* c = Team(1, 3, 3, 1, 0);
  EXPECT_TRUE(ai_SideHasKnownRecord(1));
  EXPECT_EQ(ai_RecordAtBlock(1, Block(3, 3)), c);
}

TEST_F(AiTargetTest, ChanceUnion) {
  struct Case {
    int32_t a, b, expected;
  };
  for (const Case& k :
       {Case{64, 64, 96}, Case{0, 50, 50}, Case{50, 0, 50}, Case{127, 127, 128}, Case{128, 30, 128}, Case{200, 10, 0}})
    EXPECT_EQ(ai_ChanceUnion(k.a, k.b), k.expected) << k.a << " " << k.b;
}

// Block threat words: seeded from the exposure (128 seeds 127), raised by the enemy records that see
// the block (a contact counts half, and only the first), zero on a hazard block.
TEST_F(AiTargetTest, BlockThreatWords) {
  for (BlockInfo& b : g_blockInfo)
    for (auto& row : b.exposure) row[0] = row[1] = 0;
  map_BlockInfoAt(0, 0)->exposure[0][0] = 128;
  AiTeam* q = Team(1, 2, 2, 1, 0);
  AiTeam* second = Team(1, 2, 2, 1, 0);
  const MapLocation target = Block(4, 2);
  See(*q->location, target);
  ai_SetBlockHazard(4, 4, true);
  See(*q->location, Block(4, 4));
  ai_MarkBlockThreatStale();
  EXPECT_EQ(ai_UpdateBlockThreat(), 1);
  EXPECT_FALSE(ai_BlockThreatStale());
  // The unseen corner keeps its seeds: foot 127 from an exposure of 128, armour 0.
  EXPECT_EQ(ai_BlockEnemyThreat(0, Block(0, 0), 0), 127);
  EXPECT_EQ(ai_BlockEnemyThreat(1, Block(0, 0), 0), 127);
  EXPECT_EQ(ai_BlockEnemyThreat(0, Block(0, 0), 1), 0);
  MapLocation from(*q->location), to(target);
  const int32_t w = ai_ThreatValue(q, 1, from, nullptr, 1, to);
  ASSERT_GE(w, 2);
  MapLocation from2(*q->location), to2(target);
  const int32_t armour = ai_ThreatValue(q, 1, from2, nullptr, 12, to2);
  // Side 1's contact threatens side 0's teams there; the second contact in sight adds nothing.
  EXPECT_EQ(ai_BlockEnemyThreat(0, target, 0), w / 2);
  EXPECT_EQ(ai_BlockEnemyThreat(0, target, 2), std::min(armour, 127));
  EXPECT_EQ(ai_BlockEnemyThreat(1, target, 0), 0);
  EXPECT_EQ(ai_BlockEnemyThreat(0, Block(4, 4), 0), 0);  // hazard
  EXPECT_EQ(ai_BlockEnemyThreat(0, Block(4, 4), 1), 0);
  EXPECT_EQ(ai_BlockEnemyThreat(2, target, 0), 0);
  (void)second;
}

// A spotted team that drops out of sight leaves a contact, unless its side already has one there.
TEST_F(AiTargetTest, ContactsWhereTeamsWentOutOfSight) {
  AiTeam* q = Team(1, 3, 3, 12);
  ai_SetTeamFullStrength(q, 90, 80);
  q->stateFlags |= kStateSpotted | kStateSpotted2;
  const int before = Count(1);
  ai_UpdateContacts();  // without an instance the team is not seen any more
  EXPECT_FALSE(q->stateFlags & kStateSpotted);
  ASSERT_EQ(Count(1), before + 1);
  AiTeam* c = ai_FirstSideTeam(1);
  EXPECT_EQ(c->real, 0);
  EXPECT_EQ(c->type, 12);  // seen well the last time: the contact copies the team
  EXPECT_EQ(ai_TeamFullStrength(c), ai_TeamFullStrength(q));
  EXPECT_EQ(c->location->blockColumn, 3);
  q->stateFlags |= kStateSpotted;
  ai_UpdateContacts();
  EXPECT_EQ(Count(1), before + 1);
  // A team seen only once leaves a plain contact of type 1.
  AiTeam* r = Team(1, 1, 3, 12);
  r->stateFlags |= kStateSpotted;
  ai_UpdateContacts();
  ASSERT_EQ(Count(1), before + 3);
  EXPECT_EQ(ai_FirstSideTeam(1)->type, 1);
}

// An observer that keeps seeing an empty contact place removes contacts on its 6th and 7th looks; its
// count then wraps. A contact in a block where its side has a spotted team goes at once.
TEST_F(AiTargetTest, ContactChecksOfThePeriodicUpdate) {
  AiTeam* s = Team(0, 0, 0);
  auto contact = [&]() {
    AiTeam* c = Team(1, 2, 2, 1, 0);
    See(*s->location, *c->location);
    return c;
  };
  int16_t id = contact()->id;
  for (int look = 1; look <= 5; ++look) {
    ai_PeriodicUpdate();
    ASSERT_NE(ai_TeamById(id), nullptr) << look;
  }
  ai_PeriodicUpdate();
  EXPECT_EQ(ai_TeamById(id), nullptr);
  id = contact()->id;
  ai_PeriodicUpdate();
  EXPECT_EQ(ai_TeamById(id), nullptr);  // 7th look
  id = contact()->id;
  ai_PeriodicUpdate();
  EXPECT_NE(ai_TeamById(id), nullptr);  // the count wrapped to 0
}

}  // namespace

namespace {

// On a block without tile attributes every mark of the side goes down one step for each enemy team
// that sees the block; an unseen block keeps its marks.
TEST_F(AiTargetTest, MarksDecayWhereTheEnemySees) {
  const MapLocation block = Block(2, 2);
  map_SetBlockMark(0, block, 0, 2);  // facings 7, 0 and 1
  ai_DecayMarks(block, 0);
  EXPECT_TRUE(map_BlockHasMark(0, block, 0));
  AiTeam* e = Team(1, 4, 2);
  See(*e->location, block);
  ai_DecayMarks(block, 0);
  for (uint8_t f : {7, 0, 1}) EXPECT_TRUE(map_BlockHasMark(0, block, f)) << int(f);  // 2 -> 1
  ai_DecayMarks(block, 0);
  for (uint8_t f = 0; f < 8; ++f) EXPECT_FALSE(map_BlockHasMark(0, block, f)) << int(f);
  // The other side's marks are not touched by its own teams' sight.
  map_SetBlockMark(1, block, 4, 1);
  ai_DecayMarks(block, 1);
  EXPECT_TRUE(map_BlockHasMark(1, block, 4));
  EXPECT_FALSE(ai_BlockSetOf(Block(9, 9), 0, 0));
}

}  // namespace
