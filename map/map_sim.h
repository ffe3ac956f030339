// What the battle map uses of the battle simulation and the game data: the 0..511 blend and integer
// helpers, the battle-start flag, the fortification look-up, the tile-changed hook, the yield point and
// the failure reports. One place, so that the map's own code names each service once.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// A side's current cohesion (the simulation's per-side value, at least 1).
int32_t map_SideCohesion(int side);
// The deployment flag: raised by the battle start, cleared by the first tick (vehicles do not block
// lines of sight while it is up).
bool map_DeploymentFlag();
// True while the battle is being set up (occupancy reports are then not written).
bool map_BattleStarting();
// The fortification list's element type at a foxhole or gun-pit element; the stored id when no list.
int16_t map_FortificationTypeAt(int16_t storedId, int16_t tile, int16_t element);
// The simulation's tile-changed hook after a re-analysis.
void map_NotifyTileChanged(int16_t tile, uint8_t hazardCleared, int32_t passOn);
// The simulation's time-slice yield inside long loads.
void map_Yield();
// Occupancy overflow and underflow notes: kept in the debug text, never shown.
void map_DebugText(int32_t text, int32_t a, int32_t b, int32_t c);
const char* map_LastDebugText();
// Load failures go through data_FatalWithPath (data/report.h).
// Path of a file in the maps folder (folder slot 1) or the database folder (slot 0).
std::string map_MapsPath(const std::string& name);
std::string map_DatabasePath(const std::string& name);
// Reads a whole file that may be missing: false (nothing shown) when it cannot be opened or read.
bool map_ReadIfPresent(const std::string& path, std::vector<uint8_t>& bytes);
