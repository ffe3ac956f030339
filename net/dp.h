// The transport of the network game: the play-session service (loaded as "DPLAYX.dll"), its
// provider and session lists, creating and joining a session, players, sending and receiving,
// the loss of the connection, and the transport buffers.
#pragma once
#include <cstdint>

#include "base/net_role.h"  // the provider kind codes

struct PeerRecord;
namespace dpx {
class LobbyService;
}

bool dp_Create();
bool dp_EnumProviders();
bool dp_HasProvider(int32_t kind);
bool dp_InitializeConnection(int32_t kind);
bool dp_EnumSessions();
int32_t dp_CountSessions();
const char* dp_GetSessionName(int32_t index);  // null when there is no such session
int32_t dp_GetSessionKindCode(int32_t index);  // -1 when none
uint8_t dp_GetSessionHostSide(int32_t index);  // 255 when none
bool dp_CreateSession();
bool dp_JoinSession(int32_t index);
int32_t dp_ConnectToSession();
void dp_UpdateSessionName(const char* gameFileName, int32_t kindCode, int32_t hostSide);
void dp_SetJoinable(int32_t flag);
bool dp_CreateOwnPlayer();
bool dp_GetOwnAddresses(char* first, char* second);  // each 40 bytes
bool dp_Send(const void* data, int32_t length, bool guaranteed);
// size in: capacity, out: length.
bool dp_Receive(void* buffer, int32_t* size);
bool dp_ReceiveLoop();
void dp_CloseSession();
void dp_ConnectionLost();
// Server: the guest is refused (the reason goes to the event log): its player leaves the session,
// so that another guest may join, and the loss is handled as a lost connection.
void dp_RefuseClient(const char* reason);
// Server: the guest's player leaves the session, which tells the guest that its link has ended.
void dp_DropClientPlayer();
void dp_Release();
// Takes the settings of a lobby that launched the program: role, own player name, the network
// screen's lobby start. Not lobbied (or settings that neither create nor join): nothing changes.
void dp_StartFromLobby();
bool dp_IsLobbyLaunched();
dpx::LobbyService* dp_GetLobby();  // null when there is none
bool dp_SessionOpen();
bool dp_OwnPlayerCreated();
bool dp_ClientPlayerFlag();

// The session name the host announces: game file name, " (", own player name, " ", text 19575, ")".
void dp_FormatSessionName(char* out, int32_t capacity, const char* gameFileName, const char* ownName);
// Game kind code of the set-up: kind 1 gives 0 (3 with the variant flag), 2 gives 1 (4), 3 gives 2, else -1.
int32_t dp_GameKindCode(int32_t gameKind, bool variant);
