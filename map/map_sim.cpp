// The battle map's calls into the simulation, the game data and the file layer, in one place.
#include "map/map_sim.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "data/game_types.h"
#include "data/report.h"
#include "platform/fs/fs.h"
#include "shell/file.h"
#include "sim/sim.h"

namespace {
char g_debugText[512];
}

bool map_BattleStarting() {
  // TODO(wire): the battle-start flag of the battle tick once its header lands; until then no battle
  // set-up is ever in progress, so every occupancy note is kept.
  return false;
}

int32_t map_SideCohesion(int side) {
  // TODO(wire): the simulation's per-side cohesion once its header lands. Until then the start value of
  // the battle data stands in (both sides at 100 percent: a morale defeat then gives up one location).
  const GameRecord* r = g_game.record.get();
  const int32_t v = (r && side >= 0 && side <= 1) ? r->battle.start_cohesion[side] : 1;
  return v < 1 ? 1 : v;
}

bool map_DeploymentFlag() {
  // TODO(wire): the deployment flag of the battle tick once its header lands; no battle start has
  // raised it until then.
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
  if (const char* base = file_GamePath(1); base && *base) return base + name;
  // Before the start-up has laid out the game's folders (tools and tests): beside the database folder.
  const char* dir = std::getenv("QV5_GAME_DIR");
  return std::string(dir ? dir : ".") + "\\Maps\\" + name;
}

bool map_ReadIfPresent(const std::string& path, std::vector<uint8_t>& bytes) {
  pf::FsFile* f = pf::fs_OpenRead(path, true);
  if (!f) return false;
  bytes.clear();
  uint8_t chunk[65536];
  int64_t n;
  while ((n = pf::fs_Read(f, chunk, sizeof chunk)) > 0) bytes.insert(bytes.end(), chunk, chunk + n);
  pf::fs_Close(f);
  return n == 0;
}

std::string map_DatabasePath(const std::string& name) { return data_DatabasePath(name); }

// TODO(wire): these forward to COM_BlendValue, COM_ISqrt, COM_ArcSin100 and COM_ValueTo127 once the
// simulation's header lands; until then the map computes them here by the same rules.
namespace mapsim {

int32_t BlendValue(int32_t value, int32_t amount) {
  int32_t r = amount >= 1 ? value + (((512 - value) * amount) >> 9) : value - ((value * -amount) >> 9);
  return r < 0 ? 0 : r > 511 ? 511 : r;
}

int32_t ISqrt(int32_t n) {
  if (n <= 1) return n;
  int32_t r = int32_t(std::sqrt(double(n)));
  while (int64_t(r) * r > n) --r;
  while (int64_t(r + 1) * (r + 1) <= n) ++r;
  if (uint32_t(n - r * r) >= uint32_t(r - 1)) ++r;
  return r;
}

int32_t ArcSin100(int32_t a, int32_t b) {
  static int32_t table[101];
  static bool built = false;
  if (!built) {
    for (int i = 0; i <= 100; ++i) table[i] = int32_t(std::trunc(100.0 * std::asin(i / 100.0)));
    built = true;
  }
  if (b <= 0) return 0;
  int64_t i = (int64_t(a < 0 ? -int64_t(a) : a) * 100) / b;
  if (i > 100) i = 100;
  return a < 0 ? -table[i] : table[i];
}

int32_t ValueTo127(int32_t v) {
  struct Step { int32_t bound; bool inclusive; int32_t out; };
  static const Step kSteps[] = {{36, true, 0},    {81, true, 7},    {114, true, 13},  {140, true, 20},
                                {162, true, 26},  {181, true, 33},  {198, true, 39},  {214, true, 45},
                                {230, false, 52}, {243, true, 58},  {256, true, 64},  {270, false, 71},
                                {283, true, 77},  {298, true, 84},  {314, true, 90},  {331, true, 97},
                                {350, true, 103}, {372, true, 110}, {398, true, 116}, {432, false, 122}};
  for (const Step& s : kSteps)
    if (s.inclusive ? v <= s.bound : v < s.bound) return s.out;
  return 127;
}

}  // namespace mapsim
