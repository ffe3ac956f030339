// What the shell needs of the multiplayer network.
#pragma once
#include <cstdint>

void net_Init();      // start-up: transport, defaults, game speed factor from preference 5
void net_Shutdown();  // stops the transport, frees the lobby record, releases the session
bool net_IsServer();
bool net_IsClient();
bool dp_IsLobbyLaunched();
// One pass of the network service; 0 while the battle tick must wait for the client, else 1.
int32_t net_Service();
// Server: opens (1) or closes (0) the running game to joining.
void net_SetJoinable(int32_t open);
// Pause bits: 1 pause, 2 suspended, 253 clears suspended, 254 clears both players' pause bits.
void net_SetPauseFlags(uint8_t value, uint8_t flag);
void net_OnConnectionLost();
uint8_t net_MustWaitAfterPopup();
// Server only: sends a side sound to the client (x and y -1 for a sound without position).
void net_SendSound(int32_t type, int32_t side, int32_t x, int32_t y);
