// The periodic evaluation: staggered over the teams and soldiers of both sides every 10 ticks, with a
// map pass every 50 ticks that decays suppression and ages the timed map effects; and the team
// evaluation that turns the balance of forces and the fire received into stress, reactions of the
// team's own, crews bailing out and captured victory locations.
#pragma once
#include <cstdint>

#include "data/game_types.h"
#include "data/instance_types.h"

struct GameSettings;

// Bits of a team's stress word, one counter per cause.
enum : uint32_t {
  kStressGunAttack = 0x3,
  kStressAmbushed = 0xC,
  kStressOutnumbered = 0x70,
  kStressOutnumber = 0x700,
  kStressTankAttack = 0x3800,
  kStressEncircled = 0xC000,
  kStressAmbushing = 0x30000,
  kStressExposed = 0xC0000,
  kStressTeamLoss = 0x700000,
  kStressReevaluate = 0x800000,
  kStressReaction = 0xF000000,
};
// Bits of the second stress word.
enum : uint32_t { kStress2Berserk = 0x7, kStress2VehicleKills = 0x38, kStress2SoldierKills = 0xC0 };

// The counter of a stress field (its mask) and setting it.
uint32_t team_StressCounter(uint32_t word, uint32_t mask);
void team_SetStressCounter(uint32_t& word, uint32_t mask, uint32_t value);

void team_Evaluate(GameRecord& record, TeamInstance& team);
void team_AssessOdds(TeamInstance& team);
int16_t team_ForceWeight(const TeamInstance& observer, const TeamInstance& other);
void team_MoraleReaction(const GameSettings& settings, TeamInstance& team);
void team_CheckBailOut(TeamInstance& team);
void team_CheckLocationCapture(GameRecord& record, TeamInstance& team);

// The evaluation's state (reset by the first evaluation of a battle).
struct EvaluationState {
  int32_t lastMapPass = 0;
  int16_t teamCursor[2] = {};
  int16_t soldierCursor[2] = {};
  int32_t conditionStamp = 0;
  int32_t moraleStamp = 0;
};
