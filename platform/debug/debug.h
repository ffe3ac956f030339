// The debugger output of the platform: messages for a developer watching the program, never for the
// player. Here they go to the standard error stream.
#pragma once

namespace pf {
void dbg_Output(const char* text);
}  // namespace pf
