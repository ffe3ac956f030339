// Weak stand-ins for the calls of screens/screen_calls.h: nothing to send or re-lay out until the
// owning modules exist, and none of them reports a result.
#include "screens/screen_calls.h"

#define QV5_STANDIN __attribute__((weak))

QV5_STANDIN void net_SendScreenMode(int32_t) {}
QV5_STANDIN void net_SendClientOptions() {}
QV5_STANDIN void ui_ToggleExpandedViewCmd() {}
QV5_STANDIN void ui_AmbienceCmd(int32_t) {}
