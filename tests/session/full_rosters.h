// Fills both sides' battle groups of a record to their fifteen team rows, cycling through each
// side's team types, so that a battle fields the largest force the sample data allows.
#pragma once
#include <cstdint>

#include "data/bgroup.h"
#include "data/db.h"
#include "data/game_types.h"
#include "data/roster.h"

inline void FillRosters(GameRecord& record) {
  for (uint8_t side = 0; side < 2; ++side) {
    const int32_t g = bg_FindBySide(record, side);
    if (g < 0 || size_t(g) >= record.groups.size()) continue;
    Roster& roster = record.groups[size_t(g)]->roster;
    const int types = int(g_units.teamTypes[side].size());
    for (int i = 0; types > 0 && i < kRosterTeams; ++i)
      if (bg_AddTeam(int16_t(i % types), side, roster, -1) < 0) break;
  }
}
