// The game protocol's per-tick work: packing a clock message, walking a bundle of small messages
// on the receiving side (length rules and dispatch included), and a network battle tick of two
// full rosters (150 soldiers, 60 teams and 15 vehicles a side): the server's comparisons, deltas
// and bundle with the bytes sent per tick, and the client's unpacking of that tick.
// Then the largest battle the sample data fields (both sides' full rosters on the 98 x 98 map, side 0
// advancing on side 1), fought by the server of a network game in one run: the bytes each side sends
// per tick (the server's state and events, the client's answers to the clocks), the packing timed
// inside each of the server's ticks, and the client's unpacking of each tick's messages; both beside
// the server's tick.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

#include "bench/bench_report.h"
#include "bench/sample_game.h"
#include "tests/session/battle_run.h"
#include "tests/session/full_rosters.h"

#include "base/bytes.h"
#include "net/chandlers.h"
#include "net/net_msg.h"
#include "net/smsg.h"
#include "data/db.h"
#include "data/setup.h"
#include "net/net.h"
#include "net/net_gate.h"
#include "net/net_link.h"
#include "net/net_delta.h"
#include "sim/sim.h"
#include "sim/sim_effect.h"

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
// The server's packing is timed where it happens: every send the simulation calls (the unit changes,
// the events, the clock, the bundle's flush) is wrapped at link time (bench/CMakeLists.txt names
// them) and timed from its outermost call, less the timer's own cost measured in the same run.
namespace packing {
int g_depth = 0;
double g_us = 0;
long g_calls = 0;
struct Timed {
  bench::Clock::time_point t0;
  Timed() {
    if (g_depth++ == 0) t0 = bench::Clock::now();
  }
  ~Timed() {
    if (--g_depth == 0) g_us += bench::MicrosSince(t0), ++g_calls;
  }
};
// The cost of one timed call that does nothing, in microseconds.
double TimerCost() {
  const double before = g_us;
  const long calls = g_calls;
  const auto t0 = bench::Clock::now();
  for (int i = 0; i < 100000; ++i) Timed t;
  const double total = bench::MicrosSince(t0);
  g_us = before, g_calls = calls;
  return total / 100000;
}
}  // namespace packing

}  // namespace

#define BENCH_WRAP(mangled, name, params, args)   \
  void Real_##name params asm("__real_" mangled); \
  void Wrap_##name params asm("__wrap_" mangled); \
  void Wrap_##name params {                       \
    packing::Timed timed;                         \
    Real_##name args;                             \
  }
BENCH_WRAP("_Z13net_SendClockv", SendTick, (), ())
BENCH_WRAP("_Z15net_FlushBundlev", FlushBundle, (), ())
BENCH_WRAP("_Z18net_PeriodicUpdatev", PeriodicUpdate, (), ())
BENCH_WRAP("_Z19net_RegisterNewTeamP12TeamInstance", RegisterNewTeam, (TeamInstance * t), (t))
BENCH_WRAP("_Z17net_SendTeamDeltaP12TeamInstance", SendTeamDelta, (TeamInstance * t), (t))
BENCH_WRAP("_Z17net_SendTeamStateP12TeamInstance", SendTeamState, (TeamInstance * t), (t))
BENCH_WRAP("_Z18net_SendTeamFacingR12TeamInstance", SendTeamFacing, (TeamInstance & t), (t))
BENCH_WRAP("_Z19net_SendTeamMembersR12TeamInstanceP10PeerRecord", SendTeamMembers, (TeamInstance & t, PeerRecord* p),
           (t, p))
BENCH_WRAP("_Z20net_SendVehicleStateP15VehicleInstance", SendVehicleState, (VehicleInstance * v), (v))
BENCH_WRAP("_Z20net_SendVehicleEventP15VehicleInstanceihi", SendVehicleStateChange,
           (VehicleInstance * v, int32_t part, uint8_t condition, int32_t kind), (v, part, condition, kind))
BENCH_WRAP("_Z19net_SendTeamMessageP12TeamInstancePKci", SendMessage, (TeamInstance * t, const char* text, int32_t c),
           (t, text, c))
BENCH_WRAP("_Z20net_SendSoldierStateP15SoldierInstance", SendSoldier, (SoldierInstance * s), (s))
BENCH_WRAP("_Z21net_SendSoldierActionshii", SendSoldierAction, (int16_t s, uint8_t side, int32_t tick, int32_t slot),
           (s, side, tick, slot))
BENCH_WRAP("_Z18net_SendSoldierHitP15SoldierInstanceiii", SendSoldierHealth,
           (SoldierInstance * s, int32_t previous, int32_t tick, int32_t flag), (s, previous, tick, flag))
BENCH_WRAP("_Z14net_SendWeaponP14WeaponInstance", SendWeapon, (WeaponInstance * w), (w))
BENCH_WRAP("_Z14net_SendEffecti", SendMapEffect, (int32_t e), (e))
BENCH_WRAP("_Z18net_SendTileEffectRK10TileEffect", SendTileEffect, (const TileEffect& e), (e))
BENCH_WRAP("_Z17net_SendAirStrikeiii", SendAirStrike, (int32_t x, int32_t y, int32_t h), (x, y, h))
BENCH_WRAP("_Z19net_SendEffectValueiifi", SendEffectValue, (int32_t x, int32_t y, float a, int32_t l), (x, y, a, l))
BENCH_WRAP("_Z13net_SendSoundiiii", SendSound, (int32_t t, int32_t side, int32_t x, int32_t y), (t, side, x, y))
BENCH_WRAP("_Z21net_SendMapPointOwnerhii", SendVictoryLocation, (uint8_t side, int32_t l, int32_t st), (side, l, st))
BENCH_WRAP("_Z16net_SendDeadlinei", SendEndTime, (int32_t t), (t))
#undef BENCH_WRAP

int32_t Real_SendNotify(int32_t code) asm("__real__Z14net_SendNotifyi");
int32_t Wrap_SendNotify(int32_t code) asm("__wrap__Z14net_SendNotifyi");
int32_t Wrap_SendNotify(int32_t code) {
  packing::Timed timed;
  return Real_SendNotify(code);
}

namespace {
constexpr int kSampleTicks = 400;

struct NetworkRun {
  std::vector<double> tickUs;                           // the server's tick, packing included
  std::vector<double> packUs;                           // the packing inside it
  std::vector<double> toClient, toServer;               // bytes per tick
  std::vector<double> unpackUs;                         // the client's dispatch of each tick's messages
  std::vector<std::vector<std::vector<uint8_t>>> sent;  // each tick's messages
};

// The largest sample battle on the server of a network game with its client connected, the
// deployment ended on both sides, then the ticks with their packing; then each tick's messages are
// handed to the client's dispatcher on the same units. False when the battle did not start.
bool RunNetworkBattle(NetworkRun& run) {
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
  net_ConnectClient(2);
  net_State()->linkState = net_GetLinkState();  // the link-up handshake is behind them
  net_State()->versionReceived = 1;
  net_SetBattleSendFlag(nullptr);  // as the battle group screen opens it
  net_SetSendTap(&Tap);
  rnd_SetSeed(777);
  rnd_SeedRuntime(777);
  sim_SetUpBattle();
  if (!sim_IsBattleActive()) return false;
  g_sent.clear();
  net_State()->otherSideBegan = 1;  // the client has ended its deployment
  battle_run::Begin();
  battle_run::OrderAdvance(0);
  const double timer = packing::TimerCost();
  for (int n = 0; n < kSampleTicks && !sim_LeaveBattleRequested(); ++n) {
    net_Peer()->unackedClocks = 0;  // the client answers every clock
    if (BattleSpeedGovernor* g = sim_Governor()) g->dueMs = 0;
    const double packedBefore = packing::g_us;
    const long callsBefore = packing::g_calls;
    const auto t0 = bench::Clock::now();
    sim_BattleTick();
    run.tickUs.push_back(bench::MicrosSince(t0));
    run.packUs.push_back(packing::g_us - packedBefore - double(packing::g_calls - callsBefore) * timer);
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
  net_State()->serverRole = 0;
  for (const auto& tick : run.sent) {
    const auto t0 = bench::Clock::now();
    for (const auto& m : tick) benchmark::DoNotOptimize(net_DispatchServerMessage(m.data(), int32_t(m.size())));
    run.unpackUs.push_back(bench::MicrosSince(t0));
  }
  net_State()->serverRole = 1;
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
  NetworkRun run;
  for (auto _ : state)
    if (!RunNetworkBattle(run)) return bench::Fail(state, "the largest sample battle did not start");
  double sum = 0, sent = 0;
  for (double b : run.toClient) sum += b, sent += b > 0;
  if (run.tickUs.size() < 100 || sent < double(run.tickUs.size()) / 2)
    return bench::Fail(state, "the server sent nothing on most ticks (" + std::to_string(int(sent)) + " of " +
                                  std::to_string(run.tickUs.size()) + ")");
  const double tick = bench::Median(run.tickUs);
  const std::string baseline = "the server's tick, packing included, median";
  bench::Report("largest network battle: packing per tick, median", bench::Median(run.packUs), "us", baseline, tick);
  bench::Report("largest network battle: packing per tick, worst", bench::Worst(run.packUs), "us", baseline, tick);
  bench::Report("largest network battle: unpacking per tick, median", bench::Median(run.unpackUs), "us", baseline,
                tick);
  bench::Report("largest network battle: unpacking per tick, worst", bench::Worst(run.unpackUs), "us", baseline, tick);
  bench::Count("largest network battle: bytes to the client per tick, median", bench::Median(run.toClient), "B");
  bench::Count("largest network battle: bytes to the client per tick, worst", bench::Worst(run.toClient), "B");
  bench::Count("largest network battle: bytes to the server per tick, median", bench::Median(run.toServer), "B");
  state.counters["ticks"] = double(run.tickUs.size());
  state.counters["to_client_bytes_mean"] = run.toClient.empty() ? 0 : sum / double(run.toClient.size());
  state.counters["tick_us_median"] = tick;
  state.counters["pack_us_median"] = bench::Median(run.packUs);
  state.counters["unpack_us_median"] = bench::Median(run.unpackUs);
}
BENCHMARK(BM_LargestBattleNetworkTick)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
