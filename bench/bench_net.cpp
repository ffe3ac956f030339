// The game protocol's per-tick work: packing a clock message, walking a bundle of small messages
// on the receiving side (length rules and dispatch included), and a network battle tick of two
// full rosters (150 soldiers, 60 teams and 15 vehicles a side): the server's comparisons, deltas
// and bundle with the bytes sent per tick, and the client's unpacking of that tick.
// Then the largest battle the sample data fields (both sides' full rosters on the 98 x 98 map),
// fought by the server of a network game: the bytes each side sends per tick (the server's state
// and events, the client's answers to the clocks), the server's tick with its client connected and
// without (the difference is the packing), and the client's unpacking of each tick's messages.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

#include "bench/sample_game.h"
#include "tests/session/battle_run.h"
#include "tests/session/full_rosters.h"

#include "data/bytes.h"
#include "net/chandlers.h"
#include "net/net_msg.h"
#include "net/smsg.h"
#include "data/db.h"
#include "data/setup.h"
#include "net/net.h"
#include "net/net_gate.h"
#include "net/net_link.h"
#include "sim/sim.h"
#include "net/net.h"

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

std::vector<std::vector<uint8_t>> g_sent;
void Tap(const uint8_t* msg, int32_t length) { g_sent.emplace_back(msg, msg + length); }

// The server of a running network battle with both rosters full and the full state sent.
void FullBattle() {
  game_CreateSetup();
  game_Setup()->network = 1;
  game_Setup()->battleStarted = 0;
  net_ResetState();
  net_State()->serverRole = 1;
  net_StartTransport();
  net_ConnectClient(2);
  net_Peer()->hoverSide = 255;
  net_SetBattleSendFlag(nullptr);
  sim_SetBattleActive(true);
  for (uint8_t side = 0; side < 2; ++side) {
    g_units.soldiers[side].assign(150, SoldierInstance{});
    g_units.vehicles[side].assign(15, VehicleInstance{});
    g_units.teams[side].assign(165, TeamInstance{});
    g_units.teamCount[side] = 60;
    for (int16_t i = 0; i < 150; ++i) {
      SoldierInstance& s = g_units.soldiers[side][size_t(i)];
      s.index = i;
      s.side = side;
      s.team = int16_t(i / 3);
      s.state = 0;
      s.tile = int16_t(i * 7);
    }
    for (int16_t i = 0; i < 165; ++i) {
      g_units.teams[side][size_t(i)].index = i;
      g_units.teams[side][size_t(i)].side = side;
    }
    for (uint8_t i = 0; i < 15; ++i) {
      g_units.vehicles[side][i].index = i;
      g_units.vehicles[side][i].side = side;
      g_units.vehicles[side][i].team = int16_t(45 + i);
    }
  }
  g_units.weapons.assign(600, WeaponInstance{});
  for (int16_t i = 0; i < 600; ++i) g_units.weapons[size_t(i)].index = i;
  net_SetSendTap(&Tap);
  net_SendFullState();
  game_Setup()->battleStarted = 1;
  net_State()->thisSideBegan = net_State()->otherSideBegan = 1;
  g_sent.clear();
}

// One tick: a third of the soldiers move a step and change their action, every team and vehicle
// moves, a tenth of the weapons fire a round; each change reported as the simulation reports it.
void BattleTick(int32_t tick) {
  for (uint8_t side = 0; side < 2; ++side) {
    for (SoldierInstance& s : g_units.soldiers[side]) {
      if ((s.index + tick) % 3) continue;
      s.tile = int16_t(s.tile + 1);
      s.slots[0].code = 2 + tick % 3;
      s.slots[0].elapsed = tick;
      net_SendSoldierState(&s);
    }
    for (int32_t t = 0; t < g_units.teamCount[side]; ++t) {
      TeamInstance& team = g_units.teams[side][size_t(t)];
      team.tile = int16_t(team.tile + 1);
      team.facing = uint8_t(tick & 7);
      net_SendTeamState(&team);
    }
    for (VehicleInstance& v : g_units.vehicles[side]) {
      v.tile = int16_t(v.tile + 1);
      v.mounts[1].direction = int16_t(tick & 127);
      net_SendVehicleState(&v);
    }
  }
  for (WeaponInstance& w : g_units.weapons) {
    if ((w.index + tick) % 10) continue;
    w.ammoInClip = int16_t(tick & 15);
    net_SendWeapon(&w);
  }
  net_FlushBundle();
}

void BM_NetworkBattleTickServer(benchmark::State& state) {
  FullBattle();
  int32_t tick = 0;
  int64_t bytes = 0, ticks = 0;
  for (auto _ : state) {
    BattleTick(++tick);
    for (const auto& m : g_sent) bytes += int64_t(m.size());
    ++ticks;
    g_sent.clear();
  }
  state.counters["bytes_per_tick"] = double(bytes) / double(ticks ? ticks : 1);
  net_SetSendTap(nullptr);
}
BENCHMARK(BM_NetworkBattleTickServer)->Unit(benchmark::kMicrosecond);

void BM_NetworkBattleTickClient(benchmark::State& state) {
  FullBattle();
  BattleTick(1);
  const std::vector<std::vector<uint8_t>> tick = g_sent;
  net_SetSendTap(nullptr);
  net_State()->serverRole = 0;
  int64_t bytes = 0;
  for (const auto& m : tick) bytes += int64_t(m.size());
  for (auto _ : state)
    for (const auto& m : tick) benchmark::DoNotOptimize(net_DispatchServerMessage(m.data(), int32_t(m.size())));
  state.SetBytesProcessed(int64_t(state.iterations()) * bytes);
  state.counters["bytes_per_tick"] = double(bytes);
}
BENCHMARK(BM_NetworkBattleTickClient)->Unit(benchmark::kMicrosecond);

// ---- the largest sample battle as a network game ----
using Clock = std::chrono::steady_clock;
constexpr int kSampleTicks = 400;

double Median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}
double Worst(const std::vector<double>& v) { return v.empty() ? 0 : *std::max_element(v.begin(), v.end()); }

struct NetworkRun {
  std::vector<double> tickUs;                           // the server's tick
  std::vector<double> toClient, toServer;               // bytes per tick
  std::vector<double> unpackUs;                         // the client's dispatch of each tick's messages
  std::vector<std::vector<std::vector<uint8_t>>> sent;  // each tick's messages
};

// The largest sample battle on the server of a network game (the client connected or not), the
// deployment ended on both sides, then the ticks; with a client, each tick's messages are then
// handed to the client's dispatcher on the same units. False when the battle did not start.
bool RunNetworkBattle(bool connected, NetworkRun& run) {
  sample::SinglePlayerSetup();
  GameRecord* record = nullptr;
  if (!bench::OpenSampleGame() || !sample::LoadSampleBattle(record)) return false;
  FillRosters(*record);
  for (int i = 0; i < kMapSlots; ++i) record->op.mapState[i] = 255;
  record->op.mapState[2] = 2;
  game_Setup()->network = 1;
  net_ResetState();
  net_State()->serverRole = 1;
  net_StartTransport();
  if (connected) net_ConnectClient(2);
  net_State()->linkState = net_GetLinkState();  // the link-up handshake is behind them
  net_State()->versionReceived = 1;
  if (connected) net_SetBattleSendFlag(nullptr);  // as the battle group screen opens it
  net_SetSendTap(&Tap);
  rnd_SetSeed(12345);
  rnd_SeedRuntime(12345);
  sim_SetUpBattle();
  if (!sim_IsBattleActive()) return false;
  g_sent.clear();
  net_State()->otherSideBegan = 1;  // the client has ended its deployment
  battle_run::Begin();
  for (int n = 0; n < kSampleTicks && !sim_LeaveBattleRequested(); ++n) {
    net_Peer()->unackedClocks = 0;  // the client answers every clock
    if (BattleSpeedGovernor* g = sim_Governor()) g->dueMs = 0;
    const auto t0 = Clock::now();
    sim_BattleTick();
    run.tickUs.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
    app_RunBattleSlice(rnd_Milliseconds());
    double bytes = 0, clocks = 0;
    for (const auto& m : g_sent) {
      bytes += double(m.size());
      clocks += le::U32(m.data()) == SM_CLOCK;
    }
    run.toClient.push_back(bytes);
    run.toServer.push_back(clocks * 8);  // one CM_CLOCK_ACK a clock
    run.sent.push_back(std::move(g_sent));
    g_sent.clear();
  }
  net_SetSendTap(nullptr);
  if (connected) {
    net_State()->serverRole = 0;
    for (const auto& tick : run.sent) {
      const auto t0 = Clock::now();
      for (const auto& m : tick) benchmark::DoNotOptimize(net_DispatchServerMessage(m.data(), int32_t(m.size())));
      run.unpackUs.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
    }
    net_State()->serverRole = 1;
  }
  net_MarkClientGone();
  sim_AbortBattle();
  app_SetExitRequest(true);
  sim_EndBattle();
  app_SetExitRequest(false);
  sim_SetLeaveBattleRequest(false);
  net_StopTransport();
  game_Setup()->network = 0;
  net_ResetState();
  return true;
}

void BM_LargestBattleNetworkTick(benchmark::State& state) {
  NetworkRun with, without;
  for (auto _ : state) {
    if (!RunNetworkBattle(false, without) || !RunNetworkBattle(true, with))
      return state.SkipWithError("the sample battle did not start");
  }
  double sum = 0;
  for (double b : with.toClient) sum += b;
  state.counters["ticks"] = double(with.tickUs.size());
  state.counters["to_client_bytes_mean"] = with.toClient.empty() ? 0 : sum / double(with.toClient.size());
  state.counters["to_client_bytes_median"] = Median(with.toClient);
  state.counters["to_client_bytes_worst"] = Worst(with.toClient);
  state.counters["to_server_bytes_median"] = Median(with.toServer);
  state.counters["tick_us_median"] = Median(with.tickUs);
  state.counters["tick_us_alone_median"] = Median(without.tickUs);
  state.counters["pack_us_median"] = Median(with.tickUs) - Median(without.tickUs);
  state.counters["unpack_us_median"] = Median(with.unpackUs);
  state.counters["unpack_us_worst"] = Worst(with.unpackUs);
}
BENCHMARK(BM_LargestBattleNetworkTick)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
