/*
 * Advances the battle by one tick when one is due and works out how it stands. sim_BattleTick
 * handles pacing, network service and leaving; unless the machine is a client it calls
 * sim_SimulationTick, which moves the clock, evaluates the sides, runs support and queued hits,
 * hands over to the goal and unit scheduler and ends by computing the result. They share g_tick,
 * while results and support data live in the GameRecord. A pass with battleStarting set has to
 * reset the state first; the battle is then opened at clock 0, before the clock moves.
 */
#include "gen/ids.h"
#include "sim/sim_tick.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "sim/sim_ui.h"
#include "data/db.h"
#include "data/game.h"
#include "data/setup.h"
#include "base/net_role.h"
#include "map/map_types.h"
#include "shell/res.h"
#include "shell/rnd.h"
#include "shell/snd.h"
#include "sim/com_contest.h"
#include "sim/fire.h"
#include "sim/fort.h"
#include "sim/sim.h"
#include "sim/sim_net.h"
#include "sim/sim_ai.h"
#include "sim/sim_end.h"
#include "sim/sim_eval.h"
#include "sim/sim_governor.h"
#include "sim/sim_hook.h"
#include "sim/sim_queue.h"
#include "sim/team_state.h"
#include "sim/wpn.h"

namespace {
BattleTickState g_tick;

// Reserved weapon pool entries of the barrage and the heavy barrage.
constexpr int32_t kBarrageWeaponEntry = 2;
constexpr int32_t kHeavyBarrageWeaponEntry = 3;
constexpr int32_t kVolleyGap = 95;

bool IsTutorial() {
  const GameSetup* setup = game_Setup();
  return setup && setup->gameKind == kGameTutorial;
}
uint8_t LocalSide() {
  const GameSetup* setup = game_Setup();
  return setup ? setup->localSide : 0;
}

// The side's first team, or null when it has none.
TeamInstance* FirstTeam(uint8_t side) {
  // The table may hold rows while teamCount is still 0, so both are checked.
  auto& teams = g_units.teams[side];
  return teams.empty() || g_units.teamCount[side] <= 0 ? nullptr : &teams[0];
}

// One support kind's arrival: available, the client told, the message and the AI told.
void SupportArrives(uint8_t side, uint8_t& available, int32_t& arrival, const char* message, int32_t sound,
                    void (*aiArrived)(uint8_t)) {
  // An arrival of 0 means nothing is on its way. Clearing it below makes this a one-time event:
  // with arrival 600, the first call at clock 600 or later passes and the next one stops here.
  if (arrival == 0 || available || g_tick.clock < arrival) return;
  available = 1;
  arrival = 0;
  const GameSetup* setup = game_Setup();
  // A server reports only for the side it does not play itself.
  if (net_IsServer() && setup && side != setup->localSide) sim_NetServices().gateSupportAvailable(nullptr);
  if (side == LocalSide()) team_PostMessage(FirstTeam(side), message, 1, sound);
  aiArrived(side);
}

void SupportArrives(uint8_t side, uint8_t& available, int32_t& arrival, int32_t text, int32_t sound,
                    void (*aiArrived)(uint8_t)) {
  // Tests the same condition as the overload it calls, so that the text is fetched only on the
  // tick of arrival.
  if (arrival == 0 || available || g_tick.clock < arrival) return;
  SupportArrives(side, available, arrival, res_GetString(text), sound, aiArrived);
}

void RunSupport(BattleData& battle, uint8_t side) {
  char message[160] = {};
  // Matches the test in SupportArrives: the message is filled whenever it will be posted, and the
  // empty buffer goes unused otherwise.
  if (battle.air_arrival_tick[side] != 0 && !battle.air_available[side] &&
      g_tick.clock >= battle.air_arrival_tick[side])
    sim_AirSupportMessage(battle, side, message, sizeof message);
  SupportArrives(side, battle.air_available[side], battle.air_arrival_tick[side], message, 49,
                 sim_AiServices().supportKind0Arrived);
  SupportArrives(side, battle.barrage_available[side], battle.barrage_arrival_tick[side], kTextArtilleryAvailable, 47,
                 sim_AiServices().supportKind1Arrived);
  SupportArrives(side, battle.heavy_available[side], battle.heavy_arrival_tick[side], kTextHeavyArtilleryAvailable, 48,
                 sim_AiServices().supportKind2Arrived);
  // The gap must be exceeded, so after a volley at clock 1000 the next comes at 1096 at the
  // earliest. Volleys repeat until FireVolley sets the target to -1.
  if (battle.heavy_target[side] != -1 && g_tick.clock > battle.heavy_last_volley[side] + kVolleyGap) {
    sim_FireBarrage3(&battle, side);
    battle.heavy_last_volley[side] = g_tick.clock;
  }
  if (battle.barrage_target[side] != -1 && g_tick.clock > battle.barrage_last_volley[side] + kVolleyGap) {
    sim_FireBarrage2(&battle, side);
    battle.barrage_last_volley[side] = g_tick.clock;
    // Picked up by sim_SimulationTick once 50 ticks have passed; each further volley pushes a
    // waiting notice back.
    if (IsTutorial()) battle.tutorial_notice_tick = g_tick.clock + 50;
  }
}

// Fires up to four rounds around the target. The aim point is scattered once for the volley, then
// each round wanders on from the one before. The references are one side's fields in BattleData,
// so clearing target and available here also stops RunSupport from firing again.
void FireVolley(int16_t& target, int32_t& roundsLeft, uint8_t& available, int32_t weaponEntry) {
  if (target == -1) return;
  const int32_t n = std::min(4, roundsLeft);
  const int32_t columns = g_mapHeader.columns, rows = g_mapHeader.rows;
  // Tiles are numbered row by row: with 100 columns, tile 1234 is column 34, row 12.
  int32_t col = columns > 0 ? target % columns : 0;
  int32_t row = columns > 0 ? target / columns : 0;
  col += rnd_Next() % 7 - 3;
  row += rnd_Next() % 7 - 3;
  int32_t weaponType = -1;
  if (size_t(weaponEntry) < g_units.weapons.size()) weaponType = g_units.weapons[size_t(weaponEntry)].weaponType;
  int32_t accumulator = 0;
  for (int32_t k = 0; k < n; ++k) {
    col += rnd_Next() % 3 - 1;
    row += rnd_Next() % 3 - 1;
    const uint8_t element = uint8_t(rnd_Next() % 16);
    // Checked before the tile number is formed, since a column past the edge would wrap into the
    // next row. The walk goes on from outside, so a later round can return to the map.
    if (col < 0 || row < 0 || col >= columns || row >= rows) continue;  // lost, still counted
    BarrageImpact impact;
    impact.weapon = weaponEntry;
    impact.tile = int16_t(row * columns + col);
    impact.element = element;
    impact.accumulator = &accumulator;
    // Rounds follow 5 ticks apart plus a random part of the tick step: at clock 1000 with step 2,
    // the third round (k = 2) gets 1010 or 1011. The max keeps the divisor above 0.
    impact.time = g_tick.clock + 5 * k + rnd_Next() % std::max(1, g_tick.tickStep);
    fire_Impact(impact);
    const int32_t amount = wpn_BlastInfluence(weaponType, 1);
    COM_AddSuppression(impact.tile, amount, 1, 8, 0, 0);
    COM_AddSuppression(impact.tile, amount, 1, 8, 0, 1);
  }
  // Lost rounds are paid for too, so 10 rounds make volleys of 4, 4 and 2. With none left at the
  // start the loop is skipped and the support is closed here.
  roundsLeft -= n;
  if (roundsLeft <= 0) {
    target = -1;
    available = 0;
  }
}

// Sudden death and the time limit.
void DeadlineRules(GameRecord& record) {
  const GameSettings& s = record.settings;
  const bool endTimer = s.ruleFlags[kRuleEndTimer] == 1;
  const bool endSDeath = s.ruleFlags[kRuleEndSDeath] == 1;
  const bool endSDWarn = s.ruleFlags[kRuleEndSDWarn] == 1;
  const bool lost = sim_SideHasLost(record, 1, 0) || sim_SideHasLost(record, 0, 0);
  if (lost && g_tick.status == kResultRunning) {
    if (endSDeath) {
      if (endSDWarn) {
        // The countdown is set once. Setting it again on later ticks would push the deadline ahead
        // of the clock for good.
        if (!g_tick.deadlinePending) {
          g_tick.deadline = g_tick.clock + 1200;
          // The time limit caps the countdown: starting at clock 5000 gives 6200, but with a limit
          // of 6000 the deadline is 6000.
          if (endTimer && g_tick.deadline >= s.timeLimit) g_tick.deadline = s.timeLimit;
          g_tick.deadlinePending = 1;
          sim_PublishDeadline();
        }
      } else {
        // Without a warning the deadline is now, and ComputeResult meets it at the end of this
        // same tick.
        g_tick.deadline = g_tick.clock;
        g_tick.deadlinePending = 1;
        sim_PublishDeadline();
      }
    }
  } else {
    // Neither side counts as lost any more, or the status is no longer running. The block below
    // then restores the time limit or clears the deadline.
    g_tick.deadlinePending = 0;
  }
  if (!g_tick.deadlinePending) {
    // With an end timer the time limit applies. Without one the deadline goes back to 0, unless
    // sudden death falls on exactly this tick; that value is kept for ComputeResult to see.
    int32_t deadline = g_tick.deadline;
    if (endTimer) {
      deadline = s.timeLimit;
    } else if (!(endSDeath && g_tick.deadline == g_tick.clock)) {
      deadline = 0;
    }
    if (deadline != g_tick.deadline) {
      g_tick.deadline = deadline;
      sim_PublishDeadline();
    }
  }
}

// The first rule that applies decides: an agreed cease-fire, then the deadline, then morale. If
// none does, the evaluated status stands. A cease-fire both sides asked for but
// sim_CeaseFireAgreed refuses falls through to the other rules.
void ComputeResult(GameRecord& record) {
  const GameSettings& s = record.settings;
  // The status first: the tests below read the record as it now stands.
  record.resultCode = g_tick.status;
  game_SetBattleResult(g_tick.status);
  uint8_t code = g_tick.status;
  const bool bothAsked = record.ceaseFire[0] == 1 && record.ceaseFire[1] == 1;
  if (bothAsked && sim_CeaseFireAgreed(record)) {
    code = kResultCeaseFire;
  } else if (g_tick.deadline != 0 && g_tick.clock >= g_tick.deadline) {
    const bool lost = sim_SideHasLost(record, 1, 0) || sim_SideHasLost(record, 0, 0);
    // Separates the two endings. With a limit of 6000, a lost side at a deadline of 5500 gives
    // sudden death; at clock 6000 the result is kResultDeadline even though a side has lost.
    const bool beforeLimit = s.ruleFlags[kRuleEndTimer] == 0 || s.timeLimit > g_tick.clock;
    code = lost && s.ruleFlags[kRuleEndSDeath] == 1 && beforeLimit ? kResultSuddenDeath : kResultDeadline;
  } else {
    const GameSetup* setup = game_Setup();
    if (setup && setup->ruleFlags[kRuleEndMorale]) {
      const int32_t c0 = team_SideCohesion(0), c1 = team_SideCohesion(1);
      const BattleData& b = record.battle;
      // Both sides are tested together first, against their own thresholds, or the side 0 test
      // would hide a double collapse. With morale_end1 at 30 and morale_end2 at 20 for both,
      // cohesions 25 and 28 end it for both, 15 and 60 for side 0, and 25 and 60 not at all.
      if (c0 < b.morale_end1[0] && c1 < b.morale_end1[1]) {
        code = kResultMoraleBoth;
      } else if (c0 < b.morale_end2[0]) {
        code = kResultMorale0;
      } else if (c1 < b.morale_end2[1]) {
        code = kResultMorale1;
      }
    }
  }
  record.resultCode = code;
  game_SetBattleResult(code);
}
}  // namespace

int32_t sim_ResultReasonText(uint8_t code) {
  // Indexed by BattleResultCode, so the order must follow the enum: code 6, the cease-fire, gives
  // 28016. A code past the end of the table yields 0.
  static const int32_t kTexts[] = {0,     0,     28783, 28784, 28832, 28833, 28016,
                                   28787, 28788, 28789, 28790, 28791, 28785, 28786};
  return code < sizeof kTexts / sizeof kTexts[0] ? kTexts[code] : 0;
}

BattleTickState& sim_TickState() { return g_tick; }
int32_t sim_BattleClock() { return g_tick.clock; }
int32_t sim_TickStep() { return g_tick.tickStep; }
void sim_SetTickStep(int32_t step) { g_tick.tickStep = std::max(1, step); }
int32_t sim_Deadline() { return g_tick.deadline; }
void sim_SetBattleStarting(bool on) { g_tick.battleStarting = on ? 1 : 0; }
void sim_SetDeployment(bool on) { g_tick.deployment = on ? 1 : 0; }
bool sim_TickRunning() { return g_tick.tickRunning != 0; }
bool sim_BattleStarting() { return g_tick.battleStarting != 0; }
bool sim_BattleSettingUp() { return g_tick.deployment != 0; }

void sim_FixSliceSize() {
  const size_t n = std::max(g_units.soldiers[0].size(), g_units.soldiers[1].size());
  // Capped to what int16_t can hold. Without soldiers the size is 0, and sim_SimulationTick then
  // does not open the battle.
  g_tick.sliceSize = int16_t(std::min<size_t>(n, 32767));
}

void sim_BattleTick() {
  BattleSpeedGovernor* gov = sim_Governor();
  const uint32_t now = rnd_Milliseconds();
  // With a governor, calls before dueMs do nothing at all; without one, each call goes on to a
  // tick.
  if (gov && now < gov->dueMs) return;
  const bool server = net_IsServer(), client = net_IsClient();
  int32_t serviced = 1;
  if (server) serviced = sim_NetServices().service();
  sim_UiServices().dispatchPending();
  // Pending input has been dispatched by now, even if the server goes no further because service()
  // returned 0. Elsewhere serviced stays 1.
  if (server && serviced == 0) return;
  sim_ProcessDeferredRequests();
  // Asked right after the requests have run and before the record is fetched, so the tick does not
  // work on a battle that is being left.
  if (sim_LeaveBattleRequested()) return;
  GameRecord* record = game_Current();
  if (!record) return;
  if (!client) {
    const WeaponTableMemo weaponTables;  // the weapon types do not change within a tick
    // Stays set through the AI tick, the simulation and the governor, so code called from them
    // gets true from sim_TickRunning.
    g_tick.tickRunning = 1;
    if (gov) {
      gov->tickStartMs = now;
      gov->timing = 1;
    }
    sim_AiServices().tick(1);
    sim_SimulationTick(record, uint16_t(g_tick.sliceSize));
    sim_GovernorAdapt();
    g_tick.tickRunning = 0;
  } else if (record->battle.fortifications) {
    fort_RevealSpotted(record->battle.fortifications);
  }
  // ComputeResult has just written this code on a machine that simulates, so a battle decided in
  // this tick is left in this tick.
  if (record->resultCode == kResultRunning) {
    sim_UiServices().dropStaleOrders();
    if (sim_IsSingleStep()) sim_PauseSimulation();
    if (!sim_IsSuspended()) snd_AmbientTick();
  } else {
    sim_LeaveWithResult();
  }
  // Run again for requests made during the tick, which would otherwise wait until the next one is
  // due.
  sim_ProcessDeferredRequests();
  if (server) {
    sim_NetServices().flushBundle();
    if ((g_tick.clock + 1) % 10 == 0) sim_NetServices().periodicUpdate();
  }
}

void sim_SimulationTick(GameRecord* record, uint16_t sliceSize) {
  if (!record) return;
  const GameSettings& s = record->settings;
  // This pass only resets: no unit acts and the clock is not moved.
  if (g_tick.battleStarting) {
    g_tick.lastEvaluationTick = 0;
    g_tick.lastAiTick = 0;
    g_tick.sliceStart = 0;
    g_tick.status = kResultRunning;
    g_tick.deadlinePending = 0;
    g_tick.deadline = s.ruleFlags[kRuleEndTimer] == 1 ? s.timeLimit : 0;
    sim_ForgetSentEndTime();  // the end time of an earlier battle says nothing about this one
    sim_PublishDeadline();
    fire_ClearDelayedBlasts();
    ComputeResult(*record);
    return;
  }
  // Opens the battle before the clock leaves 0, so breakdowns and fortifications are in place when
  // units first act. Clearing deployment keeps it from happening twice.
  if (g_tick.clock == 0 && sliceSize != 0) {
    if (g_tick.deployment) {
      sim_OpenBattle(record);
      sim_Evaluate(*record);
    }
    g_tick.deployment = 0;
  }
  // The clock moves only when a new pass over the units begins. sim_DispatchGoals sets sliceStart
  // back to 0 at the end of a pass, so slices of 50 with a sliceSize of 100 would give one clock
  // step every two calls.
  if (g_tick.sliceStart == 0 && g_tick.tickStep != 0) {
    g_tick.clock += g_tick.tickStep;
    sim_ReportClock();
    if (g_tick.clock >= g_tick.lastEvaluationTick + 10) {
      g_tick.status = sim_Evaluate(*record);
      g_tick.lastEvaluationTick = g_tick.clock;
    }
    if (g_tick.clock > g_tick.lastAiTick + 100) {
      sim_RunAiPeriodic();
      // Takes over a result the AI update put into the record; ComputeResult writes status back
      // and would otherwise erase it.
      if (record->resultCode != kResultRunning) g_tick.status = record->resultCode;
      g_tick.lastAiTick = g_tick.clock;
    }
    DeadlineRules(*record);
  }
  BattleData& battle = record->battle;
  for (uint8_t side = 0; side < 2; ++side) RunSupport(battle, side);
  fire_RunDelayedBlasts(g_tick.clock);
  sim_RunHitQueue();
  sim_RunSoundQueue();
  if (IsTutorial() && battle.tutorial_notice_tick != 0 && g_tick.clock >= battle.tutorial_notice_tick) {
    sim_UiServices().onBarrageVolley();
    battle.tutorial_notice_tick = 0;
  }
  // Also runs the units and moves sliceStart on, so sliceStart must not be tested for a new pass
  // after this call.
  sim_DispatchGoals(record, g_tick.tickStep, sliceSize);
  sim_SendChangedUnits();
  // Comes last so that the result reflects what the units did in this tick.
  ComputeResult(*record);
}

void sim_OpenBattle(GameRecord* record) {
  for (uint8_t side = 0; side < 2; ++side) {
    // Stays -1 when no valid group is selected; no vehicle of the side breaks down then.
    int32_t readiness = -1;
    const int32_t g = record->selectedGroup[side];
    if (g >= 0 && size_t(g) < record->groups.size() && record->groups[size_t(g)])
      readiness = record->groups[size_t(g)]->readiness;
    bool first = true;
    auto& teams = g_units.teams[side];
    // A negative teamCount is raised to 0 first, as it would turn into a huge size_t.
    const size_t count = std::min(teams.size(), size_t(std::max<int16_t>(0, g_units.teamCount[side])));
    for (size_t t = 0; t < count; ++t) {
      TeamInstance& team = teams[t];
      const bool vehicleClass = team_HasVehicleClass(team.teamClass);
      if (!vehicleClass || team.body.vehicle >= g_units.vehicles[side].size() || team.status != kTeamActive) continue;
      bool hit = false;
      // Readiness 1 breaks down three vehicles in ten, readiness 0 six in ten, and other values
      // none.
      if (readiness == 1)
        hit = rnd_Next() % 10 < 3;
      else if (readiness == 0)
        hit = rnd_Next() % 10 < 6;
      if (!hit) continue;
      g_units.vehicles[side][team.body.vehicle].condition |= kVehImmobilized;
      // Only the side's first breakdown carries sound 46, so several at once do not repeat it.
      team_PostMessage(&team, res_GetString(kTextVehicleBrokenDown), 1, first ? 46 : -1);
      first = false;
    }
  }
  BattleData& battle = record->battle;
  // 255 stands for no defending side; no fortification list is made then.
  if (battle.defending_side != 255) {
    battle.fortifications = fort_NewSideList(battle.defending_side);
    fort_PlaceAtDeployment(battle.fortifications);
  }
}

void sim_FireBarrage2(BattleData* battle, uint8_t side) {
  if (!battle || side > 1) return;
  FireVolley(battle->barrage_target[side], battle->barrage_rounds[side], battle->barrage_available[side],
             kBarrageWeaponEntry);
}

void sim_FireBarrage3(BattleData* battle, uint8_t side) {
  if (!battle || side > 1) return;
  FireVolley(battle->heavy_target[side], battle->heavy_rounds[side], battle->heavy_available[side],
             kHeavyBarrageWeaponEntry);
}

// Goes from the side's aircraft row to the vehicle's type and its name. If either index is out of
// range the name stays empty and the line starts with the space.
void sim_AirSupportMessage(const BattleData& battle, uint8_t side, char* out, size_t size) {
  const char* name = "";
  const uint8_t row = battle.aircraft[side & 1];
  if (row < g_units.vehicles[side & 1].size()) {
    const int32_t type = g_units.vehicles[side & 1][row].body.vehicleType;
    if (type >= 0 && size_t(type) < g_units.vehicleTypes.size()) name = g_units.vehicleTypes[size_t(type)].name;
  }
  std::snprintf(out, size, "%s %s", name, res_GetString(kTextSupportAvailable));
}
