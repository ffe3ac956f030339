// The relay server: members join named groups over the reliable link; every group packet a
// member sends goes, without its group header, to the other members of its group.
#pragma once
#include <cstdint>

namespace relay {

// Opens the relay's link socket on the port (0: any free one). False when it cannot.
bool relay_Open(uint16_t port);
uint16_t relay_Port();
// Runs link passes for at least ms milliseconds.
void relay_Run(int ms);
int relay_MemberCount();

}  // namespace relay
