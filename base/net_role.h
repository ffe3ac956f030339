// The network role of this machine, asked all over the program: the server or the client of a
// network game (both false outside one). Kept apart from the network session's header so that
// the lower folders ask without depending on it; the session (net/net.cpp) defines them.
#pragma once

bool net_IsServer();
bool net_IsClient();
