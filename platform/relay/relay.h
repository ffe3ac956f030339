// The relay server: members join named groups over the reliable link; every group packet a
// member sends goes, without its group header, to the other members of its group.
#pragma once
#include <cstdint>

namespace relay {

constexpr int kDefaultMembers = 1024;   // members at once
constexpr int kDefaultPerAddress = 16;  // of them from one IPv4 address (players behind one router)

// Opens the relay's link socket on the port (0: any free one), for at most so many members, and so
// many from one address; a member beyond either is refused with the reason. False when it cannot.
bool relay_Open(uint16_t port, int maxMembers = kDefaultMembers, int perAddress = kDefaultPerAddress);
uint16_t relay_Port();
// Runs link passes for at least ms milliseconds.
void relay_Run(int ms);
int relay_MemberCount();

}  // namespace relay
