// The client's handlers of server messages: each gets the message and its received length (already
// checked against the message's size) and returns 0 when applied, 1 when rejected.
#pragma once
#include <cstdint>

int32_t chandlers_Clock(const uint8_t* msg, int32_t length);
int32_t chandlers_GameSetup(const uint8_t* msg, int32_t length);
int32_t chandlers_FileBegin(const uint8_t* msg, int32_t length);
int32_t chandlers_FileChunk(const uint8_t* msg, int32_t length);
int32_t chandlers_Chat(const uint8_t* msg, int32_t length);
int32_t chandlers_Pause(const uint8_t* msg, int32_t length);
int32_t chandlers_GroupsReady(const uint8_t* msg, int32_t length);
int32_t chandlers_BattleBegun(const uint8_t* msg, int32_t length);
int32_t chandlers_Version(const uint8_t* msg, int32_t length);
int32_t chandlers_ScreenMode(const uint8_t* msg, int32_t length);
int32_t chandlers_Notify(const uint8_t* msg, int32_t length);
int32_t chandlers_BattleDataBegin(const uint8_t* msg, int32_t length);
int32_t chandlers_Bundle(const uint8_t* msg, int32_t length);
int32_t chandlers_GameSpeed(const uint8_t* msg, int32_t length);
int32_t chandlers_StrategicResult(const uint8_t* msg, int32_t length);
int32_t chandlers_PlayerName(const uint8_t* msg, int32_t length);
