// Weak stand-ins of operations other battle modules own; see sim_calls.h.
#include "sim/sim_calls.h"

#include <cstdio>

#include "ai/ai.h"
#include "battleui/battleui.h"
#include "data/game.h"
#include "data/instance_types.h"
#include "shell/snd.h"
#include "sim/sim.h"
#include "sim/sim_tick.h"

#define QV5_STANDIN __attribute__((weak))

QV5_STANDIN uint8_t sim_Evaluate(GameRecord& record) { return record.resultCode; }
QV5_STANDIN void sim_ReportClock() {}
QV5_STANDIN void sim_RunAiPeriodic() { ai_PeriodicUpdate(); }
QV5_STANDIN void sim_PublishDeadline() {}

QV5_STANDIN bool sim_SideHasLost(const GameRecord& record, uint8_t side, int32_t) {
  const uint8_t c = record.resultCode;
  return side == 0 ? (c == kResultSide0Wiped || c == kResultSide0Surrendered)
                   : (c == kResultSide1Wiped || c == kResultSide1Surrendered);
}

QV5_STANDIN bool sim_CeaseFireAgreed(const GameRecord& record) {
  return record.ceaseFire[0] == 1 && record.ceaseFire[1] == 1;
}

QV5_STANDIN void sim_SetCeaseFireRequest(uint8_t side, uint8_t value) {
  GameRecord* record = game_Current();
  if (record && side < 2) record->ceaseFire[side] = value;
}

QV5_STANDIN void sim_RunHitQueue() {}
QV5_STANDIN void sim_RunSoundQueue() {}
QV5_STANDIN void fire_RunDelayedBlasts(int32_t) {}
QV5_STANDIN void fire_ClearDelayedBlasts() {}
QV5_STANDIN void fire_Impact(const BarrageImpact&) {}
QV5_STANDIN void COM_AddSuppression(int16_t, int32_t, int32_t, uint8_t, int32_t, uint8_t) {}

QV5_STANDIN void team_PostMessage(TeamInstance* team, const char* message, int32_t, int32_t sound) {
  log_PostMessage("", message);
  if (sound >= 0) snd_PlaySide(sound, team ? team->side : 0);
}

QV5_STANDIN void fort_RevealSpotted(FortificationList*) {}
QV5_STANDIN FortificationList* fort_NewSideList(uint8_t) { return nullptr; }
QV5_STANDIN void fort_PlaceAtDeployment(FortificationList*) {}
QV5_STANDIN void fort_RebuildFromLog() {}

// The battle start runs the simulation's set-up call with the battle-start and deployment flags.
QV5_STANDIN int32_t game_BeginBattle(GameRecord& record) {
  sim_SetBattleStarting(true);
  sim_SetDeployment(true);
  sim_SimulationTick(&record, 0);
  sim_SetBattleStarting(false);
  return 0;
}
QV5_STANDIN void game_EndBattle(GameRecord&, const char*) {}
QV5_STANDIN void strat_CheckOperationEnd() {}

QV5_STANDIN Goal* goal_NextToDispatch() { return nullptr; }
QV5_STANDIN TeamInstance* goal_TeamOf(Goal*) { return nullptr; }
QV5_STANDIN AiTeam* goal_Owner(Goal*) { return nullptr; }
QV5_STANDIN bool goal_OptionCleared(Goal*) { return false; }
QV5_STANDIN bool goal_Flag12Set(Goal*) { return false; }
QV5_STANDIN int16_t goal_TargetPosition(Goal*, uint8_t* element, int16_t teamTile, uint8_t teamElement) {
  if (element) *element = teamElement;
  return teamTile;
}
QV5_STANDIN int32_t goal_ToOrderCode(Goal*) { return 0; }
QV5_STANDIN TeamInstance* goal_TargetTeam(Goal*) { return nullptr; }
QV5_STANDIN bool team_Think(GameRecord*, TeamInstance*) { return false; }
QV5_STANDIN void team_OnWaypointAdvanced(TeamInstance*) {}
QV5_STANDIN void sol_Think(SoldierInstance*, int32_t) {}
QV5_STANDIN void sol_PerformAction(GameRecord*, SoldierInstance*, int32_t) {}
QV5_STANDIN void sim_OnActionSlot(int16_t, uint8_t, int32_t, int32_t) {}

// No weapon values until the soldier's fire values exist: no firepower, no smoke.
QV5_STANDIN int32_t sol_FirepowerAt(const SoldierInstance&, int16_t, int32_t) { return 0; }
QV5_STANDIN uint8_t sol_CanFireSmokeAt(const SoldierInstance&, int8_t, int16_t) { return 0; }
QV5_STANDIN int32_t veh_ArmourToward(const VehicleInstance&, uint8_t, int32_t) { return 0; }
QV5_STANDIN int32_t veh_BestBandValue(const VehicleInstance&, int16_t) { return 0; }
