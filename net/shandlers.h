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
