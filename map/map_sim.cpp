// The battle map's calls into the simulation, the game data and the file layer, in one place.
#include "map/map_sim.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "data/game_types.h"
#include "data/report.h"
#include "platform/fs/fs.h"
#include "shell/file.h"
#include "base/com.h"
#include "map/map_hooks.h"

namespace {
char g_debugText[512];
}

bool map_BattleStarting() { return map_SimServices().battleStarting(); }

int32_t map_SideCohesion(int side) {
  // The side's current cohesion as the periodic evaluation last computed it.
  const int32_t v = side == 0 || side == 1 ? map_SimServices().sideCohesion(uint8_t(side)) : 1;
  return v < 1 ? 1 : v;
}

bool map_DeploymentFlag() { return map_SimServices().battleSettingUp(); }

int16_t map_FortificationTypeAt(int16_t storedId, int16_t tile, int16_t element) {
  // Without a fortification list, or where no fortification covers the element, the stored type stands.
  const FortificationList* list = map_SimServices().battleList();
  if (!list) return storedId;
  const int16_t t = map_SimServices().elementTypeAt(list, tile, element);
  return t >= 0 ? t : storedId;
}

void map_NotifyTileChanged(int16_t tile, uint8_t hazardCleared, int32_t passOn) {
  map_SimServices().onTileChanged(tile, hazardCleared, passOn);
}

void map_Yield() { map_SimServices().yieldPoint(); }

void map_DebugText(int32_t text, int32_t a, int32_t b, int32_t c) {
  if (c < 0)
    std::snprintf(g_debugText, sizeof g_debugText, "text %d: tile %d element %d", text, a, b);
  else
    std::snprintf(g_debugText, sizeof g_debugText, "text %d: kind %d tile %d element %d", text, c, a, b);
}
const char* map_LastDebugText() { return g_debugText; }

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
