// The server's handlers of client messages: each gets the peer record, the message and its
// received length (already checked against the message's size) and returns 0 when applied, 1
// when rejected.
#pragma once
#include <cstdint>

struct PeerRecord;

int32_t shandlers_Chat(PeerRecord* peer, const uint8_t* msg, int32_t length);
int32_t shandlers_Request(PeerRecord* peer, const uint8_t* msg, int32_t length);
int32_t shandlers_Pause(PeerRecord* peer, const uint8_t* msg, int32_t length);
int32_t shandlers_SelectedTeam(PeerRecord* peer, const uint8_t* msg, int32_t length);
int32_t shandlers_ClockAck(PeerRecord* peer, const uint8_t* msg, int32_t length);
int32_t shandlers_GroupsReady(PeerRecord* peer, const uint8_t* msg, int32_t length);
int32_t shandlers_StrategicTurn(PeerRecord* peer, const uint8_t* msg, int32_t length);
int32_t shandlers_FleeQuery(PeerRecord* peer, const uint8_t* msg, int32_t length);
int32_t shandlers_HoverUnit(PeerRecord* peer, const uint8_t* msg, int32_t length);
int32_t shandlers_Version(PeerRecord* peer, const uint8_t* msg, int32_t length);
int32_t shandlers_ScreenMode(PeerRecord* peer, const uint8_t* msg, int32_t length);
int32_t shandlers_ClientOptions(PeerRecord* peer, const uint8_t* msg, int32_t length);
int32_t shandlers_BattleReady(PeerRecord* peer, const uint8_t* msg, int32_t length);
int32_t shandlers_PlayerName(PeerRecord* peer, const uint8_t* msg, int32_t length);
int32_t shandlers_TeamFacing(PeerRecord* peer, const uint8_t* msg, int32_t length);
int32_t shandlers_NewScanDirection(PeerRecord* peer, const uint8_t* msg, int32_t length);
int32_t shandlers_SupportB(PeerRecord* peer, const uint8_t* msg, int32_t length);
int32_t shandlers_SupportC(PeerRecord* peer, const uint8_t* msg, int32_t length);
int32_t shandlers_Order(PeerRecord* peer, const uint8_t* msg, int32_t length);
int32_t shandlers_AirStrike(PeerRecord* peer, const uint8_t* msg, int32_t length);
int32_t shandlers_TeamNames(PeerRecord* peer, const uint8_t* msg, int32_t length);
int32_t shandlers_ForcePoolUnit(PeerRecord* peer, const uint8_t* msg, int32_t length);
// The client's battle group roster: its entries into the roster of the client's side's current
// group, and the section marks (-1 starts the server's roster wait).
int32_t shandlers_RosterSoldier(PeerRecord* peer, const uint8_t* msg, int32_t length);
int32_t shandlers_RosterVehicle(PeerRecord* peer, const uint8_t* msg, int32_t length);
int32_t shandlers_RosterTeam(PeerRecord* peer, const uint8_t* msg, int32_t length);
int32_t shandlers_RosterSection(PeerRecord* peer, const uint8_t* msg, int32_t length);
