// The game protocol's per-tick work that exists so far: packing a clock message and walking a
// bundle of small messages on the receiving side (length rules and dispatch included).
#include <benchmark/benchmark.h>

#include <vector>

#include "data/bytes.h"
#include "net/chandlers.h"
#include "net/net_msg.h"
#include "net/smsg.h"

namespace {

void BM_PackClock(benchmark::State& state) {
  int32_t clock = 0;
  for (auto _ : state) {
    NetPacket p = smsg_PackClock(++clock, 70, 65);
    benchmark::DoNotOptimize(p.data[4]);
  }
}
BENCHMARK(BM_PackClock);

// A bundle of n inner messages (each an 8-byte SM_BATTLE_DATA_BEGIN-sized notice that changes
// nothing), walked with its length checks.
void BM_WalkBundle(benchmark::State& state) {
  const int n = int(state.range(0));
  std::vector<uint8_t> b(8, 0);
  b[0] = SM_BUNDLE;
  for (int i = 0; i < n; ++i) {
    NetPacket inner = net_Packet(SM_BATTLE_DATA_BEGIN, 12);
    b.insert(b.end(), inner.data, inner.data + inner.length);
  }
  le::PutU32(b.data() + 4, uint32_t(b.size() - 8));
  b.insert(b.end(), 4, 0);
  for (auto _ : state) benchmark::DoNotOptimize(net_DispatchServerMessage(b.data(), int32_t(b.size())));
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(b.size()));
}
BENCHMARK(BM_WalkBundle)->Arg(16)->Arg(850);

}  // namespace
