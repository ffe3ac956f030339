// Weak stand-ins for the calls of screens/screen_calls.h: nothing to send or re-lay out until the
// owning modules exist: no link is up (state 0) and no peer screen is known (0).
#include "screens/screen_calls.h"

#define QV5_STANDIN __attribute__((weak))

QV5_STANDIN void net_SendScreenMode(int32_t) {}
QV5_STANDIN void net_SendClientOptions() {}
QV5_STANDIN void ui_ToggleExpandedViewCmd() {}
QV5_STANDIN void ui_AmbienceCmd(int32_t) {}
QV5_STANDIN void net_PublishGameSetup() {}
QV5_STANDIN int32_t net_GetLinkState() { return 0; }
QV5_STANDIN int32_t net_GetPeerScreenMode() { return 0; }
QV5_STANDIN void smsg_GameSetup() {}
