// How visible a team and its soldiers are to the enemy: 0 Hidden, 1 Concealed, 2 Covered, 3 Seen,
// 4 Exposed. Out of contact a team fades toward Hidden; in contact its accumulated exposure, scaled by
// how hard it is to spot from the best-placed enemy, raises the levels.
#pragma once
#include <cstdint>

#include "data/instance_types.h"

enum VisibilityLevel : uint8_t { kVisHidden = 0, kVisConcealed = 1, kVisCovered = 2, kVisSeen = 3, kVisExposed = 4 };

void team_UpdateVisibility(TeamInstance& team);
