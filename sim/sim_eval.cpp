// The periodic evaluation of the battle tick: a quarter of each side's teams and soldiers every call,
// a map pass every 50 ticks, and the battle's result code from the sides still in action.
#include "sim/sim_eval.h"

#include <algorithm>

#include "data/db.h"
#include "data/game.h"
#include "data/setup.h"
#include "map/map.h"
#include "sim/com_contest.h"
#include "sim/fort.h"
#include "sim/sim.h"
#include "sim/sim_effect.h"
#include "sim/sim_hook.h"
#include "sim/sim_tick.h"
#include "sim/sol_eval.h"
#include "sim/team_eval.h"
#include "sim/team_state.h"
#include "sim/team_vis.h"

namespace {
constexpr int32_t kMapPassInterval = 50;

int16_t TeamCount(uint8_t side) {
  // Bounds the count to 0..size of the team array, so loops up to it cannot index outside the
  // array even if teamCount is negative or too large.
  return int16_t(std::min<size_t>(size_t(std::max<int16_t>(g_units.teamCount[side], 0)), g_units.teams[side].size()));
}
bool SideHasActiveTeam(uint8_t side) {
  for (int16_t i = 0; i < TeamCount(side); ++i) {
    const TeamInstance& t = g_units.teams[side][size_t(i)];
    if (t.status <= kTeamActive1 && t.body.teamType >= 0) return true;
  }
  return false;
}

// Quarter q of n: [q n / 4, (q + 1) n / 4).
void ForQuarter(int16_t n, int32_t q, auto&& f) {
  // For n = 10 the quarters are [0,2), [2,5), [5,7) and [7,10). They meet without gaps or overlap,
  // so four different quarters visit each item once, also when n is below 4.
  const int32_t from = q * n / 4, to = (q + 1) * n / 4;
  for (int32_t i = from; i < to; ++i) f(int16_t(i));
}

// k items from the cursor (not past n); the cursor wraps to 0 at n.
void ForSlice(int16_t& cursor, int32_t n, auto&& f) {
  if (n <= 0) return;
  // For n = 10 a call handles 2 items, so a full round takes 5 calls; below 4 items it handles one
  // per call.
  const int32_t k = std::max<int32_t>(1, n / 4);
  // The list may have shrunk since the last call, so a cursor now out of range starts again at 0.
  if (cursor < 0 || cursor >= n) cursor = 0;
  const int32_t end = std::min<int32_t>(cursor + k, n);
  for (int32_t i = cursor; i < end; ++i) f(i);
  cursor = int16_t(end >= n ? 0 : end);
}

void UnitPass(GameRecord& record, int32_t clock) {
  EvaluationState& s = sim_EvaluationState();
  // The quarter follows the clock: at 130 it is 13 % 4 = 1. At clock 0 all four quarters run, so
  // each team is scanned once.
  const int32_t q = (clock / 10) % 4;
  for (uint8_t side = 0; side < 2; ++side) {
    const int16_t n = TeamCount(side);
    for (int32_t quarter = 0; quarter < 4; ++quarter)
      if (clock == 0 || quarter == q)
        ForQuarter(n, quarter, [&](int16_t i) { sim_ScanTeamAwareness(i, int8_t(side)); });
    sim_YieldPoint();
  }
  for (uint8_t side = 0; side < 2; ++side) {
    const int16_t n = TeamCount(side);
    for (int32_t quarter = 0; quarter < 4; ++quarter)
      if (clock == 0 || quarter == q)
        ForQuarter(n, quarter, [&](int16_t i) { team_UpdateVisibility(g_units.teams[side][size_t(i)]); });
  }
  // At clock 0 only awareness and visibility are brought up to date; the evaluation cursors do not
  // move.
  if (clock == 0) return;
  for (uint8_t side = 0; side < 2; ++side) {
    // Cohesion is computed for the whole side before its slice of teams is evaluated.
    team_ComputeSideCohesion(side);
    ForSlice(s.teamCursor[side], TeamCount(side),
             [&](int32_t i) { team_Evaluate(record, g_units.teams[side][size_t(i)]); });
    sim_YieldPoint();
  }
  for (uint8_t side = 0; side < 2; ++side)
    ForSlice(s.soldierCursor[side], int32_t(g_units.soldiers[side].size()),
             [&](int32_t i) { sol_Evaluate(record, g_units.soldiers[side][size_t(i)]); });
  if (record.battle.fortifications) fort_RevealSpotted(record.battle.fortifications);
}

// Suppression fades: by a quarter where the block was fired upon since the last pass, else to 3/16.
void MapPass(int32_t clock) {
  // Restarts the 50-tick interval. This pass takes the place of UnitPass in its call.
  sim_EvaluationState().lastMapPass = clock;
  for (size_t b = 0; b < g_mapBlocks.size(); ++b) {
    MapBlock& block = g_mapBlocks[b];
    for (int side = 0; side < 2; ++side) {
      int16_t& v = block.suppression[side];
      if (v < 1) {
        v = 0;
      } else {
        // A suppression of 100 falls to 75 in a block fired upon and to 18 in a quiet one. The
        // flag is then cleared, so it covers just the time up to the next pass.
        v = int16_t(block.fired_at[side] ? (v * 3) >> 2 : (v * 3) >> 4);
        block.fired_at[side] = 0;
        sim_NotifyBlockSuppression(int16_t(b), v);
      }
      // At 10 or below the direction of fire is forgotten, also for blocks that were already at 0.
      if (v <= 10) block.fire_direction[side] = 0;
    }
  }
  sim_YieldPoint();
  sim_AgeTimedMapEffects();
  sim_UpdateArmourBalance();
}
}  // namespace

uint8_t sim_Evaluate(GameRecord& record) {
  EvaluationState& s = sim_EvaluationState();
  const int32_t clock = sim_TickState().clock;
  // The first evaluation only resets the state kept between calls and runs neither pass.
  if (sim_BattleStarting()) {
    sim_ClearFirstContact();
    for (uint8_t side = 0; side < 2; ++side) {
      team_ComputeSideCohesion(side);
      s.teamCursor[side] = s.soldierCursor[side] = 0;
    }
    s.conditionStamp = s.moraleStamp = 0;
    sim_AllocTeamAwareness();
    sim_UpdateArmourBalance();
    sim_ResetEffectPools();
    s.lastMapPass = 0;
  } else {
    // With a tick step of 0 nothing is evaluated and record.resultCode keeps its value.
    if (sim_TickStep() == 0) return 1;
    if (clock - s.lastMapPass < kMapPassInterval)
      UnitPass(record, clock);
    else
      MapPass(clock);
  }
  sim_YieldPoint();
  uint8_t result = kResultRunning;
  const GameSetup* setup = game_Setup();
  // A tutorial is not ended by a side running out of teams.
  if (!setup || setup->gameKind != kGameTutorial) {
    if (!SideHasActiveTeam(0)) result = kResultSide0Wiped;
    // Tested last, so if neither side has an active team the code says that side 1 is wiped.
    if (!SideHasActiveTeam(1)) result = kResultSide1Wiped;
  }
  // Replaces whatever code the record held before this call.
  record.resultCode = result;
  return result;
}
