// Calls the menu screens make into modules whose owners have not built them yet; each has a weak
// stand-in in screens/screen_calls.cpp that the owner's definition replaces.
#pragma once
#include <cstdint>

// Tells the other player of a network game which screen mode this machine shows (0: a modal
// window is open).
void net_SendScreenMode(int32_t mode);
// Client: sends this machine's display options to the server.
void net_SendClientOptions();
// Re-lays out the battle screen after the plain-screen setting changed.
void ui_ToggleExpandedViewCmd();
// Restarts the ambience of a voice bank (0 Allied, 1 Axis) after its setting changed.
void ui_AmbienceCmd(int32_t bank);
// Server: publishes the game set-up to the client.
void net_PublishGameSetup();
// The link state (3 connected) and the screen mode the other player shows.
int32_t net_GetLinkState();
int32_t net_GetPeerScreenMode();
// Server: sends the game set-up record to the client through its send gate.
void smsg_GameSetup();
