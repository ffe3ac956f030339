// The client's handlers of server messages: each gets the message and its received length (already
// checked against the message's size) and returns 0 when applied, 1 when rejected.
#pragma once
#include <cstdint>

// Sends an acknowledgement back, so each clock message received causes one message out.
int32_t chandlers_Clock(const uint8_t* msg, int32_t length);
// Needs an existing game setup. When applied it starts a new game record and sends requests to the
// server.
int32_t chandlers_GameSetup(const uint8_t* msg, int32_t length);
int32_t chandlers_FileBegin(const uint8_t* msg, int32_t length);
// The result is that of the file receiver, which chandlers_FileBegin has to set up first.
int32_t chandlers_FileChunk(const uint8_t* msg, int32_t length);
int32_t chandlers_Chat(const uint8_t* msg, int32_t length);
int32_t chandlers_Pause(const uint8_t* msg, int32_t length);
int32_t chandlers_GroupsReady(const uint8_t* msg, int32_t length);
int32_t chandlers_BattleBegun(const uint8_t* msg, int32_t length);
int32_t chandlers_GameStart(const uint8_t* msg, int32_t length);
int32_t chandlers_Version(const uint8_t* msg, int32_t length);
int32_t chandlers_ScreenMode(const uint8_t* msg, int32_t length);
int32_t chandlers_Notify(const uint8_t* msg, int32_t length);
int32_t chandlers_BattleDataBegin(const uint8_t* msg, int32_t length);
// Returns 1 when the bundle itself is malformed. Messages in front of the bad one have then
// already taken effect, and the result of a single inner handler is not reported.
int32_t chandlers_Bundle(const uint8_t* msg, int32_t length);
int32_t chandlers_GameSpeed(const uint8_t* msg, int32_t length);
int32_t chandlers_StrategicResult(const uint8_t* msg, int32_t length);
int32_t chandlers_StrategicTurn(const uint8_t* msg, int32_t length);
int32_t chandlers_PlayerName(const uint8_t* msg, int32_t length);

// Unit state, deltas and battle events.
int32_t chandlers_UnitCounts(const uint8_t* msg, int32_t length);
// This and the other full images only fill entries that chandlers_UnitCounts has created; an index
// outside the arrays is refused.
int32_t chandlers_SoldierFull(const uint8_t* msg, int32_t length);
int32_t chandlers_TeamFull(const uint8_t* msg, int32_t length);
int32_t chandlers_VehicleFull(const uint8_t* msg, int32_t length);
// Refused unless a battle is active.
int32_t chandlers_VehicleUpdate(const uint8_t* msg, int32_t length);
int32_t chandlers_Weapon(const uint8_t* msg, int32_t length);
int32_t chandlers_StateComplete(const uint8_t* msg, int32_t length);
int32_t chandlers_TeamRefresh(const uint8_t* msg, int32_t length);
int32_t chandlers_TeamMark(const uint8_t* msg, int32_t length);
// Changes how many teams are in use, up to the capacity already allocated; it never creates
// entries.
int32_t chandlers_TeamCount(const uint8_t* msg, int32_t length);
// Applied wholly or not at all: on 1 the unit keeps its former state. These two handlers use the
// length, which varies with the fields sent.
int32_t chandlers_SoldierDelta(const uint8_t* msg, int32_t length);
int32_t chandlers_TeamDelta(const uint8_t* msg, int32_t length);
int32_t chandlers_TeamMessage(const uint8_t* msg, int32_t length);
int32_t chandlers_SoldierHit(const uint8_t* msg, int32_t length);
int32_t chandlers_Effect(const uint8_t* msg, int32_t length);
int32_t chandlers_VehicleEvent(const uint8_t* msg, int32_t length);
int32_t chandlers_BattleState(const uint8_t* msg, int32_t length);
int32_t chandlers_BattleEnd(const uint8_t* msg, int32_t length);
int32_t chandlers_Sound(const uint8_t* msg, int32_t length);
int32_t chandlers_Ceasefire(const uint8_t* msg, int32_t length);
int32_t chandlers_Deadline(const uint8_t* msg, int32_t length);
// Needs a game record and a setup with a valid local side, and may post messages under that side's
// first team.
int32_t chandlers_SupportAvailable(const uint8_t* msg, int32_t length);
int32_t chandlers_MapPointOwner(const uint8_t* msg, int32_t length);
int32_t chandlers_BattleDataEnd(const uint8_t* msg, int32_t length);
// Battle-end data: the campaign state, the battle soldier tables and the own battle group's roster.
int32_t chandlers_CampaignState(const uint8_t* msg, int32_t length);
int32_t chandlers_BattleRosterSoldier(const uint8_t* msg, int32_t length);
// The three roster handlers write to the battle group the game record has selected for the local
// side, and return 1 if there is none.
int32_t chandlers_RosterSoldier(const uint8_t* msg, int32_t length);
int32_t chandlers_RosterVehicle(const uint8_t* msg, int32_t length);
int32_t chandlers_RosterTeam(const uint8_t* msg, int32_t length);
// The reserved flee prompt, which no flow of this system sends: refused, nothing changes.
int32_t chandlers_FleePrompt(const uint8_t* msg, int32_t length);
// Adds an order to the active queue; chandlers_OrderRemove takes it out again or shortens it.
int32_t chandlers_Order(const uint8_t* msg, int32_t length);
int32_t chandlers_TileEffect(const uint8_t* msg, int32_t length);
int32_t chandlers_AirStrike(const uint8_t* msg, int32_t length);
// Coordinates are in map pixels and are checked against the loaded map, so the map header must be
// filled in before this arrives.
int32_t chandlers_EffectValue(const uint8_t* msg, int32_t length);
int32_t chandlers_OrderRemove(const uint8_t* msg, int32_t length);
int32_t chandlers_OrderUpdate(const uint8_t* msg, int32_t length);

// Limits of the unit counts a server may announce.
constexpr int32_t kNetMaxSoldiers = 1500, kNetMaxVehicles = 255, kNetMaxWeapons = 10000;
