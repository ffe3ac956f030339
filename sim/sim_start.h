// The simulation's battle start: the clock, the map's line-of-sight table, the victory locations,
// the teams' AI records and their placement at the deployment points, and the fortifications that
// earlier battles on the map left in its event log.
#pragma once
#include <cstdint>

struct GameRecord;

// The simulation's start: 1, or -1 when the map's line-of-sight table cannot be loaded.
int32_t sim_StartBattle(GameRecord& record, const char* mapFileName);

// Attempts a team's placement gets at all: its own location, six more deployment blocks, then six
// more with the AI team type 1.
inline constexpr int32_t kDeployRetries = 6;

// 1 on success, -1 when the line-of-sight table cannot be loaded (nothing else is then set up).
int32_t sim_PrepareBattlefield(GameRecord& record, const char* mapFileName);
// Re-creates the foxholes and gun pits of the current map's event log; always true.
bool sim_RestoreFortifications(GameRecord& record);
// The side's battle flag of the current game record (set to 1 when the battle is set up); 0 for a
// side other than 0/1 or without a record.
uint8_t sim_SideBattleFlag(uint8_t side);
// The number of the deployment retry under way (1..6; 0 outside a retry series).
int32_t sim_DeployRetry();
// The placement retries of the battle start (each widens the move radius by 10).
void sim_SetPlacementRetries(int32_t retries);
