// Placeholder of the network services until the network exists: no network game can be set up,
// so this machine is neither server nor client and there is nothing to send or poll.
#include "net/net.h"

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
