// Client senders of the set-up, session and pause messages. Each Pack function builds the bytes;
// each sender packs and hands the message to cmsg_Send (nothing unless this is the client).
#pragma once
#include <cstdint>

struct ForcePool;

#include "net/net_msg.h"

NetPacket cmsg_PackClockAck(int32_t clock);
NetPacket cmsg_PackChat(const char* text, int32_t colour);
NetPacket cmsg_PackRequest(int16_t code);
NetPacket cmsg_PackPause(uint8_t bits);
NetPacket cmsg_PackSelectedTeam(uint8_t side, int16_t index);
NetPacket cmsg_PackHoverUnit(uint8_t side, int16_t index);
NetPacket cmsg_PackVersion(const char* text);
NetPacket cmsg_PackScreenMode(int32_t mode);
NetPacket cmsg_PackClientOptions(int32_t teamMarkers, int32_t soldierMarkers, int32_t notExpanded);
NetPacket cmsg_PackPlayerName(const char* name);

// Sends CM_REQUEST with the code (15 when a battle is abandoned).
void cmsg_Request(int16_t code);
void cmsg_Chat(const char* text, int32_t colour);
void cmsg_Pause(uint8_t bits);
void cmsg_SelectedTeam(uint8_t side, int16_t index);
void cmsg_HoverUnit(uint8_t side, int16_t index);
void cmsg_ClockAck(int32_t clock);
void cmsg_GroupsReady();
NetPacket cmsg_PackStrategicTurn(const uint8_t* block);
void cmsg_StrategicTurn(const uint8_t* block);
void cmsg_Version(const char* text);
void cmsg_ScreenMode(int32_t mode);
void cmsg_ClientOptions();
void cmsg_BattleReady();
void cmsg_PlayerName();
bool cmsg_Send(const void* msg, int32_t length, bool guaranteed);
// A deployment move of one of the client's teams.
NetPacket cmsg_PackTeamFacing(uint8_t side, int16_t index, int16_t tile, uint8_t element);
void cmsg_TeamFacing(uint8_t side, int16_t index, int16_t tile, uint8_t element);
// The order record whole, with the deployment flag at +84 (1 while this machine's battle has not
// started).
struct OrderRecord;
void cmsg_Order(const OrderRecord& record);
// A deploying team's new scan direction: its index, side and current facing.
struct TeamInstance;
NetPacket cmsg_PackNewScanDirection(const TeamInstance& team);
void cmsg_NewScanDirection(const TeamInstance& team);
// Off-map support the client's player called: an air strike with the approach heading, the barrages.
NetPacket cmsg_PackAirStrike(int32_t x, int32_t y, int32_t heading);
NetPacket cmsg_PackSupport(uint32_t id, int32_t x, int32_t y);
void cmsg_AirStrike(int32_t x, int32_t y, int32_t heading);
void cmsg_SupportB(int32_t x, int32_t y);
void cmsg_SupportC(int32_t x, int32_t y);
// The names of the roster teams of the battle group of that index in the game record's list (15
// fields of 25 bytes, empty from the roster's team count on; all empty for a group that is not there).
NetPacket cmsg_PackTeamNames(int32_t group);
void cmsg_TeamNames(int32_t group);
// One slot of a force pool: its index, team type (-1 empty) and available count.
NetPacket cmsg_PackForcePoolUnit(const ForcePool& pool, int32_t slot);
void cmsg_ForcePoolUnit(const ForcePool& pool, int32_t slot);

struct Roster;
// The client's battle group roster, entry by entry (nothing for a position outside its table), and
// the section marks between its parts: -1 before the soldiers, 0 after them with the soldier count,
// 1 after the vehicles with the vehicle count, 2 after the teams with the team-slot count.
void cmsg_RosterSoldier(const Roster& roster, int32_t position);
void cmsg_RosterVehicle(const Roster& roster, int32_t position);
void cmsg_RosterTeam(const Roster& roster, int32_t position);
NetPacket cmsg_PackRosterSection(int32_t code, int32_t count);
void cmsg_RosterSection(int32_t code, int32_t count);
