// Feeds fuzz inputs to a link socket as datagrams over the loopback.
#pragma once
#include <cstddef>
#include <cstdint>

#include "lanbridge/link.h"

namespace fuzz {

// Input layout: records of [sender 0..3][length, 2 bytes LE][datagram]; each datagram is sent from
// one of four loopback sockets to the link socket on the port and handled by one link pass. A CONNECT
// naming port 0 is given its sender's port.
// Nothing the link sends leaves the process (every outgoing datagram is dropped), the clock is the
// feeder's own, and after the input every link made is removed and the incomplete messages given up.
// own: a link socket of the harness (the feeder opens a link of its own on it to learn the newest id).
void FeedLink(uint16_t port, lan::LinkSocket* own, const uint8_t* data, size_t size);

}  // namespace fuzz
