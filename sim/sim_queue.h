// Timed event queues (hits and sounds decided now that happen a few ticks later) and the translation
// of an AI goal into a team order (the goal accessors it uses are in ai/goal.h).
#pragma once
#include <cstdint>

struct Goal;
struct TeamInstance;

// Ring capacity of each queue; one slot stays free, so at most 49 entries wait.
inline constexpr int32_t kDelayedQueueSlots = 50;

// Kinds of a delayed hit.
enum DelayedHitKind : int32_t { kDelayedSoldierHit = 0, kDelayedVehicleHit = 1, kDelayedVehicleHitTwice = 2 };

// The delayed hits: parallel arrays of one ring.
struct DelayedHitQueue {
  int32_t write = 0;
  int32_t read = 0;
  int32_t kind[kDelayedQueueSlots] = {};
  int32_t target[kDelayedQueueSlots] = {};  // soldier or vehicle index within its side
  int8_t side[kDelayedQueueSlots] = {};
  int32_t due[kDelayedQueueSlots] = {};    // battle clock tick
  int32_t value[kDelayedQueueSlots] = {};  // HealthState 2..4, or the vehicle damage kind
  int32_t capacity = kDelayedQueueSlots;
};

// The delayed sounds: parallel arrays of one ring.
struct DelayedSoundQueue {
  int32_t write = 0;
  int32_t read = 0;
  int32_t sound[kDelayedQueueSlots] = {};
  int32_t due[kDelayedQueueSlots] = {};
  int16_t tile[kDelayedQueueSlots] = {};
  uint8_t element[kDelayedQueueSlots] = {};
  int32_t capacity = kDelayedQueueSlots;
};

DelayedHitQueue& sim_DelayedHits();
DelayedSoundQueue& sim_DelayedSounds();
// Adds an entry; a full queue drops it (false).
bool sim_QueueDelayedHit(int32_t kind, int32_t target, uint8_t side, int32_t dueTick, int32_t value);
bool sim_QueueDelayedSound(int32_t sound, int32_t dueTick, int16_t tile, uint8_t element);
// Empties both queues (battle set-up: their indexes belong to the battle that queued them).
void sim_ClearDelayedQueues();
// Apply every due entry in the order queued, stopping at the first that is not due.
void sim_DrainDelayedHits();
void sim_DrainDelayedSounds();

// The TeamOrderCode that carries out the goal; 0 for a null goal.
int32_t sim_GoalToTeamOrder(const Goal* goal);
// The next goal flagged new in the AI's team order, its flag cleared; null when none.
Goal* sim_NextNewGoal();
// Makes the goal the team's current goal (types 7 and 8 end at once with result 0); the owner's
// team, or null when the goal, its owner or the team is missing.
TeamInstance* sim_AttachGoalToTeam(Goal* goal);

// The timed queues' due entries run.
void sim_RunHitQueue();
void sim_RunSoundQueue();
