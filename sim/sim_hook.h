// The simulation's hooks: each event of a team, soldier, vehicle, weapon, tile or the battle goes
// through one of these to the display, the network (server only) and the team's AI record; the
// translation of a team's result into a goal result, and the team messages with their sound cues.
#pragma once
#include <cstdint>

struct TeamInstance;
struct SoldierInstance;
struct VehicleInstance;
struct WeaponInstance;

// Checked lookup in a side's team table; null for none (-1) or an index outside it.
TeamInstance* sim_TeamAt(uint8_t side, int16_t index);

// Team results (reasons of sim_ReportTeamResult) and their goal result codes.
inline constexpr int32_t kTeamResultCount = 15;
int32_t sim_GoalResultOfReason(const TeamInstance& team, int32_t reason);
// Reports the team's result to its goal; the team's order ends unless it holds a position or is
// still on its way along its waypoints.
void sim_ReportTeamResult(TeamInstance* team, int32_t reason);

// ---- Team hooks ----
void sim_OnWaypointReached(TeamInstance& team);
void sim_OnTeamStateChanged(TeamInstance& team);  // an inactive team loses its AI record
void sim_PushTeamToAi(TeamInstance& team);        // strength, cohesion, rating, member count
void sim_PushTeamPositionToAi(TeamInstance& team);
// The firing team's AI hears of its fire at the target team (or at the tile without one).
void sim_NotifyTeamAttacked(TeamInstance& firing, TeamInstance* target, int16_t tile);
void sim_OnTeamChanged(TeamInstance& team);  // network: full state or changes
void sim_OnTeamMoved(TeamInstance& team);    // network: changes only
void sim_SendTeamIfServer(TeamInstance& team);
void sim_RegisterNewTeam(TeamInstance& team);
// A team's abandoned-vehicle mark changed: the server of a network game tells its client.
void sim_SendTeamMark(TeamInstance& team);

// ---- Soldier, vehicle and weapon hooks ----
void sim_OnSoldierAction(int16_t soldier, uint8_t side, int32_t tick, int32_t slot);
void sim_OnSoldierHealthChanged(SoldierInstance& soldier, int32_t previousHealth, int32_t tick, int32_t flag);
void sim_OnSoldierChanged(SoldierInstance& soldier);
void sim_OnWeaponChanged(WeaponInstance& weapon);
void sim_OnVehicleChanged(VehicleInstance& vehicle);
// Called by the damage routine before the damage kind is added to the condition byte.
void sim_OnVehicleStateChanged(VehicleInstance& vehicle, int32_t hitPart, int32_t damageKind);
void sim_OnVehicleCondition(VehicleInstance& vehicle, uint8_t damageKind);

// ---- Map, effect and battle hooks ----
void sim_ShowMapEffect(int32_t effect);
void sim_OnVictoryLocationChanged(uint8_t side, int32_t location, int32_t state);
void sim_ReportBlockBurning(int16_t tile);
void sim_PlayImpactSoundAt(int16_t tile, uint8_t element);
void sim_AddFortificationMark(uint8_t flag, int16_t tile, uint8_t element, uint8_t direction);
void sim_NotifyFirstContact();
void sim_RunAiPeriodic();
void sim_ResetAi();
void sim_OnTick();
void sim_SendEndTimeIfChanged();
// Forgets the end time last sent, so that a new battle sends its own.
void sim_ForgetSentEndTime();

// The time between yield points of the long loops (milliseconds), for the tick read-outs; the
// yield point itself (sim_YieldPoint) is declared in sim/sim.h.
struct YieldStatistics {
  uint32_t reference = 0;  // counter value at the last yield point
  uint32_t last = 0;       // the last interval
  uint32_t total = 0;
  uint32_t count = 0;
  uint32_t average = 0;
};
YieldStatistics& sim_YieldStatistics();

// ---- Messages and cues ----
// A message about the team (the enemy-team prefix goes on a copy of the text)
// for the local log and the other machine, then its sound cue (-1 none).
void sim_TeamMessage(TeamInstance* team, const char* text, int32_t colourClass, int32_t cue);
// The cue's sound (0..51, 45 none) for the team's side at its position.
void sim_PlaySoundCue(int32_t cue, const TeamInstance* team);
int32_t sim_CueSound(int32_t cue);  // sound number, -1 none
// The owner of an enemy vehicle team hears that it is engaged (enemy team slot, -1 none).
void sim_ReportArmourTargeted(SoldierInstance& soldier, int16_t enemyTeam);

// The server sends the clock to the client; the deadline goes to the client and the battle display.
void sim_ReportClock();
// On the server, every team, soldier and weapon whose state changed in this part of the tick goes to the
// client (only the fields that differ), so that the client holds the server's units at each tick.
void sim_SendChangedUnits();
void sim_PublishDeadline();
// The display and the network mirror are told of a slot's new action.
void sim_OnActionSlot(int16_t soldier, uint8_t side, int32_t clock, int32_t slot);
// A block's suppression value changed (nothing in the simulation hears it).
void sim_NotifyBlockSuppression(int16_t block, int16_t value);
