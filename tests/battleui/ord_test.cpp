// Order records and queues: target point, submit rule, drain into goals, outcomes, path points,
// stale orders, side control, kinds shown for goals, deployment moves and the clicked cell.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "../shell/res_fixture.h"
#include "battle_fixture.h"
#include "ai/ai.h"
#include "battleui/ord.h"
#include "data/db.h"
#include "data/game.h"
#include "data/setup.h"
#include "map/map_types.h"

namespace {

// A goal of the fake goal engine; the order code only ever holds it as an opaque pointer.
struct FakeGoal {
  int32_t type = 0;
  int32_t speed = 3;
  // 1 marks a goal the AI made for itself; 0 marks one given through an order. Make starts goals
  // at 1 and giveGoal clears it, and the outcome code tells the two apart by it.
  int32_t ordered = 1;
  int32_t smoke = 0;
  AiTeam* owner = nullptr;
};

// One call a service received: its label and its arguments as numbers, in the order the fake lists
// them. Pointers are left out or reduced to a flag or an index.
struct Call {
  std::string what;
  std::vector<int32_t> args;
};

// Everything the fake neighbours saw, and what they answer.
struct Fakes {
  // A replaced goal stays here until the fixture is gone, so pointers to it that tests or records
  // still hold do not dangle.
  std::vector<FakeGoal*> goals;  // owned
  std::map<AiTeam*, Goal*> current;
  std::map<AiTeam*, Goal*> chain;
  std::vector<Call> calls;
  std::vector<OrderPoint> path;
  std::vector<std::pair<std::string, int32_t>> lines;  // text, colour class
  bool server = false, client = false, makeGoals = true, lessonAllows = true;
  bool inRange = true, forKind2 = true;
  OrderRecord* retargeted = nullptr;
  // setTeamControl and setDefaultControl append to the same list, so the entries of a side are
  // expected in pairs: a team's control, then its default control.
  std::vector<int32_t> controls[2];  // per side: team control, default control pairs

  // With makeGoals off this returns null, the answer for a goal that cannot be made. Otherwise the
  // new goal is recorded with its owner and cast to Goal; G casts it back.
  Goal* Make(AiTeam* ai, int32_t type, int32_t speed = 3) {
    if (!makeGoals) return nullptr;
    auto* g = new FakeGoal{type, speed, 1, 0, ai};
    goals.push_back(g);
    return reinterpret_cast<Goal*>(g);
  }
  ~Fakes() {
    for (FakeGoal* g : goals) delete g;
  }
  int Count(const std::string& what) const {
    int n = 0;
    for (const Call& c : calls) n += c.what == what;
    return n;
  }
  // Null when no such call was made; a test that dereferences the result relies on the call having
  // happened.
  const Call* Last(const std::string& what) const {
    for (auto it = calls.rbegin(); it != calls.rend(); ++it)
      if (it->what == what) return &*it;
    return nullptr;
  }
};

// The services are lambdas without captures, so they reach the running test's state through this
// pointer. SetUp sets it before it installs them and TearDown clears it last.
Fakes* F = nullptr;
FakeGoal* G(Goal* g) { return reinterpret_cast<FakeGoal*>(g); }

// Starts from the default services and overwrites the ones these tests watch, so a service not
// listed here keeps its default. A fake records its call, gives a canned answer, or does both.
void InstallFakes() {
  OrderServices& s = ord_Services();
  s = ord_DefaultServices();
  s.newMove = [](AiTeam* ai, uint8_t c, uint8_t r, int16_t style, uint8_t place, int32_t param, int32_t speed,
                 uint8_t e) {
    F->calls.push_back({"move", {c, r, style, place, param, speed, e}});
    return F->Make(ai, 2, speed);
  };
  s.newMovePath = [](AiTeam* ai, int16_t, int32_t, int32_t speed, const OrderPoint* p, int32_t n) {
    F->calls.push_back({"path", {n}});
    F->path.assign(p, p + n);
    return F->Make(ai, 2, speed);
  };
  s.newDefend = [](AiTeam* ai, uint8_t facing, int32_t, int32_t) {
    F->calls.push_back({"defend", {facing}});
    return F->Make(ai, 9);
  };
  s.newFire = [](AiTeam* ai, uint8_t c, uint8_t r, uint8_t place, AiTeam* target, uint8_t e) {
    F->calls.push_back({"fire", {c, r, place, target ? 1 : 0, e}});
    return F->Make(ai, 12);
  };
  // Like the goal engine: the replaced goal is reported (code 2, handed over so not quiet) before it goes.
  s.giveGoal = [](AiTeam* ai, Goal* goal) {
    F->calls.push_back({"give", {}});
    // The old goal is reported while it is still the team's current goal, so ord_ReportOutcome can
    // match it to its order; the new goal takes its place afterwards. When the second of two
    // orders is carried out, this is what removes the first.
    if (Goal* old = F->current[ai]) {
      G(old)->ordered = 0;
      ord_ReportOutcome(old, kOutcomeSuperseded);
    }
    F->current[ai] = goal;
    G(goal)->ordered = 0;
  };
  s.setTeamControl = [](AiTeam* ai, int32_t c) {
    F->calls.push_back({"control", {c}});
    F->controls[ai->instance->side].push_back(c);
  };
  s.setDefaultControl = [](AiTeam* ai, int32_t c) { F->controls[ai->instance->side].push_back(c); };
  s.currentGoal = [](AiTeam* ai) { return F->current[ai]; };
  s.waypointGoals = [](AiTeam* ai) { return F->chain[ai]; };
  s.goalOwner = [](Goal* g) { return g ? G(g)->owner : nullptr; };
  s.goalType = [](Goal* g) { return g ? G(g)->type : -1; };
  s.goalSpeed = [](Goal* g) { return g ? G(g)->speed : 3; };
  s.goalIsOrdered = [](Goal* g) { return g ? G(g)->ordered : 1; };
  s.goalSmokeFlag = [](Goal* g) { return g ? G(g)->smoke : 0; };
  s.toggleCeaseFire = [](int32_t side) { F->calls.push_back({"ceasefire", {side}}); };
  s.hasWeaponInRange = [](TeamInstance*, int32_t) { return F->inRange; };
  s.weaponForFireKind = [](TeamInstance*, int32_t, int32_t*, int32_t) { return F->forKind2; };
  s.lessonAllowsOrder = [](OrderRecord*) { return F->lessonAllows; };
  s.lessonOrderDone = [](OrderRecord* r) { F->calls.push_back({"lessonDone", {r->kind}}); };
  s.playSound = [](int32_t type) { F->calls.push_back({"sound", {type}}); };
  s.playSideAt = [](int32_t type, int32_t side, int32_t x, int32_t y) {
    F->calls.push_back({"speech", {type, side, x, y}});
  };
  s.postTeamMessage = [](TeamInstance*, const char* line, int32_t colour) { F->lines.push_back({line, colour}); };
  s.placeTeam = [](TeamInstance* t, int16_t tile, uint8_t e) {
    F->calls.push_back({"place", {tile, e}});
    t->tile = tile;
    t->element = e;
    t->facing = 3;  // placing turns the team
  };
  s.retargetedOrder = []() { return F->retargeted; };
  s.isServer = []() { return F->server; };
  s.isClient = []() { return F->client; };
  s.sendOrder = [](const OrderRecord* r) { F->calls.push_back({"SM_ORDER", {r->teamIndex}}); };
  s.clientSendOrder = [](const OrderRecord* r) { F->calls.push_back({"CM_ORDER", {r->teamIndex}}); };
  s.sendOrderUpdate = [](int16_t i, int8_t side, int32_t type, int32_t code, int32_t quiet) {
    F->calls.push_back({"SM_ORDER_UPDATE", {i, side, type, code, quiet}});
  };
  s.sendOrderRemove = [](int8_t side, int16_t i, uint8_t finished) {
    F->calls.push_back({"SM_ORDER_REMOVE", {side, i, finished}});
  };
  s.sendTeamDelta = [](TeamInstance* t) { F->calls.push_back({"delta", {t->index}}); };
  s.sendTeamFacing = [](TeamInstance* t, int16_t tile, uint8_t e) {
    F->calls.push_back({"facing", {t->index, tile, e}});
  };
  // Records the tile as it stands at the call, which shows that the cell was changed before the
  // refresh.
  s.clientUpdateTeamCell = [](TeamInstance* t) { F->calls.push_back({"refresh", {t->tile}}); };
}

constexpr int kTeams = 4;

// Runs order records through their life against fake services: built, submitted to the pending
// queue, drained by ord_DispatchPending into a goal on the active queue, and removed when
// ord_ReportOutcome or a stale check ends them. SetUp installs the services before it makes the
// queues and the battle, and links teams and AI teams both ways, since orders go from team to AI
// and the fakes go back from AI to team. A test changes a team, the setup or a fake answer and
// then checks queues and recorded calls.
class OrdTest : public ::testing::Test {
 protected:
  void SetUp() override {
    F = &fakes;
    InstallFakes();
    ord_CreateQueues();
    setup = testbattle::MakeBattle(32, 30, kTeams, 33, 0);
    // 1 is a battle still being fought here; ord_DropStaleOrders removes nothing once the code is
    // 2.
    game_NewGameRecord()->resultCode = 1;
    for (int side = 0; side < 2; ++side) {
      for (int i = 0; i < kTeams; ++i) {
        ai[side][i].instance = &g_units.teams[side][i];
        g_units.teams[side][i].ai = &ai[side][i];
      }
    }
  }
  // The queues are emptied while the fakes are installed and the units exist. The goals are freed
  // later still, with the `fakes` member.
  void TearDown() override {
    ord_ClearQueues();
    ord_Services() = ord_DefaultServices();
    testbattle::FreeBattle();
    F = nullptr;
  }
  TeamInstance* Team(int side, int i) { return &g_units.teams[side][i]; }
  // The caller owns the record until it hands it to ord_Submit. A null team is allowed; the
  // refused-order test then fills in side and index itself.
  OrderRecord* MoveOrder(TeamInstance* team, int32_t x = 200, int32_t y = 200, int32_t kind = kOrderMove) {
    OrderRecord* r = ord_New();
    r->kind = kind;
    ord_SetTeam(r, team);
    ord_SetType(r, kOrderTypeMove);
    ord_SetTarget(r, x, y);
    return r;
  }
  // Submits a move order for the team and runs one drain: the order ends up active.
  OrderRecord* ActiveMove(TeamInstance* team) {
    EXPECT_TRUE(ord_Submit(MoveOrder(team)));
    ord_DispatchPending();
    return ord_FindByTeam(ord_ActiveQueue(), team->side, team->index);
  }
  std::vector<OrderRecord*> Records(OrderQueue* q) {
    std::vector<OrderRecord*> v;
    for (OrderRecord* r = q->head; r; r = r->next) v.push_back(r);
    return v;
  }

  Fakes fakes;
  AiTeam ai[2][kTeams];
  GameSetup* setup = nullptr;
};

TEST_F(OrdTest, NewRecordCarriesTheCreationValues) {
  OrderRecord* r = ord_New();
  EXPECT_EQ(r->kind, -1);
  EXPECT_EQ(r->element, 5);
  // The same value that ord_SetTarget gives for the centre tile of a block, so it does not by
  // itself mean that no target was set.
  EXPECT_EQ(r->blockPlace, 255);
  EXPECT_EQ(r->moveStyle, 2);
  EXPECT_EQ(r->moveParam, 3);
  EXPECT_EQ(r->speed, 3);
  EXPECT_EQ(r->teamIndex, -1);
  EXPECT_EQ(r->side, -1);
  EXPECT_EQ(r->targetTeamIndex, -1);
  EXPECT_EQ(r->team, nullptr);
  ord_SetTeam(r, Team(1, 2));
  EXPECT_EQ(r->teamIndex, 2);
  EXPECT_EQ(r->side, 1);
  EXPECT_EQ(r->pathTeam, Team(1, 2));
  ord_Free(r);
}

TEST_F(OrdTest, QueueLinksStayConsistentThroughUnlinks) {
  OrderQueue q;
  OrderRecord* a = ord_New();
  OrderRecord* b = ord_New();
  OrderRecord* c = ord_New();
  OrderRecord* stranger = ord_New();
  for (OrderRecord* r : {a, b, c}) ord_Append(&q, r);
  ord_Unlink(&q, stranger);  // not in the queue: nothing changes
  EXPECT_EQ(q.count, 3);
  ord_Unlink(&q, b);
  EXPECT_EQ(Records(&q), (std::vector<OrderRecord*>{a, c}));
  EXPECT_EQ(a->next, c);
  EXPECT_EQ(c->prev, a);
  EXPECT_EQ(b->next, nullptr);
  ord_Unlink(&q, a);
  ord_Unlink(&q, c);
  EXPECT_EQ(q.count, 0);
  EXPECT_EQ(q.head, nullptr);
  EXPECT_EQ(q.tail, nullptr);
  for (OrderRecord* r : {a, b, c, stranger}) ord_Free(r);
}

// Map of 32 x 30 tiles: 10 block columns (W/3), 10 block rows.
TEST_F(OrdTest, TargetPointGivesBlockPlaceAndElementInsideTheMap) {
  // (175, 75) is tile column 4, row 1: block column 4 / 3 = 1, row 1 / 3 = 0, and the middle tile
  // of the block, hence place 255. Within the tile the remainders 15 and 35 give element 3 * 4 + 1
  // = 13. For x = 5000 the last tile column is 31, and 31 / 3 = 10 is lowered to 9.
  struct Case {
    int32_t x, y, column, row, place, element;
  } cases[] = {
      {0, 0, 0, 0, 7, 0},      {175, 75, 1, 0, 255, 13},  // centre tile of its block
      {5000, 10, 9, 0, 0, 7},                             // right of the map: last column; block column 10 lowered to 9
      {-7, 50, 0, 0, 6, 4},                               // left of the map: column 0, element from x = 0
      {50, 9999, 0, 9, 4, 13},                            // below the map: last row
      {100, 100, 0, 0, 3, 10}, {85, 125, 0, 1, 1, 0},
  };
  for (const Case& c : cases) {
    OrderRecord r;
    ord_SetTarget(&r, c.x, c.y);
    SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
    // The target keeps the point as given, even outside the map; the block, place and element are
    // what get clamped.
    EXPECT_EQ(r.targetX, c.x);
    EXPECT_EQ(r.targetY, c.y);
    EXPECT_EQ(r.blockColumn, c.column);
    EXPECT_EQ(r.blockRow, c.row);
    EXPECT_EQ(r.blockPlace, c.place);
    EXPECT_EQ(r.element, c.element);
  }
}

TEST_F(OrdTest, ClickCellIsStoredAsTileAndElement) {
  ord_SetClickCell(175, 75);
  EXPECT_EQ(ord_GetClickTile(), 1 * 32 + 4);
  EXPECT_EQ(ord_GetClickElement(), 13);
  ord_SetClickCell(-20, 99999);  // clamped into the map
  // Row 29 and column 0 after clamping. The element is in the bottom row at the left edge, 3 * 4 +
  // 0 = 12.
  EXPECT_EQ(ord_GetClickTile(), 29 * 32);
  EXPECT_EQ(ord_GetClickElement(), 12);
}

TEST_F(OrdTest, SubmitRefusesTeamsThatCannotTakeOrders) {
  // Status 2 is refused at submit; status 1, tested further down, passes there and is dropped at
  // the drain.
  Team(0, 1)->status = 2;
  Team(0, 2)->body.teamType = -1;
  EXPECT_FALSE(ord_Submit(MoveOrder(Team(0, 1))));
  EXPECT_FALSE(ord_Submit(MoveOrder(Team(0, 2))));
  OrderRecord* outside = MoveOrder(nullptr);
  outside->side = 0;
  outside->teamIndex = 99;  // no such team
  EXPECT_FALSE(ord_Submit(outside));
  EXPECT_EQ(ord_PendingQueue()->count, 0);

  setup->gameKind = kGameTutorial;
  fakes.lessonAllows = false;
  EXPECT_FALSE(ord_Submit(MoveOrder(Team(0, 0))));
  EXPECT_EQ(ord_PendingQueue()->count, 0);
}

TEST_F(OrdTest, DuringDeploymentANewOrderReplacesTheTeamsPendingOne) {
  setup->battleStarted = 0;
  ASSERT_TRUE(ord_Submit(MoveOrder(Team(0, 0), 100, 100)));
  ASSERT_TRUE(ord_Submit(MoveOrder(Team(0, 1), 100, 100)));
  OrderRecord* second = MoveOrder(Team(0, 0), 300, 300, kOrderSneak);
  ASSERT_TRUE(ord_Submit(second));
  EXPECT_EQ(ord_PendingQueue()->count, 2);
  EXPECT_EQ(ord_PendingKind(Team(0, 0)), kOrderSneak);
  // The replacement was appended and the old order taken out, so the other team's order is now at
  // the head.
  EXPECT_EQ(ord_FirstPending()->team, Team(0, 1));
}

// Once the battle runs, a second order does not replace the pending one. The drain carries out the
// first, then the second, whose giveGoal reports the first goal as superseded; that ends the first
// order, which is why two moves are made but one order stays active.
TEST_F(OrdTest, TwoOrdersBetweenTicksRunInOrderAndTheFirstLeavesSilently) {
  ASSERT_TRUE(ord_Submit(MoveOrder(Team(0, 0), 100, 100, kOrderMove)));
  ASSERT_TRUE(ord_Submit(MoveOrder(Team(0, 0), 300, 300, kOrderMoveFast)));
  EXPECT_EQ(ord_PendingQueue()->count, 2);
  ord_DispatchPending();
  EXPECT_EQ(ord_PendingQueue()->count, 0);
  EXPECT_EQ(fakes.Count("move"), 2);
  EXPECT_EQ(fakes.Count("give"), 2);
  ASSERT_EQ(ord_ActiveQueue()->count, 1);
  EXPECT_EQ(ord_FirstActive()->kind, kOrderMoveFast);
  EXPECT_TRUE(fakes.lines.empty());  // superseded: no line
  EXPECT_EQ(fakes.Last("control")->args[0], 1);
  EXPECT_EQ(fakes.Count("sound"), 2);  // one order sound for each executed order
}

TEST_F(OrdTest, StatusOneIsAcceptedButNotExecuted) {
  Team(0, 0)->status = 1;
  EXPECT_TRUE(ord_Submit(MoveOrder(Team(0, 0))));
  ord_DispatchPending();
  EXPECT_EQ(fakes.Count("move"), 0);
  EXPECT_EQ(ord_ActiveQueue()->count, 0);
  EXPECT_EQ(ord_PendingQueue()->count, 0);
}

TEST_F(OrdTest, ExecuteHandsTheRecordsValuesToTheGoalMakers) {
  OrderRecord* path = MoveOrder(Team(0, 0), 9999, 9999);
  for (int i = 0; i < kOrderWaypoints; ++i) path->waypoints[i] = {i * 40, i * 20};
  path->waypointCount = kOrderWaypoints;
  ASSERT_TRUE(ord_Submit(path));

  Team(1, 3)->status = 4;
  OrderRecord* fire = ord_New();
  fire->kind = kOrderFire;
  ord_SetTeam(fire, Team(0, 1));
  ord_SetType(fire, kOrderTypeFire);
  ord_SetTarget(fire, 175, 75);
  ord_SetTargetTeam(fire, Team(1, 3));  // out of action: fire at the place
  // A path count left on a fire order is cleared when the order is carried out.
  fire->waypointCount = 3;
  ASSERT_TRUE(ord_Submit(fire));

  OrderRecord* defend = ord_New();
  defend->kind = kOrderDefend;
  ord_SetTeam(defend, Team(0, 2));
  ord_SetType(defend, kOrderTypeDefend);
  defend->facing = 6;
  ASSERT_TRUE(ord_Submit(defend));

  ord_DispatchPending();
  EXPECT_EQ(fakes.Count("move"), 0);
  ASSERT_EQ(fakes.path.size(), 20u);
  EXPECT_EQ(fakes.path[19].x, 19 * 40);
  EXPECT_EQ(fakes.path[19].y, 19 * 20);
  // Block (1, 0), centre place 255 and element 13 come from the point (175, 75); the 0 before the
  // 13 means no target team, as that team is out of action.
  EXPECT_EQ(fakes.Last("fire")->args, (std::vector<int32_t>{1, 0, 255, 0, 13}));
  EXPECT_EQ(fire->waypointCount, 0);
  EXPECT_EQ(fakes.Last("defend")->args[0], 6);
  EXPECT_EQ(ord_ActiveQueue()->count, 3);
}

// Submitting succeeds in both cases, since the goal is made later, at the drain. A null goal must
// not reach giveGoal, whose fake would dereference it.
TEST_F(OrdTest, OrdersWhoseGoalCannotBeMadeAreDiscarded) {
  fakes.makeGoals = false;
  EXPECT_TRUE(ord_Submit(MoveOrder(Team(0, 0))));
  OrderRecord* odd = MoveOrder(Team(0, 1));
  ord_SetType(odd, 7);  // no goal of that type
  EXPECT_TRUE(ord_Submit(odd));
  ord_DispatchPending();
  EXPECT_EQ(ord_ActiveQueue()->count, 0);
  EXPECT_EQ(fakes.Count("give"), 0);
}

// The cease-fire request waits in the pending queue like an order, but the drain toggles the
// side's cease-fire and puts nothing on the active queue.
TEST_F(OrdTest, CeaseFireTogglesTheRequestingSide) {
  setup->localSide = 1;
  ord_QueueCeaseFire();
  ASSERT_EQ(ord_PendingQueue()->count, 1);
  ord_DispatchPending();
  EXPECT_EQ(fakes.Last("ceasefire")->args[0], 1);
  EXPECT_EQ(ord_ActiveQueue()->count, 0);
}

TEST_F(OrdTest, ClientSendsEveryPendingOrderAndKeepsNone) {
  setup->network = 1;
  fakes.client = true;
  ASSERT_TRUE(ord_Submit(MoveOrder(Team(0, 0))));
  ASSERT_TRUE(ord_Submit(MoveOrder(Team(0, 1))));
  // Submitting sends nothing as a server would; the orders leave for the server at the drain, and
  // no goal is made on the client.
  EXPECT_EQ(fakes.Count("SM_ORDER"), 0);
  ord_DispatchPending();
  EXPECT_EQ(fakes.Count("CM_ORDER"), 2);
  EXPECT_EQ(fakes.Count("move"), 0);
  EXPECT_EQ(ord_PendingQueue()->count, 0);
  EXPECT_EQ(ord_ActiveQueue()->count, 0);
}

TEST_F(OrdTest, ServerMirrorsSubmittedOrdersAndOutcomesOfTheOtherSide) {
  setup->network = 1;
  fakes.server = true;
  ASSERT_TRUE(ord_Submit(MoveOrder(Team(1, 2))));
  EXPECT_EQ(fakes.Last("SM_ORDER")->args[0], 2);
  OrderRecord* order = ord_FindByTeam(ord_PendingQueue(), 1, 2);
  ord_DispatchPending();
  ASSERT_EQ(ord_FirstActive(), order);
  EXPECT_EQ(fakes.Count("sound"), 0);  // the other player's order
  ord_ReportOutcome(fakes.current[&ai[1][2]], 0);
  // Team index 2, side 1, goal type 2, code 0, not quiet. The removal message below has side and
  // index the other way round, then finished 0 because the whole order has ended.
  EXPECT_EQ(fakes.Last("SM_ORDER_UPDATE")->args, (std::vector<int32_t>{2, 1, 2, 0, 0}));
  EXPECT_EQ(fakes.Count("delta"), 1);
  EXPECT_EQ(fakes.Last("SM_ORDER_REMOVE")->args, (std::vector<int32_t>{1, 2, 0}));
  EXPECT_TRUE(fakes.lines.empty());  // the client posts it
  EXPECT_EQ(ord_ActiveQueue()->count, 0);
}

// The library member is constructed before SetUp and outlives TearDown, so texts can be looked up
// throughout the test.
class OrdTextTest : public OrdTest {
 protected:
  testres::InstalledLibrary library;
};

TEST_F(OrdTextTest, OutcomeCodesGiveTheirLineAndColourOrNone) {
  struct Case {
    int32_t code;
    int32_t text;  // -1: no line
    int32_t colour;
    // These two matter for code 19: no weapon in range gives 31001; in range but with no weapon
    // for the fire kind gives 31000; with both true it is 30999.
    bool inRange = true, forKind2 = true;
  } cases[] = {
      {0, 256, 3},
      {6, 262, 3},
      {7, 30995, 3},
      {8, 264, 3},
      {11, 267, 3},
      {12, 30996, 0},
      {13, -1, 0},
      {17, -1, 0},
      {18, 30998, 1},
      {19, 31001, 1, false, true},
      {19, 30999, 1, true, true},
      {19, 31000, 1, true, false},
      {20, 30997, 2},
      {21, 19404, 3},
      {22, -1, 0},
      {26, -1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    fakes.lines.clear();
    fakes.inRange = c.inRange;
    fakes.forKind2 = c.forKind2;
    // The last argument, quiet, mutes the speech and not the line, so this test sees texts alone.
    ord_PostOutcomeMessage(1, 0, 9, c.code, 1);
    if (c.text < 0) {
      EXPECT_TRUE(fakes.lines.empty());
      continue;
    }
    ASSERT_EQ(fakes.lines.size(), 1u);
    std::string expected = res_GetString(c.text);
    if (c.code <= 7) expected.replace(expected.find("%s"), 2, res_GetString(30843));
    EXPECT_EQ(fakes.lines[0].first, expected);
    EXPECT_EQ(fakes.lines[0].second, c.colour);
  }
}

// Team 1 of side 0 stands on tile 33 (column 1, row 1 of the 32-column map), element 5.
TEST_F(OrdTextTest, SpeechFollowsGoalTypeAndCodeUnlessQuiet) {
  struct Case {
    int32_t goalType, code, quiet, teamClass, sound;  // -1: no speech
    uint8_t vehicle = 255;
  } cases[] = {
      {2, 0, 0, 0, 37},       {1, 10, 0, 0, 53}, {2, 21, 0, 0, 70},    {2, 1, 0, 0, -1},
      {2, 0, 1, 0, -1},       {4, 0, 0, 0, 43},  {4, 20, 0, 1, 46, 0}, {12, 20, 0, 22, 46, 0},
      {13, 20, 0, 13, 43, 0}, {5, 20, 0, 2, 43}, {9, 20, 0, 0, -1},    {13, 0, 0, 0, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.goalType << "/" << c.code << "/" << c.teamClass);
    fakes.calls.clear();
    Team(0, 1)->teamClass = c.teamClass;
    Team(0, 1)->body.vehicle = c.vehicle;
    ord_PostOutcomeMessage(1, 0, c.goalType, c.code, c.quiet);
    if (c.sound < 0) {
      EXPECT_EQ(fakes.Count("speech"), 0);
      continue;
    }
    ASSERT_EQ(fakes.Count("speech"), 1);
    // Column 1 and row 1 start at 40. Element 5 is column 1, row 1 inside the tile, so 10 is
    // added, and 5 more reach its middle: 55 for both x and y.
    EXPECT_EQ(fakes.Last("speech")->args, (std::vector<int32_t>{c.sound, 0, 40 + 10 + 5, 40 + 10 + 5}));
  }
}

TEST_F(OrdTextTest, AnEndedOrderIsReportedRemovedAndTheLessonTold) {
  setup->gameKind = kGameTutorial;
  ActiveMove(Team(0, 0));
  ASSERT_EQ(ord_ActiveQueue()->count, 1);
  ord_ReportOutcome(reinterpret_cast<Goal*>(&fakes), 0);  // a goal no order holds
  EXPECT_EQ(ord_ActiveQueue()->count, 1);
  ord_ReportOutcome(fakes.current[&ai[0][0]], 0);
  EXPECT_EQ(ord_ActiveQueue()->count, 0);
  ASSERT_EQ(fakes.lines.size(), 1u);
  EXPECT_NE(fakes.lines[0].first.find(res_GetString(30841)), std::string::npos);
  EXPECT_EQ(fakes.Count("lessonDone"), 1);
  EXPECT_EQ(fakes.Count("SM_ORDER_REMOVE"), 0);  // not a server
}

// The team AI takes an ended goal off its team before it reports the end: the order of a player's
// goal is found by its team then, an AI-made goal or a superseded one ends no order.
TEST_F(OrdTextTest, AGoalTakenOffItsTeamBeforeItsEndIsReportedStillEndsItsOrder) {
  setup->gameKind = kGameTutorial;
  ActiveMove(Team(0, 0));
  Goal* goal = fakes.current[&ai[0][0]];
  ASSERT_NE(goal, nullptr);
  // Leaves no current goal to match, so the order has to be found through the goal's owner
  // instead.
  fakes.current[&ai[0][0]] = nullptr;
  G(goal)->ordered = 1;  // made by the AI
  ord_ReportOutcome(goal, 0);
  EXPECT_EQ(ord_ActiveQueue()->count, 1);
  G(goal)->ordered = 0;  // the player's order
  // A superseded goal looked up by team could lead to the order that replaced it, so nothing is
  // ended.
  ord_ReportOutcome(goal, kOutcomeSuperseded);
  EXPECT_EQ(ord_ActiveQueue()->count, 1);
  ord_ReportOutcome(goal, 0);
  EXPECT_EQ(ord_ActiveQueue()->count, 0);
  EXPECT_EQ(fakes.Count("lessonDone"), 1);
}

// A format text names the goal word once and is otherwise copied as it stands, within 79 characters.
TEST_F(OrdTest, OutcomeLineTakesOnlyTheGoalWordAndStopsAt79Characters) {
  testres::UseResourceText(
      "S 30025 Texts\nS 30026 Missing\nS 30027 A text is missing.\nS 30843 Defend\n"
      "S 256 %s %d %n %s 100%% and a tail that runs on well past what one line of the log can hold\n");
  res_OpenLibrary();
  ord_PostOutcomeMessage(0, 0, 9, 0, 1);
  res_CloseLibrary();
  ASSERT_EQ(fakes.lines.size(), 1u);
  // The first %s becomes the goal word and %% becomes %. The %d, the %n and the second %s stay as
  // text, so no argument is read for them.
  const std::string full = "Defend %d %n %s 100% and a tail that runs on well past what one line of the log can hold";
  EXPECT_EQ(fakes.lines[0].first, full.substr(0, 79));
}

TEST_F(OrdTest, PathPointReachedKeepsTheOrderWithOnePointFewer) {
  setup->network = 1;
  fakes.server = true;
  OrderRecord* r = MoveOrder(Team(0, 0));
  for (int i = 0; i < 3; ++i) r->waypoints[i] = {i, i};
  r->waypointCount = 3;
  // The grabbed index must follow its point: with point 0 gone, index 2 becomes 1 and still means
  // the same point.
  r->waypointGrabbed = 1;
  r->grabbedWaypoint = 2;
  ASSERT_TRUE(ord_Submit(r));
  ord_DispatchPending();
  ord_ReportOutcome(fakes.current[&ai[0][0]], kOutcomeWaypointReached);
  ASSERT_EQ(ord_FirstActive(), r);
  EXPECT_EQ(r->waypointCount, 2);
  EXPECT_EQ(r->waypoints[0].x, 1);
  EXPECT_EQ(r->grabbedWaypoint, 1);
  EXPECT_EQ(fakes.Last("SM_ORDER_REMOVE")->args, (std::vector<int32_t>{0, 0, 1}));
}

TEST_F(OrdTest, DroppingAPathPointAlsoTrimsTheCopyBeingRetargeted) {
  OrderRecord order, copy;
  for (int i = 0; i < 4; ++i) order.waypoints[i] = copy.waypoints[i] = {10 * i, 0};
  order.waypointCount = copy.waypointCount = 4;
  order.waypointGrabbed = 1;
  order.grabbedWaypoint = 0;
  copy.grabbedWaypoint = 3;
  fakes.retargeted = &copy;
  ord_DropWaypoint(&order);
  EXPECT_EQ(order.waypointCount, 3);
  EXPECT_EQ(order.grabbedWaypoint, 0);
  EXPECT_EQ(copy.waypointCount, 3);
  EXPECT_EQ(copy.grabbedWaypoint, 2);
  EXPECT_EQ(copy.waypoints[0].x, 10);

  OrderRecord empty;  // a peer may name an order that has no points left
  empty.waypointGrabbed = 1;
  empty.grabbedWaypoint = 1;
  fakes.retargeted = nullptr;
  ord_DropWaypoint(&empty);
  EXPECT_EQ(empty.waypointCount, 0);
  EXPECT_EQ(empty.grabbedWaypoint, 1);
}

TEST_F(OrdTest, StaleOrdersAreRemovedOnceWithoutAMessage) {
  setup->network = 1;
  fakes.server = true;
  ActiveMove(Team(0, 0));
  ActiveMove(Team(0, 1));
  OrderRecord* fire = ord_New();
  fire->kind = kOrderFire;
  ord_SetTeam(fire, Team(0, 2));
  ord_SetType(fire, kOrderTypeFire);
  ord_SetTargetTeam(fire, Team(1, 0));
  ASSERT_TRUE(ord_Submit(fire));
  ord_DispatchPending();
  ord_QueueCeaseFire();  // side-wide: never stale
  ASSERT_EQ(ord_ActiveQueue()->count, 3);

  // Team 1 can no longer act and team 2's target is out of action, so two of the three active
  // orders are stale. The one for team 0 stays.
  Team(0, 1)->status = 1;
  Team(1, 0)->status = 4;
  fakes.calls.clear();
  ord_DropStaleOrders();
  EXPECT_EQ(ord_ActiveQueue()->count, 1);
  EXPECT_EQ(ord_FirstActive()->team, Team(0, 0));
  EXPECT_EQ(ord_PendingQueue()->count, 1);
  EXPECT_EQ(fakes.Count("SM_ORDER_REMOVE"), 2);
  EXPECT_TRUE(fakes.lines.empty());

  game_Current()->resultCode = 2;  // battle over: nothing is removed
  Team(0, 0)->status = 3;
  ord_DropStaleOrders();
  EXPECT_EQ(ord_ActiveQueue()->count, 1);
}

TEST_F(OrdTest, SideControlGoesToThePlayersSides) {
  struct Case {
    int32_t network, localSide;
    int32_t control0, control1;  // team control given to each side's teams
    // In a network game both sides have a player, so both get control 2 and neither is
    // computer-commanded. In a single game the side other than localSide gets 0 and its flag is 1.
    uint8_t computer0, computer1;
  } cases[] = {{0, 0, 2, 0, 0, 1}, {0, 1, 0, 2, 1, 0}, {1, 0, 2, 2, 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.localSide + 2 * c.network);
    setup->network = c.network;
    setup->localSide = static_cast<uint8_t>(c.localSide);
    fakes.controls[0].clear();
    fakes.controls[1].clear();
    ord_AssignSideControl();
    const int32_t expected[2] = {c.control0, c.control1};
    for (int side = 0; side < 2; ++side) {
      ASSERT_EQ(fakes.controls[side].size(), 2u * kTeams);
      EXPECT_EQ(fakes.controls[side][0], expected[side]);
      EXPECT_EQ(fakes.controls[side][1], expected[side] == 2 ? 1 : 0);  // default control
    }
    EXPECT_EQ(ord_SideComputerCommanded(0), c.computer0);
    EXPECT_EQ(ord_SideComputerCommanded(1), c.computer1);
  }
}

TEST_F(OrdTest, KindShownForAGoal) {
  AiTeam* owner = &ai[0][0];
  // Head of the waypoint chain: type 1 at speed 2. A path goal, type 6, takes its kind from this
  // goal and not from its own speed 3, so it shows 2, the same as a type 2 goal at speed 2.
  FakeGoal first{1, 2, 1, 0, owner};
  fakes.chain[owner] = reinterpret_cast<Goal*>(&first);
  struct Case {
    int32_t type, speed, smoke, kind;
  } cases[] = {{2, 0, 0, 1}, {2, 2, 0, 2}, {2, 1, 0, 0},  {4, 3, 0, 3},  {5, 3, 1, 4}, {5, 3, 0, 3},
               {6, 3, 0, 2}, {9, 3, 0, 5}, {11, 3, 0, 6}, {12, 3, 0, 3}, {3, 3, 0, -1}};
  for (const Case& c : cases) {
    FakeGoal g{c.type, c.speed, 1, c.smoke, owner};
    EXPECT_EQ(ord_GoalToOrderKind(reinterpret_cast<Goal*>(&g)), c.kind) << c.type << "/" << c.speed;
  }
  first.type = 9;  // a chain that starts with no move or fire shows nothing
  FakeGoal path{6, 3, 1, 0, owner};
  EXPECT_EQ(ord_GoalToOrderKind(reinterpret_cast<Goal*>(&path)), -1);
  EXPECT_EQ(ord_GoalToOrderKind(nullptr), -1);
}

TEST_F(OrdTest, DeploymentMovesKeepTheFacingOrAskTheServer) {
  TeamInstance* t = Team(0, 0);
  // Differs from the 3 that the fake placing leaves, so a 6 afterwards means that ord_DeployMove
  // put the facing back.
  t->facing = 6;
  ord_DeployMove(t, 70, 2);
  EXPECT_EQ(t->tile, 70);
  EXPECT_EQ(t->facing, 6);
  EXPECT_EQ(fakes.Count("facing"), 0);

  setup->network = 1;
  fakes.client = true;
  fakes.calls.clear();
  ord_DeployMove(t, 90, 7);
  EXPECT_EQ(fakes.Count("place"), 0);
  // A client changes the team's cell itself, skips placeTeam, refreshes, and sends index, tile and
  // element to the server.
  EXPECT_EQ(t->tile, 90);
  EXPECT_EQ(fakes.Last("refresh")->args[0], 90);
  EXPECT_EQ(fakes.Last("facing")->args, (std::vector<int32_t>{0, 90, 7}));
}

TEST_F(OrdTest, PlacedTeamLosesOnlyItsPendingMoveFireOrSmoke) {
  setup->battleStarted = 0;
  ASSERT_TRUE(ord_Submit(MoveOrder(Team(0, 0))));
  OrderRecord* defend = ord_New();
  defend->kind = kOrderDefend;
  ord_SetTeam(defend, Team(0, 1));
  ASSERT_TRUE(ord_Submit(defend));
  ord_ClearPendingForTeam(Team(0, 0));
  // Both teams go through the same call; the Defend order is left alone because of its kind.
  ord_ClearPendingForTeam(Team(0, 1));
  EXPECT_EQ(ord_PendingKind(Team(0, 0)), -1);
  EXPECT_EQ(ord_PendingKind(Team(0, 1)), kOrderDefend);
}

}  // namespace
