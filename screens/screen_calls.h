// Calls the menu screens make into modules whose owners have not built them yet; each has a weak
// stand-in in screens/screen_calls.cpp that the owner's definition replaces.
#pragma once
#include <cstdint>

// Tells the other player of a network game which screen mode this machine shows (0: a modal
// window is open).
void net_SendScreenMode(int32_t mode);
// Client: sends this machine's display options to the server.
void net_SendClientOptions();
// Server: publishes the game set-up to the client.
void net_PublishGameSetup();
// The link state (3 connected) and the screen mode the other player shows.
int32_t net_GetLinkState();
int32_t net_GetPeerScreenMode();
// Server: sends the game set-up record to the client through its send gate.
void smsg_GameSetup();
// The strategic screen's selected sector (map slot 0..43), -1 when none.
int32_t strat_SelectedSector();
