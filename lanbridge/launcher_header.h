// The 12-byte frame of every datagram between the socket interposer and the bridge on the
// loopback, and the bridge's fixed port. Shared by both libraries.
#pragma once
#include <cstdint>
#include <cstring>

namespace lan {

constexpr uint32_t kLauncherMagic = 0xF9F9F9F9u;
constexpr uint16_t kBridgePort = 3668;  // UDP, on 127.0.0.1
constexpr int kLauncherHeaderSize = 12;
constexpr int kBridgeDatagramMax = 2060;                                        // what the bridge reads at most
constexpr int kBroadcastPayloadMax = kBridgeDatagramMax - kLauncherHeaderSize;  // 2048

struct LauncherHeader {
  uint32_t magic = kLauncherMagic;
  uint16_t port = 0;  // host order: the port the carried datagram was sent to
  uint16_t reserved = 0;
  uint32_t address = 0;  // network order: the machine that first sent the datagram
};

inline void launcher_Write(const LauncherHeader& h, uint8_t out[kLauncherHeaderSize]) {
  for (int i = 0; i < 4; ++i) out[i] = uint8_t(h.magic >> (8 * i));
  out[4] = uint8_t(h.port);
  out[5] = uint8_t(h.port >> 8);
  out[6] = uint8_t(h.reserved);
  out[7] = uint8_t(h.reserved >> 8);
  std::memcpy(out + 8, &h.address, 4);  // already in network order
}

// False when the bytes are not a bridge datagram (too short, or without the magic).
inline bool launcher_Read(const uint8_t* in, int length, LauncherHeader& h) {
  if (!in || length < kLauncherHeaderSize) return false;
  h.magic = uint32_t(in[0]) | uint32_t(in[1]) << 8 | uint32_t(in[2]) << 16 | uint32_t(in[3]) << 24;
  if (h.magic != kLauncherMagic) return false;
  h.port = uint16_t(in[4] | (in[5] << 8));
  h.reserved = uint16_t(in[6] | (in[7] << 8));
  std::memcpy(&h.address, in + 8, 4);
  return true;
}

// This machine's address for the others: the first of its addresses (network order) whose first
// number is not 127, 192, 169 or 0; none qualifies -> false.
inline bool own_ChooseAddress(const uint32_t* addrs, int count, uint32_t* chosen) {
  for (int i = 0; i < count; ++i) {
    uint8_t first;
    std::memcpy(&first, &addrs[i], 1);
    if (first == 127 || first == 192 || first == 169 || first == 0) continue;
    *chosen = addrs[i];
    return true;
  }
  return false;
}

}  // namespace lan
