// A test member of a relay group: joins the group and sends every group packet it receives back
// to the group unchanged.
//   lan_member HOST PORT GROUP RUN_MS
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "lanbridge/link.h"
#include "lanbridge/tqlan.h"

namespace {
int32_t g_relay = 0;
char g_group[lan::kGroupTextField] = {};

int32_t Echo(const uint8_t* data, int32_t length, int32_t type, int32_t id, int32_t) {
  if (id != g_relay || type != lan::kGroupPacket) return 0;
  std::vector<uint8_t> msg(size_t(lan::kRelayGroupHeaderSize + length), 0);
  std::memcpy(msg.data(), g_group, sizeof g_group);
  for (int i = 0; i < 4; ++i) msg[68 + i] = uint8_t(uint32_t(length) >> (8 * i));
  std::memcpy(msg.data() + lan::kRelayGroupHeaderSize, data, size_t(length));
  lan::QueueMessage(g_relay, msg.data(), int32_t(msg.size()), lan::kGroupPacket);
  return 0;
}
void Quiet(const char*) {}
}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) return 64;
  lan::link_SetLogSink(Quiet);
  lan::LinkSocket* s = lan::OpenLinkSocket(0);
  if (!s) return 1;
  g_relay = lan::ConnectTo(s, argv[1], std::atoi(argv[2]));
  if (!g_relay) return 2;
  std::strncpy(g_group, argv[3], sizeof g_group - 1);
  lan::SetReceiveCallback(g_relay, Echo);
  uint8_t join[lan::kGroupJoinSize] = {};
  std::memcpy(join, g_group, std::strlen(g_group));
  lan::QueueMessage(g_relay, join, sizeof join, lan::kGroupJoin);
  std::printf("member ready\n");
  std::fflush(stdout);
  lan::PumpLink(std::atoi(argv[4]));
  return 0;
}
