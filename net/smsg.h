// Server packers of the set-up, session and pause messages. Each Pack function builds the bytes;
// each sender packs and sends to the record's client (nothing without a connection).
#pragma once
#include <cstdint>

#include "net/net_msg.h"

NetPacket smsg_PackClock(int32_t clock, int32_t cohesion0, int32_t cohesion1);
NetPacket smsg_PackFileBegin(const char* path, uint32_t size, uint8_t kind);
// Nothing (length 0) for a count outside 0..512.
NetPacket smsg_PackFileChunk(const uint8_t* bytes, int32_t count, uint16_t sequence);
NetPacket smsg_PackChat(const char* name, const char* text, int32_t colour);
NetPacket smsg_PackPause(uint8_t bits);
NetPacket smsg_PackVersion(const char* text);
NetPacket smsg_PackScreenMode(int32_t mode);
NetPacket smsg_PackNotify(int32_t code);
NetPacket smsg_PackGameSpeed(int32_t setting);
NetPacket smsg_PackStrategicResult(uint8_t result0, uint8_t result1);
NetPacket smsg_PackPlayerName(const char* name);
NetPacket smsg_PackGameSetup();

bool smsg_Clock(PeerRecord* peer, int32_t clock, int32_t cohesion0, int32_t cohesion1);
bool smsg_FileBegin(PeerRecord* peer, const char* path, uint32_t size, uint8_t kind);
bool smsg_FileChunk(PeerRecord* peer, const uint8_t* bytes, int32_t count, uint16_t sequence);
bool smsg_Chat(PeerRecord* peer, const char* name, const char* text, int32_t colour);
bool smsg_Pause(PeerRecord* peer, uint8_t bits);
bool smsg_GroupsReady(PeerRecord* peer);
bool smsg_GameStart(PeerRecord* peer);
bool smsg_BattleBegun(PeerRecord* peer);
bool smsg_Version(PeerRecord* peer, const char* text);
bool smsg_ScreenMode(PeerRecord* peer, int32_t mode);
bool smsg_Notify(PeerRecord* peer, int32_t code);
bool smsg_GameSpeed(PeerRecord* peer, int32_t setting);
bool smsg_StrategicResult(PeerRecord* peer, uint8_t result0, uint8_t result1);
bool smsg_PlayerName(PeerRecord* peer);
bool smsg_GameSetup(PeerRecord* peer);
// The set-up gate: SM_GAME_SETUP to the one client when it is connected.
void smsg_GameSetup();
