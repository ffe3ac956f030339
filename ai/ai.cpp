// The battle AI's services to the map and the simulation: victory locations, the AI reset, the block
// rectangles and line of sight between blocks, and the shared angle and message utilities.
#include "ai/ai.h"

#include "ai/ai_cmd.h"
#include "ai/ai_deploy.h"
#include "ai/ai_start.h"
#include "ai/ai_ui.h"
#include "data/instance_types.h"
#include "data/setup.h"
#include "map/loc.h"
#include "map/los.h"
#include "map/map.h"
#include "map/path.h"
#include "shell/rnd.h"
#include "sim/com_contest.h"
#include "sim/sim.h"

#include <algorithm>
#include <cstdlib>
#include <new>
#include <vector>

namespace {
// Keeps the battle's victory locations and offers small services for angles, team messages and
// sight. The list owns its records and their map locations; it is filled by ai_AddVictoryLocation,
// walked through ai_NextVictoryLocation and emptied by ai_FreeVictoryLocations, which ai_Reset
// also calls. Sight between two real teams comes from awareness records, and otherwise from the
// sight sets of their blocks.
VictoryLocation* g_victoryHead = nullptr;
int g_victoryCount = 0;
constexpr int kMaxVictoryLocations = 16;
}  // namespace

void ai_AddVictoryLocation(int8_t owner, int8_t blockColumn, int8_t blockRow, int32_t points) {
  BlockInfo* block = map_BlockInfoAt(blockColumn, blockRow);
  // A block off the grid or a seventeenth location is dropped silently. Add a block only once:
  // ai_CaptureVictoryLocation stops at the first match.
  if (!block || g_victoryCount >= kMaxVictoryLocations) return;
  auto* v = new VictoryLocation;
  // A location of 50 counts double in the operations.
  const GameSetup* setup = game_Setup();
  v->points = points == 50 && setup && (setup->gameKind == 2 || setup->gameKind == 3) ? 100 : points;
  v->owner = (owner >= -1 && owner <= 1) ? owner : -1;
  // The block's centre tile: stepped toward a spot, the location must move from a tile of the map.
  v->location = new MapLocation;
  loc_InitFromBlock(*v->location, blockColumn, blockRow, -1, 5, nullptr);
  v->blockColumn = blockColumn;
  v->blockRow = blockRow;
  block->victoryLocation = 1;
  // Newest first.
  v->next = g_victoryHead;
  g_victoryHead = v;
  ++g_victoryCount;
}

// Null starts the walk and null ends it.
VictoryLocation* ai_NextVictoryLocation(VictoryLocation* location) { return location ? location->next : g_victoryHead; }

bool ai_CaptureVictoryLocation(int8_t blockColumn, int8_t blockRow, int8_t owner) {
  // A bad owner is refused here, while ai_AddVictoryLocation turns it into -1.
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

void ai_Reset() {
  ai_ResetNameCounter();
  ai_ResetDriver();
  ai_ResetTeams();
  map_FreeBlockInfo();
  ai_FreeVictoryLocations();
  ai_FreeDeployMap();
  ai_ResetCommander();
  ai_UiServices().installOrderServices();
}

void ai_YieldTimeSlice() { sim_YieldPoint(); }

// ---- Utilities ----
int16_t ai_Random() { return int16_t(rnd_Next()); }

int16_t ai_AddAngle(int32_t angle, int32_t delta) {
  if (angle < 0 || angle > 359 || delta < -360 || delta > 360) return 0;
  // 350 + 20 gives 10. The remainder keeps its sign, so 10 - 30 gives -20, which the next step
  // lifts to 340.
  int32_t a = (angle + delta) % 360;
  if (a < 0) a += 360;
  return int16_t(a);
}

// From 350 to 10 is -340, lifted to 20. Equal angles give 0, as bad input does.
int16_t ai_AngleArc(int32_t start, int32_t end) {
  if (start < 0 || start > 359 || end < 0 || end > 359) return 0;
  int32_t w = end - start;
  if (w < 0) w += 360;
  return int16_t(w);
}

// Stretches the clockwise arc s..e just far enough to take in a, and returns its width. Bad input
// resets the arc to 0..180.
int16_t ai_WidenArc(int32_t a, int16_t& s, int16_t& e) {
  if (a < 0 || a > 359 || s < 0 || s > 359 || e < 0 || e > 359) {
    s = 0, e = 180;
    return 180;
  }
  // An arc with s above e passes through 0, so either half may hold the angle.
  const bool on = s <= e ? (s <= a && a <= e) : (a >= s || a <= e);
  if (on) return ai_AngleArc(s, e);
  // The widths after moving the end or the start to a; the smaller wins, a tie moves the start.
  // For 350..20 and 40 they are 50 and 340, so the end becomes 40.
  const int16_t g = ai_AngleArc(s, a), k = ai_AngleArc(a, e);
  if (g < k)
    e = int16_t(a);
  else
    s = int16_t(a);
  return ai_AngleArc(s, e);
}

uint8_t ai_BearingToFacing(int32_t d) {
  if (d < 0 || d > 359) return 255;
  // Sectors are 45 degrees wide and centred on their facing: 22 gives 0, 23 gives 1, 337 gives 7.
  // From 338 the division would give 8, so it wraps to 0 here.
  if (d >= 338) return 0;
  return uint8_t((d + 22) / 45);
}

void ai_ReportOutcome(Goal* goal, int32_t result) { ai_UiServices().reportOutcome(goal, result); }

void ai_TeamMessage(const char* text, AiTeam* team, int32_t kind) {
  if (!team || !team->instance || (team->flags & kTeamFixed)) return;
  const GameSetup* setup = game_Setup();
  if (!setup || team->side != setup->localSide) return;
  ai_UiServices().postTeamMessage(team->instance, text, kind >= 1 && kind <= 5 ? kind - 1 : -1);
}

void ai_ClearTeamStep(AiTeam* team) {
  // Only the reference is cleared; the goal is not freed.
  if (team && team->instance) team->instance->goal = nullptr;
}

// ---- Line of sight between blocks and records ----
const BlockSet* ai_BlockSetOf(const MapLocation& block, int32_t observerTall, int32_t targetTall) {
  const BlockInfo* info = map_BlockInfoAt(block.blockColumn, block.blockRow);
  // A tall observer adds 2 and a tall target 1, so a tall observer with a low target reads set 2.
  return info ? info->sight[(observerTall ? 2 : 0) + (targetTall ? 1 : 0)] : nullptr;
}

bool ai_BlocksSee(const MapLocation& a, int32_t observerTall, int32_t targetTall, const MapLocation& b) {
  // Both blocks must be on the grid before their numbers are formed: with 10 columns, row 2 column
  // 3 is bit 23, and so would be row 1 column 13.
  if (!map_BlockInfoAt(a.blockColumn, a.blockRow) || !map_BlockInfoAt(b.blockColumn, b.blockRow)) return false;
  const BlockSet* sa = ai_BlockSetOf(a, observerTall, targetTall);
  const BlockSet* sb = ai_BlockSetOf(b, observerTall, targetTall);
  return (sa && sa->Has(b.blockRow * g_blockColumns + b.blockColumn)) ||
         (sb && sb->Has(a.blockRow * g_blockColumns + a.blockColumn));
}

bool ai_SeeEachOther(const AiTeam* a, const AiTeam* b) {
  if (!a || !b) return false;
  // This is a's view of b, so swapping the teams can change the answer. A missing awareness record
  // means false, with no fallback to the blocks.
  if (a->real == 1 && b->real == 1 && a->instance && b->instance) {
    const TeamAwarenessEnemy* e = sim_AwarenessOf(a->side, a->instance->index, b->instance->index);
    return e && e->inSight && e->seen;
  }
  return a->location && b->location && ai_BlocksSee(*a->location, a->tall, b->tall, *b->location);
}
