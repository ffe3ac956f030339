// The AI's battle start: the commander's set-up, deployment, occupant sides of the victory
// locations' blocks and the first spotting; the objective choice among the victory locations;
// the visibility of a team as the AI reads it and the commander's plan groups.
#pragma once
#include <cstdint>

#include "ai/ai.h"

// AI set-up at the battle start, once every AiTeam of the battle exists.
void ai_BattleStart();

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

// ---- Services of the commander and the deployment, not built yet: placeholders ----
// The commander's set-up with its deployment value map.
void ai_CommanderInit();
// Places the teams without a position and creates the presumed enemy positions.
void ai_DeployTeams();
// Writes the chosen deployment block and place into out (invalid when none).
void ai_BestDeployBlock(AiTeam* team, AiTeamType type, uint8_t side, MapLocation& out, uint8_t groupDeployed,
                        int16_t leadership);
void ai_FreeDeployValueMap();
void ai_ResetCommander();
// The commander's periodic update (posture, victory points, cease-fire), from the AI's periodic update.
void ai_CommanderUpdate();
// What goal planning reads of the commander: the side's current plan (255 none), the leading side (255
// on a tie), whether the side lacks triple odds, the reserve held by its group 0, a group's mission
// (255 none) and the commander's goal for one of its teams (null: none).
uint8_t ai_SidePlan(uint8_t side);
uint8_t ai_LeadingSide();
uint8_t ai_SideLacksTripleOdds(uint8_t side);
int32_t ai_CommanderReserveCount(uint8_t side);
uint8_t ai_GroupMission(uint8_t side, uint8_t group);
Goal* ai_CommanderGoalForTeam(AiTeam* team);
