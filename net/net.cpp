// Placeholder of the network services until the network exists: no network game can be set up,
// so this machine is neither server nor client, there is nothing to send or poll, and exchanges
// leave what they are given as it is. The game speed factor already follows the preference.
#include "net/net.h"

#include "shell/pref.h"

void net_Init() {}
void net_Shutdown() {}
bool net_IsServer() { return false; }
bool net_IsClient() { return false; }
bool dp_IsLobbyLaunched() { return false; }
int32_t net_Service() { return 1; }
void net_SetJoinable(int32_t) {}
void net_SetPauseFlags(uint8_t, uint8_t) {}
void net_OnConnectionLost() {}
uint8_t net_MustWaitAfterPopup() { return 0; }
void net_SendSound(int32_t, int32_t, int32_t, int32_t) {}

uint8_t net_HostSavedFlag = 0;

namespace {
uint8_t g_battleDataBegun = 0, g_battleDataEnded = 0;
uint8_t g_strategicResultReady = 0;
uint8_t g_strategicEntries[2] = {0, 0};
int32_t g_peerScreenMode = 0;
}  // namespace

void cmsg_Request(int16_t) {}
void net_BattleSetupDone() {}
uint8_t net_ExchangeBattleResult(uint8_t code) { return code; }
void net_ExchangeStrategicTurn(StrategicTurnBlock*) {}
void net_FlushBundle() {}
void net_ForwardCeaseFire(uint8_t, int16_t) {}
void net_LobbyReportEnd(LobbyRecord*) {}
void net_PeriodicUpdate() {}
void net_RequestGameFile() {}
void net_ResetBattle() {}
void net_SendBattleEnd() {}
void net_SendBattleStartData() {}
void net_WaitBattleStartData() {}
int32_t net_SendNotify(int32_t) { return 0; }
void net_SendStrategicResult(uint8_t, uint8_t) {}
void net_SendSupportAvailable(const SupportBlock*) {}
void net_SetBattleDataBegun(uint8_t on) { g_battleDataBegun = on; }
void net_SetBattleDataEnded(uint8_t on) { g_battleDataEnded = on; }
void net_SetPeerScreenMode(int32_t mode) { g_peerScreenMode = mode; }
void net_SetStrategicResultReady(uint8_t value) { g_strategicResultReady = value; }
uint8_t net_StrategicResultReady() { return g_strategicResultReady; }
uint8_t net_StrategicResultEntry(int32_t side) { return side == 0 || side == 1 ? g_strategicEntries[side] : 0; }
void net_ShowWaitBanner() {}

float net_SyncGameSpeed() {
  switch (pref_GetGameSpeed()) {
    case 0: return 1.0f;
    case 1: return 2.0f;
    case 2: return 4.0f;
    default: return 0.0f;  // a stored value outside 0..2 gives factor 0 (a tick every frame)
  }
}

void net_WaitBattleState() {}
