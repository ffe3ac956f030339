// The AI's battle start: the commander's set-up, deployment, occupant sides of the victory
// locations' blocks and the first spotting; the objective choice among the victory locations;
// the visibility of a team as the AI reads it and the commander's plan groups.
#pragma once
#include <cstdint>

#include "ai/ai.h"

// AI set-up at the battle start, once every AiTeam of the battle exists.
void ai_BattleStart();

// The occupant side bits of the location's block (its AI word): 0 or 1 a side, 2 both, 3 none (also
// off the grid).
uint8_t ai_BlockOccupantBits(const MapLocation& l);
// The bits set from the records standing in the block now.
void ai_RecordBlockOccupantSide(const MapLocation& l);

// The victory location the side should go for from location l looking along facing within range
// blocks; null when none.
VictoryLocation* ai_VictoryLocationNear(const MapLocation& l, uint8_t side, uint8_t facing, int16_t range);

// The team's visibility level for the AI (0 for hidden or without an instance); seen gets 1 when
// the level is 2 or more.
int16_t ai_TeamVisibility(const AiTeam* team, uint8_t& seen);

// The group 0..3 of a commander plan number; 255 outside the plans.
uint8_t ai_PlanGroup(int32_t plan);

// Start-of-battle check of presumed enemy positions: those a real enemy team can see well are removed.
void ai_SpotTeams();

// The first victory location in the candidate's block; null when none.
VictoryLocation* ai_VictoryLocationAtBlock(const PositionCandidate& candidate);
