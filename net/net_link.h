// The server's one client connection slot and its peer record, the server's poll, dispatch and
// send, the client's send, the transport buffers, and the gates of the connected-only messages.
#pragma once
#include <cstdint>

struct PeerRecord;

PeerRecord* net_Peer();
bool net_ClientAbsent();
bool net_IsClientPresent();
// Server: the client's player was created (its id), or the client was lost.
void net_ConnectClient(int32_t playerId);
void net_MarkClientGone();
void net_ResetPeer(int32_t index, void* connection, int32_t playerId);
void net_DropPeer(int32_t index);

void net_StartTransport();
void net_StopTransport();
void net_ServerPoll();
void net_ServerDispatch(PeerRecord* peer);
// length -1: the table size of the message's id.
bool net_ServerSend(PeerRecord* peer, const void* msg, int32_t length, bool guaranteed);
// Watches every message handed to the transport by either side (byte counts, tests); null: none.
using NetSendTap = void (*)(const uint8_t* msg, int32_t length);
void net_SetSendTap(NetSendTap tap);
// The waits' exits after Escape or a dropped network: client and server side.
void net_DropLink();
void net_CloseConnection(int32_t slot);

// Server gates of the messages that need only a connected client.
void net_GateChat(const char* name, const char* text, int32_t colour, int32_t relay);
void net_GateVersion(const char* text);
void net_GateGameSpeed(int32_t setting);
void net_GatePlayerName();
void net_GatePause(uint8_t bits);
