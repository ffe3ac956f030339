// Message bytes for the protocol tests: expected layouts built from patches at their offsets.
#pragma once
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <utility>
#include <vector>

#include "net/net_msg.h"

namespace netbytes {
using Bytes = std::vector<uint8_t>;

// A message of n zero bytes with the given patches at their offsets.
inline Bytes Expect(int32_t n, std::initializer_list<std::pair<int32_t, Bytes>> patches) {
  Bytes b(size_t(n), 0);
  for (auto& [at, bytes] : patches) std::memcpy(b.data() + at, bytes.data(), bytes.size());
  return b;
}
inline Bytes Text(const char* s) { return Bytes(s, s + std::strlen(s)); }
inline Bytes Of(const NetPacket& p) { return Bytes(p.data, p.data + p.length); }

// One packer's result and the bytes its layout gives.
struct PackCase {
  const char* name;
  NetPacket packet;
  Bytes bytes;
};
}  // namespace netbytes
