// The server's send gates of the battle traffic: which unit, order and event messages may go to
// the client now and in which form (full image or delta, long or short vehicle image), the
// full-state send, the periodic update and the end-of-tick bundle flush. Every gate sends only on
// the server of a network game with the client connected.
#pragma once
#include <cstdint>

#include "net/net_msg.h"

struct PeerRecord;
struct SoldierInstance;
struct TeamInstance;
struct VehicleInstance;
struct WeaponInstance;

// Connected, battle data allowed (peer flag bit 0) and the battle active.
bool net_UnitGateOpen();
// Full images instead of comparisons: before the battle started, or while only this side began.
bool net_DeploymentRuleApplies();

// The derived values of the images, worked out on the server and stored in the unit.
void net_SoldierDerivedValues(SoldierInstance& soldier, const PeerRecord* peer);
void net_TeamDerivedValues(TeamInstance& team, const PeerRecord* peer);

void net_GateSoldier(SoldierInstance& soldier);
void net_GateSoldierAction(SoldierInstance& soldier, uint8_t slot);
void net_GateTeam(TeamInstance& team);
void net_GateTeamDelta(TeamInstance& team);
void net_GateVehicle(VehicleInstance& vehicle);
void net_GateWeapon(WeaponInstance& weapon);
void net_GateTeamRefresh(TeamInstance& team);
void net_GateBattleState(int32_t value0, int32_t value1);
// Server poll, while the simulation runs: SM_BATTLE_STATE when a side's cohesion changed since it
// was last sent.
void net_SendChangedBattleState();
void net_GateTeamMark(const TeamInstance& team);
struct OrderRecord;
struct SoldierRecord;
struct TileEffect;
void net_GateSoldierHit(const SoldierInstance& soldier, int32_t kind, int32_t start, int32_t type);
void net_GateVehicleEvent(const VehicleInstance& vehicle, int32_t value, uint8_t previous, uint8_t now);
void net_GateEffect(int32_t index);
void net_GateTileEffect(const TileEffect& effect);
void net_GateTeamMessage(const TeamInstance& team, const char* text1, const char* text2, int32_t tag, int32_t kind);
void net_GateOrder(const OrderRecord& record);
void net_GateOrderRemove(int8_t side, int16_t teamIndex, int32_t finished);
void net_GateOrderUpdate(int16_t teamIndex, int8_t side, int32_t goalType, int32_t code, int32_t quiet);
// SM_CLOCK, then one more unanswered clock.
void net_GateClock();
// The battle-end data's gates: connected (the battle is no longer active).
void net_GateMapPointOwner(uint8_t point, uint8_t owner);
void net_GateCampaignState();
// Gates of the messages that need only a connected client.
void net_GateSound(int32_t type, int32_t side, int32_t x, int32_t y);
void net_GateEffectValue(int32_t x, int32_t y, float angle, int32_t length);
void net_GateBattleRosterSoldier(const SoldierRecord& entry, uint8_t side, int16_t index);
void net_GateBattleDataEnd();
void net_GateAirStrike(int32_t x, int32_t y, int32_t heading);
void net_GateStrategicTurn(const uint8_t* block);
// Gates without a condition of their own (the packers check the connection).
void net_GateGroupsReady();
void net_GateBattleBegun();
void net_GateCeasefire(uint8_t side, uint8_t kind);
void net_GateGameStart();

// Full-state send of this battle (once: peer flag bit 1), and the one a CM_REQUEST 3 asks for.
void net_SendFullState();
void net_SendFullStateTo(PeerRecord* peer);
// The team, its vehicle when it is a crewed weapon, each member and SM_TEAM_REFRESH.
void net_SendTeamFacing(TeamInstance& team);
// Every team, then every soldier, of the client's side, by the comparers.
void net_ResendClientTeams(PeerRecord* peer);
void net_ResendClientSoldiers(PeerRecord* peer);
void net_SendTeamMembers(TeamInstance& team, PeerRecord* peer);
// Opens the flow of battle data to the client (peer flag bit 0).
void net_SetBattleSendFlag(PeerRecord* peer);

struct TileEffect;
// Server: SM_TILE_EFFECT of a tile effect just added (through the unit gate, bundled when it applies).
void net_SendTileEffect(const TileEffect& effect);
NetPacket net_PackTileEffect(const TileEffect& effect);

// The orders' senders: a submitted order (server SM_ORDER, client CM_ORDER), the client's dispatched
// pending order, and the server's order outcome and removal.
void net_SendOrder(const OrderRecord* order);
void net_ClientSendOrder(const OrderRecord* order);
void net_SendOrderUpdate(int16_t teamIndex, int8_t side, int32_t goalType, int32_t code, int32_t quiet);
void net_SendOrderRemove(int8_t side, int16_t teamIndex, uint8_t finished);
// Client, during deployment: the team moves here at once (tile, element, its sprites) before the
// server is asked.
void net_ClientPlaceTeam(TeamInstance* team, int16_t tile, uint8_t element);
// Server: the local side's air strike at map pixel (x, y) with its approach heading, to the client.
void net_SendAirStrike(int32_t x, int32_t y, int32_t heading);
// Server: a flame jet that started, for the client to show.
void net_SendEffectValue(int32_t x, int32_t y, float angle, int32_t length);

struct OrderRecord;
// The order record's message layout (SM_ORDER and CM_ORDER share it): written whole, and read
// into a record whose team references are resolved (none for -1); false for an order kind outside
// the team orders, the cease-fire request and kind 12, or a team reference or a point count outside
// the battle's arrays (nothing written).
void net_WriteOrder(const OrderRecord& record, uint8_t* msg, int32_t* length);
bool net_ReadOrder(const uint8_t* msg, OrderRecord& record);
// Installs the network's senders and role queries into the order services, the battle
// interface's strike and support requests and the effects' tile-effect sender.
void net_InstallServices();
