// The sample single battle fought headless with no player orders: the computer's side spots,
// advances and fires, the battle ends through a rule of the game (here the time limit), the result and
// scores reach the game record, and a second run from the same seed replays it tick by tick.
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "ai/ai.h"
#include "ai/ai_cmd.h"
#include "data/instance.h"
#include "render/gfx_anim.h"
#include "shell/app.h"
#include "sim/team_state.h"
#include "tests/session/battle_run.h"
#include "tests/session/full_rosters.h"
#include "tests/session/session_fixture.h"

namespace {

constexpr int kMaxTicks = 6000;
constexpr int kTimeLimit = 5000;  // ticks
// The replay compares the first ticks of the battle (contact, fire and losses come before them).
constexpr int kReplayTicks = 1500;

// What a run saw on its way, sampled after every tick.
struct RunLog {
  std::vector<uint64_t> digests;  // one per tick
  int spotted = 0;                // most player teams the computer had spotted at once
  int casualties = 0;             // side-0 soldiers hit (wounded or worse) at the end
  int computerMoved = 0;          // computer teams that stood a block or more away from where they began
  uint8_t result = 0;
};

class BattleFoughtTest : public BattleSessionTest {
 public:
  // The game started and its battle set up from the seed, begun, and ticked until it ends (or
  // kMaxTicks). The end rules are the player's defaults for a single battle with the morale end on
  // and a time limit.
  RunLog Fight(int32_t seed, int maxTicks = kMaxTicks) {
    RunLog log;
    setup->ruleFlags[kRuleEndSDeath] = 1;
    setup->ruleFlags[kRuleEndSDWarn] = 1;
    setup->ruleFlags[kRuleEndMorale] = 1;

    // Both generators, before the game's soldiers are made: the marks of earlier fighting on a single
    // battle's map come from the runtime's.
    rnd_SetSeed(seed);
    rnd_SeedRuntime(uint32_t(seed));
    NewRecord();
    // The end rules the game's set-up hands the record.
    for (int rule : {kRuleEndSDeath, kRuleEndSDWarn, kRuleEndTimer}) record->settings.ruleFlags[rule] = 1;
    record->settings.timeLimit = kTimeLimit;
    sim_SetUpBattle();
    EXPECT_TRUE(sim_IsBattleActive());
    if (!sim_IsBattleActive()) return log;
    std::vector<int16_t> startTiles;
    for (const TeamInstance& t : g_units.teams[1]) startTiles.push_back(t.tile);
    battle_run::Begin();
    for (int n = 0; n < maxTicks && battle_run::Tick(); ++n) {
      log.digests.push_back(battle_run::StateDigest());
      int spotted = 0;
      for (AiTeam* a = ai_FirstRealTeam(); a; a = a->nextReal)
        spotted += a->side == 0 && (a->stateFlags & kStateSpotted);
      log.spotted = std::max(log.spotted, spotted);
    }
    log.digests.push_back(battle_run::StateDigest());
    log.result = record->resultCode;
    for (const SoldierInstance& s : g_units.soldiers[0]) log.casualties += s.state >= 0 && s.health >= kWounded;
    const int columns = g_mapHeader.columns;
    for (size_t i = 0; i < startTiles.size() && i < g_units.teams[1].size(); ++i) {
      const int16_t from = startTiles[i], to = g_units.teams[1][i].tile;
      if (from < 0 || to < 0 || columns <= 0) continue;
      log.computerMoved += std::abs(from % columns - to % columns) >= 3 || std::abs(from / columns - to / columns) >= 3;
    }
    return log;
  }

  // The battle left as the main loop leaves it once a tick ended it, with the program quitting so
  // that no next screen is made; then the unit tables freed as the debriefing's Continue frees them.
  void EndBattle() {
    app_SetExitRequest(true);
    sim_EndBattle();
    app_SetExitRequest(false);
    sim_SetLeaveBattleRequest(false);
    db_FreeUnitTables();
  }
};

TEST_F(BattleFoughtTest, WithoutOrdersTheComputerFightsToTheTimeLimitAndTheRecordKeepsTheScore) {
  const RunLog log = Fight(12345);
  ASSERT_FALSE(log.digests.empty());
  EXPECT_GT(log.spotted, 0) << "the computer spotted the player's teams";
  EXPECT_GT(log.computerMoved, 0) << "the computer's teams advanced";
  EXPECT_GT(log.casualties, 0) << "the computer fired and hit";
  // Neither side's morale broke before the time limit ended the battle.
  EXPECT_EQ(log.result, kResultDeadline) << "after " << log.digests.size() << " ticks";
  EXPECT_EQ(sim_BattleClock(), kTimeLimit);
  EXPECT_GT(record->battle.start_cohesion[0], 1) << "the start cohesion comes from the teams";
  EXPECT_GE(team_SideCohesion(0), record->battle.morale_end2[0]);
  EXPECT_TRUE(sim_LeaveBattleRequested());
  EXPECT_FALSE(sim_IsAborted());
  EndBattle();
  EXPECT_FALSE(sim_IsBattleActive());
  // The end of the battle counted the player's losses into the computer's record and scored it.
  EXPECT_EQ(record->resultCode, kResultDeadline);
  int16_t counted = 0;
  for (int16_t c : record->battleScore[1].counters) counted = int16_t(counted + c);
  EXPECT_GT(counted, 0);
  EXPECT_EQ(record->battleScore[0].outcome, record->battleScore[1].outcome);
  EXPECT_GE(record->battleScore[0].outcome, -4);
  EXPECT_LE(record->battleScore[0].outcome, 4);
}

// A change that alters the order of the random draws shows up here as the first tick whose digest
// differs. Each run is fought in a process of its own, forked from the same state after the fixture's
// set-up, so that both start alike.
std::vector<uint64_t> FightInChild(BattleFoughtTest& test, int32_t seed, uint8_t* result) {
  int fd[2];
  if (pipe(fd) != 0) return {};
  const pid_t pid = fork();
  if (pid == 0) {
    close(fd[0]);
    const RunLog log = test.Fight(seed, kReplayTicks);
    const uint64_t count = log.digests.size();
    bool ok = write(fd[1], &count, sizeof count) == ssize_t(sizeof count) && write(fd[1], &log.result, 1) == 1;
    for (size_t at = 0; ok && at < count * sizeof(uint64_t);) {
      const ssize_t n =
          write(fd[1], reinterpret_cast<const char*>(log.digests.data()) + at, count * sizeof(uint64_t) - at);
      ok = n > 0;
      at += size_t(n > 0 ? n : 0);
    }
    _exit(ok ? 0 : 1);
  }
  close(fd[1]);
  std::vector<char> bytes;
  char buffer[65536];
  for (ssize_t n; (n = read(fd[0], buffer, sizeof buffer)) > 0;) bytes.insert(bytes.end(), buffer, buffer + n);
  close(fd[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  std::vector<uint64_t> digests;
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || bytes.size() < sizeof(uint64_t) + 1) return digests;
  uint64_t count = 0;
  std::memcpy(&count, bytes.data(), sizeof count);
  *result = uint8_t(bytes[sizeof count]);
  if (bytes.size() != sizeof count + 1 + count * sizeof(uint64_t)) return digests;
  digests.resize(count);
  std::memcpy(digests.data(), bytes.data() + sizeof count + 1, count * sizeof(uint64_t));
  return digests;
}

TEST_F(BattleFoughtTest, TheSameSeedReplaysTheBattleTickByTick) {
  uint8_t results[2] = {};
  const std::vector<uint64_t> first = FightInChild(*this, 12345, &results[0]);
  const std::vector<uint64_t> second = FightInChild(*this, 12345, &results[1]);
  ASSERT_GT(first.size(), 100u);
  EXPECT_EQ(first.size(), second.size());
  for (size_t i = 0; i < first.size() && i < second.size(); ++i)
    ASSERT_EQ(first[i], second[i]) << "the runs part at tick " << i + 1;
  EXPECT_EQ(results[0], results[1]);
}

// The program goes from a battle's end through the menus to the next battle in one process: nothing
// an earlier battle left behind (the AI's records, the commander, the teams' side values, the queues,
// the effects, the governor, the view's sprites) may change how a later one plays. A battle fought to
// its end, another left by the player in mid-fight (shots and hits still under way), then the first
// again from the same seed: it gives the same digest tick by tick.
TEST_F(BattleFoughtTest, ALaterBattleInTheSameProcessReplaysTheFirst) {
  const RunLog first = Fight(12345);
  EndBattle();
  const RunLog left = Fight(777, 400);
  ASSERT_GT(left.digests.size(), 100u);
  sim_AbortBattle();
  app_SetExitRequest(true);
  sim_EndBattle();  // an aborted battle frees the unit tables itself
  app_SetExitRequest(false);
  sim_SetLeaveBattleRequest(false);
  const RunLog again = Fight(12345);
  ASSERT_GT(first.digests.size(), 100u);
  EXPECT_EQ(first.digests.size(), again.digests.size());
  for (size_t i = 0; i < first.digests.size() && i < again.digests.size(); ++i)
    ASSERT_EQ(first.digests[i], again.digests[i]) << "the battles part at tick " << i + 1;
  EXPECT_EQ(first.result, again.result);
}

// Ticks that run ahead of the frames queue the sprites' animations faster than the frames play them:
// the frame-node pool runs dry and refuses further nodes, the battle goes on, and the frames drawn
// afterwards play the queues down and free nodes again.
TEST_F(BattleFoughtTest, TicksWithoutFramesRunThePoolDryAndTheBattleGoesOn) {
  setup->ruleFlags[kRuleEndMorale] = 1;
  rnd_SetSeed(12345);
  rnd_SeedRuntime(12345u);
  NewRecord();
  // The largest force on the largest map: the most sprites queueing.
  FillRosters(*record);
  for (int i = 0; i < kMapSlots; ++i) record->op.mapState[i] = 255;
  record->op.mapState[2] = 2;
  sim_SetUpBattle();
  ASSERT_TRUE(sim_IsBattleActive());
  battle_run::Begin();
  // A display that lags far behind: the pool is held down to a few nodes, fewer than the ticks
  // queue, and no frame runs between the ticks (the quit flag keeps the long searches' yields
  // from playing one), so the ticks alone take the pool's last node whatever the machine's speed.
  AnimationObject* holder = gfx_AllocAnimObject();
  ASSERT_NE(holder, nullptr);
  int held = 0;
  while (gfx_CountFreeFrameNodes() > 5) {
    gfx_AppendFrameNode(holder, gfx_AllocFrameNode(), 1);
    ++held;
  }
  app_SetQuitFlag();
  int lowest = gfx_CountFreeFrameNodes();
  for (int n = 0; n < kMaxTicks && !sim_LeaveBattleRequested(); ++n) {
    if (BattleSpeedGovernor* g = sim_Governor()) g->dueMs = 0;
    sim_BattleTick();
    lowest = std::min<int>(lowest, gfx_CountFreeFrameNodes());
  }
  app_ClearShutdown();
  EXPECT_EQ(lowest, 0) << "the queues outran the pool";
  EXPECT_TRUE(sim_IsBattleActive());
  for (int n = 0; n < 200 && gfx_CountFreeFrameNodes() == 0; ++n)
    app_RunBattleSlice(rnd_Milliseconds() + uint32_t(n) * 1000u);
  EXPECT_GT(gfx_CountFreeFrameNodes(), 0) << "the frames played the queues down";
  for (int i = 0; i < held; ++i) gfx_PopFrameNode(holder, 1);
  gfx_FreeAnimObject(holder);
}

}  // namespace

namespace {

class BattleLeftAloneTest : public BattleSessionTest {
 public:
  // The battle of the map slot (the sample single battle's when negative) set up from seed 12345
  // under the player's default end rules and begun; with full rosters on both sides when asked.
  void Begin(int slot = -1, bool full = false) {
    for (int rule : {kRuleEndSDeath, kRuleEndSDWarn}) setup->ruleFlags[rule] = 1;
    setup->ruleFlags[kRuleEndTimer] = setup->ruleFlags[kRuleEndMorale] = 0;
    rnd_SetSeed(12345);
    rnd_SeedRuntime(12345u);
    NewRecord();
    if (full) FillRosters(*record);
    if (slot >= 0) {
      for (int i = 0; i < kMapSlots; ++i) record->op.mapState[i] = 255;
      record->op.mapState[slot] = 2;
    }
    std::memcpy(record->settings.ruleFlags, setup->ruleFlags, sizeof setup->ruleFlags);
    sim_SetUpBattle();
    ASSERT_TRUE(sim_IsBattleActive());
    battle_run::Begin();
  }
};

// A single battle under the player's default end rules (sudden death with its warning, no time limit,
// no morale end), the player giving no orders: the computer's side advances from where its teams
// stand, wading the stream, takes every victory location and wipes out the player's force long before
// the half hour (and before the sudden death that holding every location would bring).
TEST_F(BattleLeftAloneTest, TheComputerTakesTheLocationsAndTheBattleEndsLongBeforeTheHalfHour) {
  ASSERT_NO_FATAL_FAILURE(Begin());
  int n = 0;
  while (n < 18000 && battle_run::Tick()) ++n;
  EXPECT_LT(n, 18000) << "the battle was still running after 30 minutes";
  EXPECT_EQ(record->resultCode, kResultSide0Wiped) << "after " << n << " ticks";
  EXPECT_EQ(record->battleScore[0].currentPoints, 0);
  EXPECT_EQ(record->battleScore[1].currentPoints, 40);
}

// The largest battle with both full rosters, left alone under the same rules: the river that runs
// north to south across the map is deep in one column and shallow in the next, and the computer's
// northern and southern groups cross it toward their objectives on the far bank instead of halting
// on the near one (the teams sneak along their routes, prone, and wade the shallow water).
TEST_F(BattleLeftAloneTest, OnTheLargestMapTheComputersGroupsCrossTheRiver) {
  ASSERT_NO_FATAL_FAILURE(Begin(2, true));
  constexpr int kRiverColumn = 65;  // the deep water's westernmost column
  int westmost[2] = {kRiverColumn + 20, kRiverColumn + 20};
  for (int n = 0; n < 8000 && battle_run::Tick(); ++n)
    for (int g = 1; g <= 2; ++g) {
      const CommanderGroup& group = ai_Commander().groups[1][g];
      if (group.memberCount > 0 && group.centre.tileX >= 0)
        westmost[g - 1] = std::min<int>(westmost[g - 1], group.centre.tileX);
    }
  EXPECT_LE(westmost[0], kRiverColumn - 5) << "the northern group stayed by the river";
  EXPECT_LE(westmost[1], kRiverColumn - 5) << "the southern group stayed by the river";
}

}  // namespace
