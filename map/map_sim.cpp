// The battle map's calls into the simulation, the game data and the file layer, in one place.
#include "map/map_sim.h"

#include <cstdio>

#include "data/report.h"
#include "sim/sim.h"

namespace {
char g_debugText[512];
}

bool map_BattleStarting() {
  // TODO(wire): the battle-start flag of the battle tick once its header lands; until then no battle
  // set-up is ever in progress, so every occupancy note is kept.
  return false;
}

int16_t map_FortificationTypeAt(int16_t storedId, int16_t, int16_t) {
  // TODO(wire): the battle's fortification list (fort_ElementTypeAt) once it lands; without a list the
  // stored type stands, as it does before any fortification is built.
  return storedId;
}

void map_NotifyTileChanged(int16_t, uint8_t, int32_t) {
  // TODO(wire): sim_TileChanged once the simulation declares it (it redraws the zoomed-out marker and
  // refreshes the block's movement costs).
}

void map_Yield() { sim_YieldPoint(); }

void map_DebugText(int32_t text, int32_t a, int32_t b, int32_t c) {
  if (c < 0) std::snprintf(g_debugText, sizeof g_debugText, "text %d: tile %d element %d", text, a, b);
  else std::snprintf(g_debugText, sizeof g_debugText, "text %d: kind %d tile %d element %d", text, c, a, b);
}
const char* map_LastDebugText() { return g_debugText; }

void map_FatalWithPath(int32_t text, const std::string& path) { data_FatalWithPath(text, path); }
void map_FatalText(const char* text) { data_FatalText(text); }

std::string map_MapsPath(const std::string& name) {
  // The maps folder sits beside the database folder's parent: "<game>/Maps/".
  const std::string db = data_DatabasePath("");
  const std::string game = db.substr(0, db.size() - std::string("Data/Base/").size());
  return game + "Maps/" + name;
}
std::string map_DatabasePath(const std::string& name) { return data_DatabasePath(name); }
