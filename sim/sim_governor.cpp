/*
 * Steers the battle's frame rate so that a tick takes the real time the game speed asks for. The
 * speed setting gives a target tick time; after each timed tick the adapt step moves the
 * frame-rate ceiling by at most one, and between ticks the pacing step fits the rate under that
 * ceiling to the measured frame time. The frame fraction is then worked out from the rate and the
 * last tick's length. The forms without a governor argument act on one shared governor and do
 * nothing, or return a default, while none exists.
 */
#include "sim/sim_governor.h"

#include <memory>

#include "base/net_role.h"
#include "data/setup.h"
#include "shell/pref.h"
#include "shell/rnd.h"
#include "sim/sim.h"
#include "sim/sim_net.h"
#include "sim/sim_tick.h"

namespace {
std::unique_ptr<BattleSpeedGovernor> g_governor;

// Leaves 2 ms of each frame's share unused: 20 frames a second give 50 - 2 = 48 ms. The rate must
// not be 0.
int32_t FrameBudget(int32_t fps) { return 1000 / fps - 2; }
}  // namespace

float sim_SpeedFactorOf(int32_t setting) {
  switch (setting) {
    case 0:
      return 1.0f;
    case 1:
      return 2.0f;
    case 2:
      return 4.0f;
    default:
      return 0.0f;  // a stored value outside 0..2 gives factor 0 (a tick every frame)
  }
}

float sim_SpeedFactor() {
  const GameSetup* setup = game_Setup();
  // A network game takes the synchronised speed, not the local preference.
  if (setup && setup->network == 1) return sim_NetServices().syncGameSpeed();
  return sim_SpeedFactorOf(pref_GetGameSpeed());
}

BattleSpeedGovernor* sim_Governor() { return g_governor.get(); }

BattleSpeedGovernor* sim_CreateGovernor() {
  // Replaces and frees an existing governor, so pointers obtained earlier become invalid.
  g_governor = std::make_unique<BattleSpeedGovernor>();
  sim_GovernorSetSpeed();
  return g_governor.get();
}

void sim_FreeGovernor() { g_governor.reset(); }

void sim_GovernorSetSpeed(BattleSpeedGovernor& g, float factor, int32_t tickStep) {
  // Factor 2 with a step of 5 gives 1000 ms and a tolerance of 20 ms.
  g.targetTickMs = static_cast<uint32_t>(static_cast<double>(factor) * tickStep * 100.0);
  g.toleranceMs = static_cast<uint32_t>(g.targetTickMs * 0.02);
}

void sim_GovernorSetSpeed() {
  if (g_governor) sim_GovernorSetSpeed(*g_governor, sim_SpeedFactor(), sim_TickStep());
}

void sim_GovernorAdapt(BattleSpeedGovernor& g, uint32_t now) {
  g.lateMs = 0;
  if (!g.timing) return;
  g.lastTickMs = now - g.tickStartMs;
  // The signed difference makes an early start negative, which then counts as 0 ms late.
  const int32_t late = static_cast<int32_t>(g.tickStartMs - g.dueMs);
  g.lateMs = late > 0 ? late : 0;
  g.fpsAtTick = g.fps;
  // A slow tick lowers the ceiling, and the rate follows only if it now lies above it. A fast tick
  // raises both, the rate jumping to the new ceiling.
  if (g.lastTickMs > g.targetTickMs + g.toleranceMs) {
    if (g.fpsCeiling > g.fpsMin) {
      --g.fpsCeiling;
      if (g.fpsCeiling < g.fps) {
        g.fps = g.fpsCeiling;
        g.msPerFrame = FrameBudget(g.fps);
      }
    }
  } else if (g.lastTickMs < g.targetTickMs - g.toleranceMs && g.fpsCeiling < g.fpsMax) {
    ++g.fpsCeiling;
    g.fps = g.fpsCeiling;
    g.msPerFrame = FrameBudget(g.fps);
  }
  // The next due time counts from this tick's start, not from now. Clearing timing keeps the same
  // tick from being measured twice.
  g.dueMs = g.tickStartMs + g.targetTickMs;
  g.timing = 0;
}

void sim_GovernorAdapt() {
  if (g_governor) sim_GovernorAdapt(*g_governor, rnd_Milliseconds());
}

void sim_GovernorPaceFrame(BattleSpeedGovernor& g, uint32_t frameMs, bool client) {
  const int32_t diff = static_cast<int32_t>(frameMs) - g.msPerFrame;
  int32_t candidate;
  if (diff > 0) {
    // frameMs > msPerFrame >= 0 here, so it is never 0.
    candidate = static_cast<int32_t>(1000u / frameMs) - 1;
    // A 50 ms frame gives 20 - 1 = 19. Rates below 3 are refused and the old one stays.
    if (candidate < 3) return;
    if (candidate > g.fpsCeiling) candidate = g.fpsCeiling;
  } else if (diff == 0) {
    return;
  } else {
    // The rate climbs by one only if the frame would also fit the ceiling: at a ceiling of 25 it
    // may take at most 40 ms.
    if (g.fpsCeiling <= 0 || frameMs > static_cast<uint32_t>(1000 / g.fpsCeiling)) return;
    candidate = g.fps + 1;
    if (candidate > g.fpsCeiling) candidate = g.fpsCeiling;
    if (candidate < 3) return;
  }
  if (client) g.fpsAtTick = g.fps;
  g.fps = candidate;
  g.msPerFrame = FrameBudget(g.fps);
}

void sim_GovernorPaceFrame(uint32_t frameMs) {
  if (g_governor) sim_GovernorPaceFrame(*g_governor, frameMs, net_IsClient());
}

float sim_GovernorFrameFraction(const BattleSpeedGovernor& g, float factor, int32_t tickStep, bool client) {
  const float divisor = factor == 0.0f ? 1.0f : factor;
  const int32_t fps = g.fpsAtTick > 0 ? g.fpsAtTick : 1;
  // At 20 frames a second the fraction is 0.5 for factor 1 and 0.25 for factor 2.
  const float fraction = 10.0f / (static_cast<float>(fps) * divisor);
  if (client) return fraction;
  const int64_t d = static_cast<int64_t>(g.lastTickMs == 0 ? 1 : g.lastTickMs) + g.lateMs;
  const int64_t base = static_cast<int64_t>(tickStep) * 100;
  // A late or long tick shrinks the fraction: with a step of 10 the base is 1000, and 1250 ms
  // scales 0.5 down to 0.4.
  if (d > base) return fraction * static_cast<float>(base) / static_cast<float>(d);
  return fraction;
}

float sim_GovernorFrameFraction() {
  if (!g_governor) return 1.0f;
  return sim_GovernorFrameFraction(*g_governor, sim_SpeedFactor(), sim_TickStep(), net_IsClient());
}

void sim_GovernorStopTiming() {
  // The next adapt step then only clears the lateness and leaves rate and due time alone.
  if (g_governor) g_governor->timing = 0;
}

uint32_t sim_GovernorLineIntervalMs() { return g_governor ? static_cast<uint32_t>(g_governor->linePeriodMs) : 100; }
uint32_t sim_GovernorScrollIntervalMs() { return g_governor ? static_cast<uint32_t>(g_governor->scrollPeriodMs) : 100; }
uint32_t sim_GovernorFrameIntervalMs() { return g_governor ? static_cast<uint32_t>(g_governor->msPerFrame) : 100; }
