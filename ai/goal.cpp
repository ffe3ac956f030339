// Goals: creation with the creation values, freeing of whole chains, the per-type counters, the
// accessors, the waypoint copy for the simulation and the constructors of the common goals.
#include "ai/goal.h"

#include <new>

#include "ai/ai.h"
#include "map/loc.h"
#include "map/map.h"
#include "sim/readout.h"

namespace {
// Builds goal records for teams, hands them out through null-tolerant accessors and frees them
// chain by chain. The specialised constructors go through goal_New, which checks the type and the
// team's waypoint allowance and gives the goal its own copies of the team's location; the
// constructor then fills in target, facing and value. goal_NextNew passes fresh head steps to its
// caller one at a time by clearing their new flag. goal_Free undoes what goal_New set up,
// including the owner's waypoint count, so the owning team must still exist when its goals are
// freed.
int32_t g_created[kGoalTypeCount] = {};
int32_t g_freed[kGoalTypeCount] = {};

MapLocation* CopyOf(const MapLocation* l) {
  // A null source still gives an allocated location, marked invalid. A null result therefore means
  // only a failed allocation, which is how goal_New reads it.
  auto* c = new (std::nothrow) MapLocation;
  if (!c) return nullptr;
  if (l)
    loc_CopyValue(*c, *l);
  else
    loc_SetInvalid(*c);
  return c;
}

uint8_t FacingBetween(const MapLocation* a, const MapLocation* b) {
  return a && b ? loc_FacingTo(*a, *b) : uint8_t(255);
}

bool ValidFacing(uint8_t f) { return f <= 7; }
}  // namespace

Goal* goal_New(AiTeam* team, int32_t type) {
  if (type < 0 || type >= kGoalTypeCount || !team) return nullptr;
  // Only live waypoint goals count toward the limit, because goal_Free gives the place back.
  if (type == kGoalWaypoint && team->waypointCount >= kMaxWaypointGoals) return nullptr;
  ++g_created[type];
  auto* g = new (std::nothrow) Goal;
  if (!g) return nullptr;
  g->type = type;
  g->flags = kGoalValid | kGoalNew;
  g->owner = team;
  g->ownerId = team->id;
  g->created = ai_Second();
  // Three separate copies, so that changing the goal's location leaves its origin, its start and
  // the team's own location untouched.
  g->location = CopyOf(team->location);
  g->origin = CopyOf(team->location);
  g->start = CopyOf(team->location);
  if (!g->location || !g->origin || !g->start) {
    delete g->location;
    delete g->origin;
    delete g->start;
    delete g;
    return nullptr;
  }
  // Raised only once nothing can fail any more, so that each increase is matched by one decrease
  // in goal_Free.
  if (type == kGoalWaypoint) ++team->waypointCount;
  return g;
}

void goal_Free(Goal* goal) {
  while (goal) {
    // Read before the goal is deleted, since the loop goes on to the goals behind it. A caller
    // that wants to keep those must clear next first.
    Goal* next = goal->next;
    if (goal->type >= 0 && goal->type < kGoalTypeCount) ++g_freed[goal->type];
    ai_FreeCandidates(goal->candidates);
    if (goal->type == kGoalWaypoint && goal->owner && goal->owner->waypointCount > 0) --goal->owner->waypointCount;
    delete goal->location;
    delete goal->start;
    delete goal->origin;
    delete goal->waypoints;  // the chain goes with its head
    delete goal;
    goal = next;
  }
}

int32_t goal_CreatedCount(int32_t type) { return type >= 0 && type < kGoalTypeCount ? g_created[type] : 0; }
int32_t goal_FreedCount(int32_t type) { return type >= 0 && type < kGoalTypeCount ? g_freed[type] : 0; }

AiTeam* goal_Owner(Goal* g) { return g ? g->owner : nullptr; }
int32_t goal_Type(const Goal* g) { return g ? g->type : 0; }
Goal* goal_Next(const Goal* g) { return g ? g->next : nullptr; }
// Place -1 also comes out as 255, the same value as for a missing goal or location.
uint8_t goal_Place(const Goal* g) { return g && g->location ? uint8_t(g->location->place) : uint8_t(255); }
uint8_t goal_IsValid(const Goal* g) { return g ? uint8_t(g->flags & kGoalValid) : uint8_t(0); }
uint8_t goal_FacingToTarget(const Goal* g) { return g ? g->facingToTarget : uint8_t(255); }
int32_t goal_IsOrdered(const Goal* g) { return g ? g->aiMade : 1; }
int32_t goal_Posture(const Goal* g) { return g ? g->posture : 3; }
int32_t goal_Speed(const Goal* g) { return g ? g->speed : 3; }
uint8_t goal_IsDestination(const Goal* g) { return g && (g->flags & kGoalDestination) ? 1 : 0; }
uint8_t goal_SmokeFlag(const Goal* g) { return g ? g->smoke : uint8_t(0); }
uint8_t goal_Facing(const Goal* g) { return g && ValidFacing(g->facing) ? g->facing : uint8_t(255); }
int32_t goal_HitCount(const Goal* g) { return g ? int32_t((g->flags & kGoalHitMask) >> kGoalHitShift) : 0; }
// The count shares the flags word, so it is clamped to 0..255 and only its own bits are replaced.
// A count of 300 is stored as 255 and -2 as 0.
void goal_SetHitCount(Goal* g, int32_t count) {
  if (!g) return;
  const uint32_t c = uint32_t(count < 0 ? 0 : count > 255 ? 255 : count);
  g->flags = (g->flags & ~kGoalHitMask) | (c << kGoalHitShift);
}
int32_t goal_Age(const Goal* g) { return g ? ai_Second() - g->created : 0; }

// The array needs room for 40 entries, because the 39th goal copied lands at index 39. The
// returned count leaves out entry 0, which is not written here.
int16_t goal_CopyWaypoints(AiTeam* team, Waypoint* array) {
  if (!team || !array || !team->steps || team->steps->type != kGoalWaypoint) return 0;
  int16_t n = 0;
  // Entry 0 is the team's own; at most 39 waypoints follow it.
  for (Goal* g = team->steps; g && n < 39; g = g->next) {
    Waypoint& w = array[n + 1];
    w.tile = g->location ? g->location->tileIndex : int16_t(-1);
    w.element = g->location ? g->location->element : uint8_t(255);
    w.facing = g->reportOnArrival;
    ++n;
  }
  return n;
}

// Only the head step of each team is looked at. Clearing the flag makes repeated calls move on to
// the next team until null comes back.
Goal* goal_NextNew() {
  for (AiTeam* t = ai_FirstRealTeam(); t; t = t->nextReal)
    if (t->steps && (t->steps->flags & kGoalNew)) {
      t->steps->flags &= ~kGoalNew;
      return t->steps;
    }
  return nullptr;
}

// ---- Constructors ----
Goal* goal_NewDefend(AiTeam* team, uint8_t facing, uint8_t playerFlag, int16_t value) {
  Goal* g = goal_New(team, kGoalDefend);
  if (!g) return nullptr;
  // An unusable facing such as 255 asks for the default, which may itself be 255.
  g->facing = ValidFacing(facing) ? facing : goal_DefaultFacing(team);
  if (playerFlag) g->flags |= kGoalPlayerDefend;
  g->value = value;
  return g;
}

Goal* goal_NewHide(AiTeam* team, int16_t value, uint8_t facing) {
  Goal* g = goal_New(team, kGoalHide);
  if (!g) return nullptr;
  g->facing = ValidFacing(facing) ? facing : goal_DefaultFacing(team);
  // A value of 0 stands for "not given" and becomes 3000.
  g->value = value != 0 ? value : int16_t(3000);
  return g;
}

Goal* goal_NewPause(AiTeam* team, int16_t value) {
  Goal* g = goal_New(team, kGoalPause);
  if (!g) return nullptr;
  g->value = value;
  g->facing = goal_DefaultFacing(team);
  return g;
}

// The result need not be an attack goal: without a target the team defends with value 1, and a
// target that is not real gets an approach goal.
Goal* goal_NewAttackTeam(AiTeam* team, AiTeam* target) {
  if (!team) return nullptr;
  if (!target) {
    Goal* g = goal_NewDefend(team, 255, 0, 1);
    return g;
  }
  if (target->real == 0) return ai_NewApproachGoal(team, target);
  Goal* g = goal_New(team, kGoalAttackTeam);
  if (!g) return nullptr;
  g->target = target;
  g->targetId = target->id;
  if (target->location) {
    // Both copies are taken from where the target stands now, so they do not follow it when it
    // moves.
    loc_CopyValue(*g->origin, *target->location);
    loc_CopyValue(*g->location, *target->location);
  }
  g->value = 6;
  g->facingToTarget = g->facing = FacingBetween(team->location, target->location);
  return g;
}

Goal* goal_NewFireAt(AiTeam* team, const MapLocation& location, uint8_t smoke) {
  Goal* g = goal_New(team, kGoalFireAt);
  if (!g) return nullptr;
  loc_CopyValue(*g->location, location);
  loc_CopyValue(*g->origin, location);
  g->smoke = smoke;
  g->value = 6;
  g->facingToTarget = g->facing = FacingBetween(team->location, &location);
  return g;
}

Goal* goal_NewFireOrder(AiTeam* team, uint8_t blockColumn, uint8_t blockRow, uint8_t place, AiTeam* target,
                        uint8_t element) {
  Goal* g = goal_New(team, kGoalFireOrder);
  if (!g) return nullptr;
  loc_InitFromBlock(*g->location, int8_t(blockColumn), int8_t(blockRow), int8_t(place), element, nullptr);
  // The target may be null here, because the block, place and element already fix the location.
  loc_CopyValue(*g->origin, *g->location);
  g->target = target;
  if (target) g->targetId = target->id;
  g->facingToTarget = g->facing = FacingBetween(team->location, g->location);
  return g;
}

// A higher roll gives a lower aggression: 111 gives 0, 110 and 72 give 1, 71 and 27 give 2, 26
// gives 3.
uint8_t goal_AggressionOfRoll(int32_t x) {
  if (x > 110) return 0;
  if (x >= 72) return 1;
  if (x >= 27) return 2;
  return 3;
}

Goal* goal_NewSelfDirected(AiTeam* team) {
  Goal* g = goal_New(team, kGoalSelfDirected);
  if (!g) return nullptr;
  g->value = (team->type <= 7 || team->type == 17) ? 25 : 15;
  g->routeWeight = (team->movementClass == 1 || team->movementClass == 2) ? 0 : 4;
  const int32_t r = ai_Random() % 128;
  const int32_t band = sim_ValueBand(team->cohesion);
  // For playerSide 1 only the cohesion band shifts the roll: r 60 with band 3 gives 60 + 26 = 86,
  // aggression 1. Otherwise the side's posture counts too: r 60, band 2 and posture 2 give 60 + 14
  // - 78 + 64 = 60, aggression 2.
  const int32_t x = team->playerSide == 1 ? r + 26 * (band - 2) : r + 7 * band - 39 * ai_SidePosture(team->side) + 64;
  g->aggression = goal_AggressionOfRoll(x);
  return g;
}

Goal* goal_NewIdle(AiTeam* team) {
  if (!team) return nullptr;
  Goal* g = team->movementClass != 0 ? goal_NewDefend(team, 255, 0, 5) : goal_NewHide(team, 5, 255);
  if (!g) return nullptr;
  // The flag is used up here, so the fixed value 5 applies to one idle goal; later ones take the
  // branches below.
  if (team->stateFlags & kStateFirstIdle) {
    g->value = 5;
    team->stateFlags &= ~kStateFirstIdle;
  } else if (team->movementClass == 0 && !(team->type >= 17 && team->type <= 19)) {
    // Without a location the cover counts as 0. Cover 52 gives value 1 and cover 53 gives 5, so a
    // poorly covered team gets the smaller value.
    const int32_t cover = team->location ? map_TileCoverForType(team->type, *team->location, -1) : 0;
    g->value = cover < 53 ? 1 : 5;
  } else {
    g->value = 3;
  }
  return g;
}

// Takes the middle of an arc spanning the bearings to the known enemies, and falls back on the
// side's default when none counts. A facing preferred by an order comes first, but not for a team
// under AI control.
uint8_t goal_DefaultFacing(AiTeam* team) {
  if (!team) return 255;
  if (team->control != kControlAi && team->preferredFacing != 255) return team->preferredFacing;
  // Must precede the enemy search, which takes 1 - side as the other side.
  if (team->side > 1) return 255;
  bool open = false;
  int16_t start = 0, end = 0;
  if (team->location) {
    for (AiTeam* e = ai_FirstSideTeam(uint8_t(1 - team->side)); e; e = e->nextSideAll) {
      if (!((e->stateFlags & kStateSpotted) || e->real == 0) || !e->location) continue;
      // An enemy in the team's own block is left out of the arc.
      if (e->location->blockColumn == team->location->blockColumn && e->location->blockRow == team->location->blockRow)
        continue;
      const int16_t b = loc_BearingTo(*team->location, *e->location);
      if (b < 0 || b > 359) continue;
      if (!open) {
        // The first enemy opens an arc of 15 degrees to either side: bearing 90 gives 75 to 105,
        // whose middle is 90 again.
        start = ai_AddAngle(b, -15);
        end = ai_AddAngle(b, 15);
        open = true;
        continue;
      }
      int16_t s = start, t = end;
      // The widening is tried on copies and kept only below 180 degrees, so an enemy that would
      // stretch the arc further is passed over and the arc stays as it was.
      if (ai_WidenArc(b, s, t) < 180) start = s, end = t;
    }
  }
  if (open) return ai_BearingToFacing(ai_AddAngle(start, ai_AngleArc(start, end) / 2));
  return ai_SideDefaultFacing(team->side);
}
