// Operations of other battle modules that the tick and the battle session call; those whose owners
// are not built yet have placeholders in sim_calls.cpp (one definition each).
#pragma once
#include <cstdint>

#include "battleui/log.h"
#include "battleui/tut.h"
#include "sim/team_member.h"
#include "sim/team_status.h"

// Deployment placement (see sim/team_order.h).
uint8_t team_DeployAt(TeamInstance& team, int16_t tile, uint8_t element, uint8_t placedByPlayer);

struct GameRecord;
struct TeamInstance;
struct FortificationList;
struct SoldierInstance;

// Periodic evaluation: the battle's result code as it now stands.
uint8_t sim_Evaluate(GameRecord& record);
// The server sends the clock to the client.
void sim_ReportClock();
// The AI's periodic update.
void sim_RunAiPeriodic();
// The deadline goes to the client and the battle display.
void sim_PublishDeadline();
// Whether the side has lost (codes 2/4 for side 0, 3/5 for side 1).
bool sim_SideHasLost(const GameRecord& record, uint8_t side, int32_t flag);
// Both sides' cease-fire requests are set.
bool sim_CeaseFireAgreed(const GameRecord& record);
void sim_SetCeaseFireRequest(uint8_t side, uint8_t value);
void sim_RunHitQueue();
void sim_RunSoundQueue();
void fire_RunDelayedBlasts(int32_t clock);
void fire_ClearDelayedBlasts();

// One round of a barrage volley at a position.
struct BarrageImpact {
  int32_t weapon = -1;    // weapon pool entry
  int32_t range = 1000;
  int32_t ammoKind = 1;   // HE
  uint8_t facing = 8;
  int16_t tile = -1;
  uint8_t element = 0;
  int32_t targetKind = 2; // a position
  int32_t* accumulator = nullptr;
  int32_t time = 0;
  uint8_t messageFlag = 0;
  SoldierInstance* shooter = nullptr;  // none for barrages and secondary blasts
};
// One round bursting; true when it did anything.
bool fire_Impact(const BarrageImpact& impact);
void COM_AddSuppression(int16_t tile, int32_t amount, int32_t rounds, uint8_t facing, int32_t flag, uint8_t side);
// A message for the team's side (sound -1 for none).
void team_PostMessage(TeamInstance* team, const char* message, int32_t flag, int32_t sound);

void fort_RevealSpotted(FortificationList* list);
FortificationList* fort_NewSideList(uint8_t side);
void fort_PlaceAtDeployment(FortificationList* list);

void strat_CheckOperationEnd();

// The battle's end-of-battle counts and scores, and the simulation's start (1, or -1 when the map's
// line-of-sight table cannot be loaded).
struct ScoreRecord;
struct VehicleInstance;
void sim_ResetScoreRecords(ScoreRecord* side0, ScoreRecord* side1);
void sim_ApplyBattleEnd(GameRecord& record, uint8_t apply, uint8_t write);
void sim_ScoreBattle(GameRecord& record);
int32_t sim_StartBattle(GameRecord& record, const char* mapFileName);
// Whether the vehicle can stand at the position facing that way; blocked and percentage may be null.
bool veh_CanStandAt(VehicleInstance* vehicle, int16_t tile, uint8_t element, int8_t facing, uint8_t* blocked,
                    int16_t* percentage);

// AI goals marked for dispatch and what the dispatch reads of them.
struct Goal;
struct AiTeam;
struct SoldierInstance;
Goal* goal_NextToDispatch();  // the next marked goal, its mark cleared; null when none
TeamInstance* goal_TeamOf(Goal* goal);
bool goal_OptionCleared(Goal* goal);
bool goal_Flag12Set(Goal* goal);
// The goal's target tile (element through element), from the team's destination when it has none.
int16_t goal_TargetPosition(Goal* goal, uint8_t* element, int16_t teamTile, uint8_t teamElement);
int32_t goal_ToOrderCode(Goal* goal);
TeamInstance* goal_TargetTeam(Goal* goal);
// The team thinks about its orders; true when it did.
bool team_Think(GameRecord* record, TeamInstance* team);
void team_OnWaypointAdvanced(TeamInstance* team);
// The slot's next action; the act of a due action.
void sol_Think(SoldierInstance* soldier, int32_t slot);
void sol_PerformAction(GameRecord* record, SoldierInstance* soldier, int32_t slot);
// The display and the network mirror are told of a slot's new action.
void sim_OnActionSlot(int16_t soldier, uint8_t side, int32_t clock, int32_t slot);

struct VehicleInstance;
// A soldier's fire value at the range against target kind 0..2 over his weapons.
int32_t sol_FirepowerAt(const SoldierInstance& soldier, int16_t range, int32_t targetKind);
// Hooks of the simulation's events: a block's influence changed (nothing in the simulation hears
// it), a side saw the enemy for the first time, a team message (text, colour class, speech cue),
// a team's result for its goal (reason code).
void sim_NotifyBlockSuppression(int16_t tile, uint8_t side);
void sim_NotifyFirstContact();
void sim_TeamMessage(TeamInstance* team, const char* text, int32_t colourClass, int32_t cue);
void sim_ReportTeamResult(TeamInstance* team, int32_t reason);
// The team is at its route's end: its waypoint index is at least the last index minus 1.
bool team_AtRouteEnd(const TeamInstance& team);
// The fire routine for Observe, Smoke at and Attack (fire kind -1 none), and the assault routine:
// 1 when the activity changed.
uint8_t team_FireOrder(TeamInstance* team, int32_t fireKind);
uint8_t team_Assault(TeamInstance* team, const TeamInstance* target, int16_t tile);
void sol_UpdateCondition(SoldierInstance& soldier, int32_t fromTeam);

// Network forwards of the simulation's hooks: each sends only on the server of a network game.
struct WeaponInstance;
void net_SendTeamDelta(TeamInstance* team);  // the changes, or the full state when due
void net_SendTeamState(TeamInstance* team);
void net_SendVehicleState(VehicleInstance* vehicle);
void net_RegisterNewTeam(TeamInstance* team);
void net_SendMessage(TeamInstance* team, const char* text, int32_t colourClass);
void net_SendSoldier(SoldierInstance* soldier);
void net_SendSoldierAction(int16_t soldier, uint8_t side, int32_t tick, int32_t slot);
void net_SendSoldierHealth(SoldierInstance* soldier, int32_t previousHealth, int32_t tick, int32_t flag);
void net_SendVehicleStateChange(VehicleInstance* vehicle, int32_t hitPart, uint8_t condition, int32_t damageKind);
void net_SendMapEffect(int32_t effect);
void net_SendWeapon(WeaponInstance* weapon);
void net_SendVictoryLocation(uint8_t side, int32_t location, int32_t state);
void net_SendEndTime(int32_t endTime);

// Ticks of a soldier's step into the position at the gait (Sneak 19, Move 20, Run 21); 0 when the
// step is impossible; stance and values get what the step needs.
int32_t sol_StepTime(SoldierInstance& soldier, int32_t gait, int16_t tile, uint8_t element, uint8_t& stance,
                     int32_t& values);
// A soldier leaves the battle over the map edge.
void sol_LeaveBattle(SoldierInstance& soldier);
// The team takes the victory location it stands on when it can.
void team_CheckLocationCapture(GameRecord& record, TeamInstance& team);
// A soldier surrenders to the captor team (-1 none); the surrendered soldier's think (1 when he
// is surrendered and the slot's action was set).
void sol_Surrender(SoldierInstance& soldier, int16_t captorTeam, uint8_t noTeamUpdate);
uint8_t sol_CaptiveThink(SoldierInstance& soldier, int32_t slot);
// Performs the step of a Sneak, Move or Run action: the soldier moves to the slot's target.
void sol_TakeStep(GameRecord& record, SoldierInstance& soldier);
// The sound a weapon type makes when it fires; -1 for none.
int32_t wpn_FireSound(int32_t weaponType);
