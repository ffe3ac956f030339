// Weak stand-ins of operations other battle modules own; see sim_calls.h.
#include "sim/sim_calls.h"

#include <cstdio>
#include <string>

#include "ai/ai.h"
#include "battleui/battleui.h"
#include "data/game.h"
#include "data/instance_types.h"
#include "map/los.h"
#include "shell/snd.h"
#include "sim/sim.h"
#include "sim/sim_tick.h"
#include "sim/veh.h"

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

QV5_STANDIN void team_PostMessage(TeamInstance* team, const char* message, int32_t, int32_t sound) {
  log_PostMessage("", message);
  if (sound >= 0) snd_PlaySide(sound, team ? team->side : 0);
}

QV5_STANDIN void fort_RevealSpotted(FortificationList*) {}
QV5_STANDIN FortificationList* fort_NewSideList(uint8_t) { return nullptr; }
QV5_STANDIN void fort_PlaceAtDeployment(FortificationList*) {}
QV5_STANDIN void fort_RebuildFromLog() {}

QV5_STANDIN void sim_ResetScoreRecords(ScoreRecord* side0, ScoreRecord* side1) {
  if (side0) *side0 = ScoreRecord{};
  if (side1) *side1 = ScoreRecord{};
}
QV5_STANDIN void sim_ApplyBattleEnd(GameRecord&, uint8_t, uint8_t) {}
QV5_STANDIN void sim_ScoreBattle(GameRecord&) {}

// Clock 0 and the map's line-of-sight table; the AI's set-up and deployment are not run here.
QV5_STANDIN int32_t sim_StartBattle(GameRecord&, const char* mapFileName) {
  sim_TickState().clock = 0;
  std::string name = mapFileName ? mapFileName : "";
  if (name.size() <= 4) return -1;
  name.resize(name.size() - 4);
  return los_LoadTable(name) == 1 ? 1 : -1;
}

QV5_STANDIN bool veh_CanStandAt(VehicleInstance*, int16_t, uint8_t, int8_t, uint8_t* blocked, int16_t*) {
  if (blocked) *blocked = 1;
  return false;
}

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
QV5_STANDIN void team_OnWaypointAdvanced(TeamInstance*) {}
QV5_STANDIN void sol_Think(SoldierInstance*, int32_t) {}
QV5_STANDIN void sol_PerformAction(GameRecord*, SoldierInstance*, int32_t) {}
QV5_STANDIN void sim_OnActionSlot(int16_t, uint8_t, int32_t, int32_t) {}

// No weapon values until the soldier's fire values exist: no firepower, no smoke.
QV5_STANDIN int32_t sol_FirepowerAt(const SoldierInstance&, int16_t, int32_t) { return 0; }
QV5_STANDIN uint8_t sol_CanFireSmokeAt(const SoldierInstance&, int8_t, int16_t) { return 0; }
QV5_STANDIN int32_t veh_ArmourToward(const VehicleInstance&, uint8_t, int32_t) { return 0; }
QV5_STANDIN int32_t veh_BestBandValue(const VehicleInstance&, int16_t) { return 0; }
QV5_STANDIN void sim_NotifyBlockSuppression(int16_t, uint8_t) {}
QV5_STANDIN void sim_NotifyFirstContact() {}
QV5_STANDIN void sim_TeamMessage(TeamInstance* team, const char* text, int32_t colourClass, int32_t) {
  team_PostMessage(team, text, colourClass, -1);
}
QV5_STANDIN void sim_ReportTeamResult(TeamInstance*, int32_t) {}
QV5_STANDIN bool team_AtRouteEnd(const TeamInstance& team) { return team.waypointIndex >= team.waypointCount - 1; }
// Without the fire and assault routines the activity stays as it is.
QV5_STANDIN uint8_t team_FireOrder(TeamInstance*, int32_t) { return 0; }
QV5_STANDIN uint8_t team_Assault(TeamInstance*, const TeamInstance*, int16_t) { return 0; }
QV5_STANDIN uint8_t team_CanRoutOffMapAt(const TeamInstance&, int16_t) { return 0; }

// The wound only: the soldier's health worsens to the grade; no team status change or report.
QV5_STANDIN int32_t team_OnMemberHit(TeamInstance&, SoldierInstance& soldier, int32_t grade, int32_t) {
  const bool wasIn = soldier.health < kIncapacitated;
  if (grade > soldier.health && grade <= kDead) soldier.health = grade;
  return wasIn && soldier.health >= kIncapacitated ? 1 : 0;
}
// Nobody leaves the vehicle and no team stands for it.
QV5_STANDIN TeamInstance* team_AbandonVehicle(VehicleInstance&) { return nullptr; }
// Without the morale code the condition stays as it is.
QV5_STANDIN void sol_UpdateCondition(SoldierInstance&, int32_t) {}
