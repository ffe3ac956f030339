// The battle speed governor: when the next tick is due at the chosen game speed, and the display
// frame rate (3..10 per second) that gives way when ticks take longer than their target.
#pragma once
#include <cstdint>

struct BattleSpeedGovernor {
  int32_t msPerFrame = 98;        // frame budget: 1000 / fps - 2
  int32_t linePeriodMs = 1500;    // message-line expiry period of the frame loop
  int32_t scrollPeriodMs = 1000;  // scroll interval of the frame loop
  int32_t fpsCeiling = 10;
  int32_t fps = 10;
  int32_t fpsAtTick = 10;  // fps when the last tick was timed; base of the frame fraction
  int32_t fpsMin = 3;
  int32_t fpsMax = 10;
  uint32_t targetTickMs = 0;  // real time one tick should take
  uint32_t toleranceMs = 0;
  uint32_t tickStartMs = 0;
  uint32_t lastTickMs = 0;
  int32_t lateMs = 0;  // how late the last tick began after its due time
  uint32_t dueMs = 0;  // clock at which the next tick is due (0: at once)
  uint8_t timing = 0;  // a tick's duration is being measured
};

// The game speed factor of a GameSpeed setting: 0 -> 1.0, 1 -> 2.0, 2 -> 4.0, anything else 0.0.
float sim_SpeedFactorOf(int32_t setting);
// The game speed factor: the network's agreed factor in a network game, else that of the GameSpeed
// preference.
float sim_SpeedFactor();

// The battle's governor, null when no battle has one.
BattleSpeedGovernor* sim_Governor();
// A new governor with the start values and the speed of the current factor (replaces any other).
BattleSpeedGovernor* sim_CreateGovernor();
// sim_FreeGovernor (sim/sim.h) deletes it.

// targetTickMs and toleranceMs from the factor and the tick step.
void sim_GovernorSetSpeed(BattleSpeedGovernor& g, float factor, int32_t tickStep);
void sim_GovernorSetSpeed();
// After a tick: its timing lowers or raises the frame-rate ceiling; sets the next due time.
void sim_GovernorAdapt(BattleSpeedGovernor& g, uint32_t now);
void sim_GovernorAdapt();
// After a frame of frameMs: the frame rate follows the frame's duration within the ceiling.
void sim_GovernorPaceFrame(BattleSpeedGovernor& g, uint32_t frameMs, bool client);
// The fraction of a tick one frame animates (the factor 0 divides by 1).
float sim_GovernorFrameFraction(const BattleSpeedGovernor& g, float factor, int32_t tickStep, bool client);
float sim_GovernorFrameFraction();
// Ends the measurement of the running tick, so that a pause is not counted as tick time.
void sim_GovernorStopTiming();
