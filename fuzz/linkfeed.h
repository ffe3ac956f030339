// Feeds fuzz inputs to a link socket as datagrams over the loopback.
#pragma once
#include <cstddef>
#include <cstdint>

namespace fuzz {

// Input layout: records of [sender 0..3][length, 2 bytes LE][datagram]; each datagram is sent from
// one of four loopback sockets to the link socket on the given port and handled by one link pass.
// Nothing the link sends leaves the process (every outgoing datagram is dropped), the clock is the
// feeder's own, and after the input every link made is removed and the incomplete messages given up.
void FeedLink(uint16_t port, const uint8_t* data, size_t size);

}  // namespace fuzz
