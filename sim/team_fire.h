// Team fire and assault orders: Observe, Smoke at and Attack become fire at the target, fire from
// a better tile or a fallback to Defend at; Assault becomes Attack, Run to or Move to. A freshly
// given Attack order tells the player why it cannot be carried out well.
#pragma once
#include <cstdint>

#include "data/instance_types.h"

struct GameRecord;

// The fire routine for Observe, Smoke at and Attack (fire kind -1 none), and the assault routine:
// 1 when the activity changed.
uint8_t team_FireOrder(TeamInstance* team, int32_t fireKind);
uint8_t team_Assault(TeamInstance* team, const TeamInstance* target, int16_t tile);

// Fire kinds team think passes down: direct fire (Attack), smoke (Smoke at), none (Observe).
inline constexpr int32_t kTeamFireDirect = 0;
inline constexpr int32_t kTeamFireSmoke = 3;
inline constexpr int32_t kTeamFireNone = -1;

// Sets the fire activity at the target team (null: at the tile and element) or its fallback;
// 1 when the activity changed.
uint8_t team_FireAt(GameRecord* record, TeamInstance& team, const TeamInstance* target, int16_t tile, uint8_t element,
                    int32_t fireKind);

// The text number of the first thing wrong with a fresh Attack order fired at range
// (half-elements) on the target team (null: none) at the tile, 0 when nothing is.
int32_t team_AttackOrderProblem(const TeamInstance& team, const TeamInstance* target, int16_t tile, int16_t range);

// Whether the tile holds a soldier of the team's own side (the fire would fall on friends).
bool team_OwnSoldiersOnTile(uint8_t side, int16_t tile);
