// What the computer player asks of the battle screen (battleui/), a layer above it: one entry per
// operation, named after it (reportOutcome for ord_ReportOutcome). Filled with the battle screen's
// operations by the battle session's hooks (sim/sim_hook.cpp); a test may replace an entry.
#pragma once
#include <cstdint>

struct AiTeam;
struct Goal;
struct TeamInstance;

struct AiUiServices {
  void (*postTeamMessage)(TeamInstance* team, const char* text, int32_t kind);
  void (*reportOutcome)(Goal* goal, int32_t code);
  void (*showAirStrike)(int32_t x, int32_t y, int32_t side);
  bool (*holdLessonTeamGoal)(AiTeam* team);
  // Puts the goal engine's goal makers, goal hand-over, team control and goal queries into the
  // battle screen's order services (ord_Services).
  void (*installOrderServices)();
};
AiUiServices& ai_UiServices();
