// The battle tick: the clock, the periodic evaluation and AI update, the end-of-battle timing rules,
// off-map support and its barrage volleys, the dispatch of AI goals and the unit scheduler.
#pragma once
#include <cstddef>
#include <cstdint>

struct GameRecord;
struct BattleData;

// The status of the battle, recomputed by every tick.
enum BattleResultCode : uint8_t {
  kResultNone = 0,
  kResultRunning = 1,
  kResultSide0Wiped = 2,
  kResultSide1Wiped = 3,
  kResultSide0Surrendered = 4,
  kResultSide1Surrendered = 5,
  kResultCeaseFire = 6,
  kResultDeadline = 7,
  kResultSuddenDeath = 8,
  kResultMorale0 = 9,
  kResultMorale1 = 10,
  kResultMoraleBoth = 11,
  kResultMoraleDefeat0 = 12,
  kResultMoraleDefeat1 = 13,
};
// The text number of a result code's reason; 0 for a code without one.
int32_t sim_ResultReasonText(uint8_t code);

// The module state of the tick.
struct BattleTickState {
  int32_t clock = 0;      // ticks since the battle began
  int32_t tickStep = 1;   // ticks added per tick
  int16_t sliceSize = 0;  // teams and soldiers per side handled per tick
  int16_t sliceStart = 0;
  uint8_t status = 1;  // BattleResultCode as last found
  int32_t lastEvaluationTick = 0;
  int32_t lastAiTick = 0;
  int32_t deadline = 0;         // 0 = none
  uint8_t deadlinePending = 0;  // a sudden-death countdown runs
  uint8_t battleStarting = 0;   // the game record's battle start runs
  uint8_t deployment = 0;       // units may still be placed; cleared by the first tick
  uint8_t tickRunning = 0;      // sim_BattleTick is inside the simulation
};
BattleTickState& sim_TickState();
int32_t sim_BattleClock();
int32_t sim_TickStep();
// The tick step (at least 1: it is the base of the tick length and a divisor).
void sim_SetTickStep(int32_t step);
int32_t sim_Deadline();
void sim_SetBattleStarting(bool on);
void sim_SetDeployment(bool on);
bool sim_TickRunning();
// The slice size of the battle: the larger of the two sides' soldier counts.
void sim_FixSliceSize();

// One tick when one is due (frame step, while the simulation runs and no popup is open).
void sim_BattleTick();
// The simulation part of a tick; slice size 0 with the battle-start flag set initialises.
void sim_SimulationTick(GameRecord* record, uint16_t sliceSize);
void sim_OpenBattle(GameRecord* record);
void sim_DispatchGoals(GameRecord* record, int32_t tickStep, uint16_t sliceSize);
void sim_RunUnits(GameRecord* record, int32_t tickStep, uint16_t sliceSize);
void sim_FireBarrage2(BattleData* battle, uint8_t side);
void sim_FireBarrage3(BattleData* battle, uint8_t side);
// The line the side's first team posts when its air strike has come: the aircraft's name and text 28779.
void sim_AirSupportMessage(const BattleData& battle, uint8_t side, char* out, size_t size);
