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

struct StrategicTurnBlock;
struct SupportBlock;
struct LobbyRecord;

// Client: sends CM_REQUEST with the code (15 when a battle is abandoned).
void cmsg_Request(int16_t code);
void net_BattleSetupDone();
// The battle result exchanged at the end of a network battle; the code itself otherwise.
uint8_t net_ExchangeBattleResult(uint8_t code);
// Swaps the strategic turn block with the peer; unchanged when there is no network game.
void net_ExchangeStrategicTurn(StrategicTurnBlock* block);
void net_FlushBundle();
void net_ForwardCeaseFire(uint8_t side, int16_t kind);
// Raised by the client's handler when the host has saved after a turn.
extern uint8_t net_HostSavedFlag;
void net_LobbyReportEnd(LobbyRecord* record);
void net_PeriodicUpdate();
void net_RequestGameFile();
void net_ResetBattle();
void net_SendBattleEnd();
void net_SendBattleStartData();
void net_WaitBattleStartData();
// Server: SM_NOTIFY with the code when the link is up; the send's result (0 when not sent).
int32_t net_SendNotify(int32_t code);
void net_SendStrategicResult(uint8_t entrySide0, uint8_t entrySide1);
void net_SendSupportAvailable(const SupportBlock* block);
void net_SetBattleDataBegun(uint8_t on);
void net_SetBattleDataEnded(uint8_t on);
void net_SetPeerScreenMode(int32_t mode);
void net_SetStrategicResultReady(uint8_t value);
uint8_t net_StrategicResultReady();
uint8_t net_StrategicResultEntry(int32_t side);
void net_ShowWaitBanner();
// The speed factor of the game: 1.0, 2.0 or 4.0 from preference 5 (GameSpeed) 0, 1 or 2.
float net_SyncGameSpeed();
void net_WaitBattleState();
