// The table of sockets made for an IPX request: at most 1024, in the order added, no duplicates.
#pragma once
#include "platform/winsock/ws_types.h"

namespace tq {

constexpr int kIpxSocketSlots = 1024;

int FindIPXSock(ws::Socket s);     // 1-based position, 0 when absent
bool AddIPXSock(ws::Socket s);     // false when present already or the table is full
bool DeleteIPXSock(ws::Socket s);  // false when absent
void DeleteAllIPXSock();

}  // namespace tq
