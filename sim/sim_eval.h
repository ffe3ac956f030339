// The periodic evaluation of the battle tick: a quarter of each side's teams and soldiers every call,
// a map pass every 50 ticks, and the battle's result code from the sides still in action.
#pragma once
#include <cstdint>

struct EvaluationState;
struct GameRecord;

// Periodic evaluation: the battle's result code as it now stands.
uint8_t sim_Evaluate(GameRecord& record);
// The evaluation's state between calls.
EvaluationState& sim_EvaluationState();
