// The battle AI's services to the map and the simulation. The goal engine and the computer commander
// are not built yet: the operations below that belong to them are placeholders doing the least their
// contract allows (no goals, no waypoints, no support use); the victory list and the movement-class
// tables are whole.
#include "ai/ai.h"

#include "map/loc.h"
#include "map/los.h"
#include "map/map.h"
#include "map/path.h"
#include "sim/sim.h"

#include <algorithm>
#include <cstdlib>

namespace {
VictoryLocation* g_victoryHead = nullptr;
int g_victoryCount = 0;
constexpr int kMaxVictoryLocations = 16;
}  // namespace

void ai_AddVictoryLocation(int8_t owner, int8_t blockColumn, int8_t blockRow, int32_t points) {
  BlockInfo* block = map_BlockInfoAt(blockColumn, blockRow);
  if (!block || g_victoryCount >= kMaxVictoryLocations) return;
  auto* v = new VictoryLocation;
  v->points = points;
  v->owner = (owner >= -1 && owner <= 1) ? owner : -1;
  v->location = new MapLocation;
  loc_InitBlockCentre(*v->location, blockColumn, blockRow);
  v->blockColumn = blockColumn;
  v->blockRow = blockRow;
  block->victoryLocation = 1;
  VictoryLocation** tail = &g_victoryHead;
  while (*tail) tail = &(*tail)->next;
  *tail = v;
  ++g_victoryCount;
}

VictoryLocation* ai_NextVictoryLocation(VictoryLocation* location) {
  return location ? location->next : g_victoryHead;
}

bool ai_CaptureVictoryLocation(int8_t blockColumn, int8_t blockRow, int8_t owner) {
  if (owner < -1 || owner > 1) return false;
  for (VictoryLocation* v = g_victoryHead; v; v = v->next)
    if (v->blockColumn == blockColumn && v->blockRow == blockRow) {
      v->owner = owner;
      return true;
    }
  return false;
}

void ai_FreeVictoryLocations() {
  while (g_victoryHead) {
    VictoryLocation* n = g_victoryHead->next;
    delete g_victoryHead->location;
    delete g_victoryHead;
    g_victoryHead = n;
  }
  g_victoryCount = 0;
}

// Placeholder: the computer commander does not use support yet.
void ai_SupportKind0Arrived(uint8_t) {}
void ai_SupportKind1Arrived(uint8_t) {}
void ai_SupportKind2Arrived(uint8_t) {}
// Placeholder: without a commander the computer side refuses a cease-fire.
uint8_t ai_CommanderAnswerCeaseFire() { return 0; }

// Placeholder: no waypoint goals exist yet.
int16_t goal_CopyWaypoints(AiTeam*, Waypoint*) { return 0; }

void ai_DeleteTeam(AiTeam* team) {
  // The record's route request goes with it (goals and locations are not kept by these records yet).
  path_FreeTeamRequest(team);
  delete team;
}

MovementClass ai_MovementClassOf(int32_t type) {
  if (type < 0 || type > 20) return 255;
  if (type <= 7 || type == 17) return 0;
  if ((type >= 11 && type <= 13) || type == 19) return 1;
  if ((type >= 8 && type <= 10) || type == 18 || type == 20) return 2;
  if (type >= 14 && type <= 16) return 3;
  return 255;
}

AiTeamType ai_TypeOfMovementClass(uint8_t movementClass) {
  static const AiTeamType kTypes[4] = {1, 12, 10, 15};
  return movementClass < 4 ? kTypes[movementClass] : AiTeamType(255);
}

// Placeholder: the periodic update has no AI state to refresh yet.
void ai_PeriodicUpdate() {}
void ai_Reset() {
  ai_FreeVictoryLocations();
  map_FreeBlockInfo();
}

int8_t ai_TeamBlockColumn(const AiTeam* t) { return t && t->location ? t->location->blockColumn : int8_t(-1); }
int8_t ai_TeamBlockRow(const AiTeam* t) { return t && t->location ? t->location->blockRow : int8_t(-1); }
int32_t ai_TeamCohesion(const AiTeam* t) { return t ? t->cohesion : 0; }
int32_t ai_TeamStrength(const AiTeam* t) { return t ? t->strength[1] : 0; }
TeamInstance* ai_TeamInstanceOf(const AiTeam* t) { return t ? t->instance : nullptr; }

// Placeholder: no goal engine yet, so a tick plans nothing.
void ai_Tick(uint8_t) {}

void ai_YieldTimeSlice() { sim_YieldPoint(); }

BlockRect ai_BlockRect(const MapLocation& l, int16_t radius) {
  BlockRect r;
  r.rowMin = 0, r.columnMin = 0, r.rowMax = int8_t(g_blockRows - 1), r.columnMax = int8_t(g_blockColumns - 1);
  if (radius < 0) return r;
  if (2 * radius + 1 < g_blockColumns) {
    r.columnMin = int8_t(std::max(0, l.blockColumn - radius));
    r.columnMax = int8_t(std::min(g_blockColumns - 1, l.blockColumn + radius));
  }
  if (2 * radius + 1 < g_blockRows) {
    r.rowMin = int8_t(std::max(0, l.blockRow - radius));
    r.rowMax = int8_t(std::min(g_blockRows - 1, l.blockRow + radius));
  }
  return r;
}

BlockSet* ai_BlockSetOfRect(const BlockRect& rect) {
  BlockSet* s = los_NewBlockSet();
  for (int r = rect.rowMin; r <= rect.rowMax; ++r)
    for (int c = rect.columnMin; c <= rect.columnMax; ++c) s->Set(r * g_blockColumns + c);
  return s;
}

int32_t ai_BlockDistance7(const MapLocation& a, const MapLocation& b) {
  const int dc = std::abs(a.blockColumn - b.blockColumn), dr = std::abs(a.blockRow - b.blockRow);
  return 7 * std::max(dc, dr) + 3 * std::min(dc, dr);
}
