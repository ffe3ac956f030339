// Target assignment: each team of a side is matched with the enemy records it can see and hurt, teams
// with few choices first, spreading the load over the targets; the engaged strength and targeted
// weights that measure the balance; and the quick team tests over the record lists (threats, aimed
// fire, spotted counts, armour in reach).
#include "ai/ai.h"
#include "ai/ai_cmd.h"
#include "ai/ai_cand.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <vector>

#include "ai/ai_start.h"
#include "data/db.h"
#include "data/instance_types.h"
#include "map/loc.h"
#include "map/map.h"
#include "sim/com_contest.h"
#include "sim/team_query.h"

namespace {

bool Spotted(const AiTeam* t) { return (t->stateFlags & kStateSpotted) != 0; }
// kTeamKnown is only as fresh as the last ai_AssignTargets, which sets or clears it on every
// record.
bool Known(const AiTeam* t) { return (t->flags & kTeamKnown) != 0; }
bool OnGrid(const MapLocation& l) { return loc_IsOnBlockGrid(l) != 0; }
bool SameBlock(const MapLocation& a, const MapLocation& b) {
  return a.blockColumn == b.blockColumn && a.blockRow == b.blockRow;
}
bool Vehicle(uint8_t c) { return c == 1 || c == 2; }

// The record stands where it is assessed (same block and place).
bool AtAssessed(const AiTeam* c) {
  return c->location && SameBlock(*c->location, c->assessed) && c->location->place == c->assessed.place;
}

// Links are owned by the choosing record; the targets they point at are not.
void FreeLinks(AiTeam* t) {
  while (t->links) {
    AiLink* n = t->links->next;
    delete t->links;
    t->links = n;
  }
}

void FreeAllLinks() {
  for (AiTeam* q = ai_FirstTeam(); q; q = q->nextGlobal) FreeLinks(q);
}

// The load a chooser adds to its target: 2 at half strength or more, else 1.
int16_t Load(const AiTeam* c) { return ai_TeamStrength(c) >= ai_TeamFullStrength(c) / 2 ? 2 : 1; }

// Visible between two records at their assessed locations.
bool Visible(const AiTeam* a, const AiTeam* b) {
  // Two real teams use the awareness that a's side holds of b, so the answer can differ when the
  // arguments are swapped. If either is a presumed record, plain block sight decides.
  if (a->real == 1 && b->real == 1 && a->instance && b->instance) {
    const TeamAwarenessEnemy* e = sim_AwarenessOf(a->side, a->instance->index, b->instance->index);
    return e && e->inSight && e->seen;
  }
  return ai_BlocksSee(a->assessed, a->tall, b->tall, b->assessed);
}

int32_t Threat(const AiTeam* a, const MapLocation& at, const AiTeam* t, const MapLocation& tAt) {
  // Works on copies because ai_ThreatValue takes its locations by non-const reference and the
  // callers' locations are const.
  MapLocation x(at), y(tAt);
  return ai_ThreatValue(a, a->type, x, t, t->type, y);
}

// The assessed location: the centre tile of the record's block, or its planned goal's location.
void Assess(AiTeam* q, uint8_t side, uint8_t planned) {
  // A record without a usable location keeps the initialised value, which is why readers test
  // OnGrid before using it.
  loc_Init(q->assessed);
  if (q->location && OnGrid(*q->location))
    loc_InitFromBlock(q->assessed, q->location->blockColumn, q->location->blockRow, -1, 5, nullptr);
  q->assessedFacing = q->facing;
  const Goal* g = q->orderGoal;
  // Only the planning side is moved to its goals; the enemy stays assessed where it stands. The
  // goal overwrites the block position set above.
  if (planned && q->side == side && g && (g->type == kGoalSelfDirected || g->type == kGoalMove) && g->location &&
      OnGrid(*g->location)) {
    loc_CopyValue(q->assessed, *g->location);
    q->assessedFacing = 254;
  }
}

bool CandidateInBlock(const AiTeam* c, const MapLocation& l) {
  for (const PositionCandidate* p = c->candidates; p; p = p->next)
    if (SameBlock(p->location, l)) return true;
  return false;
}

// Bonus added to a link's value for chooser type c against target type p. Type 12 against type 9
// gives 30, against type 15 gives 100; pairs not listed give 0.
int32_t Matchup(int c, int p) {
  const bool lightVehicle = (p >= 8 && p <= 10) || p == 18 || p == 20;
  const bool tracked = (p >= 11 && p <= 13) || p == 19;
  if (c == 4 || (c >= 14 && c <= 16)) return lightVehicle ? 50 : tracked ? 100 : 0;
  if ((c >= 8 && c <= 10) || c == 18 || c == 20) return p == 4 ? 50 : (p >= 14 && p <= 16) ? 100 : 0;
  if ((c >= 11 && c <= 13) || c == 19) {
    if (p == 4) return 50;
    if (lightVehicle) return 30;
    if ((p >= 11 && p <= 16) || p == 19) return 100;
  }
  return 0;
}

// Friend near a location: assessed, and (while the asker stands where assessed) actual or head waypoint.
template <class Test>
bool AnyFriend(const AiTeam* c, Test test) {
  const bool atAssessed = AtAssessed(c);
  for (AiTeam* f = ai_FirstSideRealTeam(c->side); f; f = f->nextSideReal) {
    // The id is compared as well as the pointer because a record made by ai_CopyTeam keeps the id
    // of its source and must not count that source as a friend.
    if (f == c || f->id == c->id) continue;
    if (OnGrid(f->assessed) && test(f->assessed)) return true;
    // Once the asker is assessed somewhere other than where it stands, the friends' present
    // positions and next waypoints are left out and only their assessed locations count.
    if (!atAssessed) continue;
    if (f->location && test(*f->location)) return true;
    if (f->steps && f->steps->type == kGoalWaypoint && f->steps->location && test(*f->steps->location)) return true;
  }
  return false;
}

}  // namespace

bool goal_IsOfType(const Goal* goal, int32_t type) { return goal && goal->type == type; }

// Prepends to c->links without clearing it, so the caller starts with an empty list and frees it
// afterwards. It relies on kTeamKnown and the assessed locations that ai_AssignTargets has set.
int16_t ai_CollectTargetLinks(AiTeam* c, uint8_t realOnly, uint8_t spottedOnly, int32_t kind) {
  if (!c || c->side > 1) return 0;
  int16_t n = 0;
  for (AiTeam* p = ai_FirstSideTeam(uint8_t(c->side ^ 1)); p; p = p->nextSideAll) {
    if (!Known(p) || (spottedOnly && !Spotted(p)) || (realOnly && p->real != 1)) continue;
    if (!OnGrid(c->assessed) || !OnGrid(p->assessed)) continue;
    const bool direct = (c->stateFlags & kStateDirectFire) != 0;
    // Records without kStateDirectFire, such as types 7 and 20, skip both the sight test and the
    // block mark test.
    if (direct && !Visible(c, p)) continue;
    const uint8_t h = loc_FacingTo(p->assessed, c->assessed);
    if (direct && !map_BlockHasMark(p->side, p->assessed, h)) continue;
    if (!ai_InThreatRange(p, p->assessed, c->assessed)) continue;
    // While c stands where it is assessed, an enemy in a block that is one of c's position
    // candidates is not offered as a target.
    if (AtAssessed(c) && CandidateInBlock(c, p->assessed)) continue;
    int32_t v = Threat(c, c->assessed, p, p->assessed);
    // The limit applies to the raw threat value, before the reductions for a weakened target, so a
    // weak target is still linked, only with a lower value.
    if (v < 7) continue;
    if (kind == 0 && ai_FriendInLineOfFire(c, p->assessed)) continue;
    if (ai_TeamStrength(p) == 0)
      v = 1;
    else if (ai_TeamStrength(p) < ai_TeamFullStrength(p) / 2)
      v /= 2;
    // Rounds the value down to a step of 5 and adds one step, so near-equal threats tie and
    // distance can decide. A value of 23 gives 28 / 5 * 5 = 25; type 12 against type 9 adds 30,
    // for 55.
    const int32_t o = (v + 5) / 5 * 5 + Matchup(c->type, p->type);
    c->links = new AiLink{p, o, c->links};
    ++n;
  }
  return n;
}

// Walks the links and prefers the lowest attacker load, then the highest value, then the shortest
// distance. It does not clear assignedTarget when there are no links, so callers reset it first
// where an old target must not survive.
void ai_ChooseTarget(AiTeam* c) {
  if (!c) return;
  int32_t D0 = 10000, V0 = 0, L0 = 10000;
  for (const AiLink* k = c->links; k; k = k->next) {
    AiTeam* p = k->target;
    // Halving makes loads 0 and 1 equal, so a target with one weak attacker still ranks with an
    // untouched one.
    const int32_t L = p->attackerCount / 2, v = k->value;
    if (L > L0) continue;
    const int a = std::abs(c->assessed.blockColumn - p->assessed.blockColumn);
    const int b = std::abs(c->assessed.blockRow - p->assessed.blockRow);
    // An approximate block distance that weights the longer axis by 7 and the shorter by 3. Two
    // columns and one row give (14 + 3) * 3 / 7 = 7.
    const int32_t D = (7 * std::max(a, b) + 3 * std::min(a, b)) * 3 / 7;
    bool take = L < L0 || (L == L0 && v > V0);
    if (!take && L == L0 && v == V0) take = D < D0;
    if (!take) continue;
    c->assignedTarget = p;
    V0 = v, L0 = L, D0 = D;
    p->attackerCount = int16_t(p->attackerCount + Load(c));
  }
}

AiTeam* ai_AssignTargets(AiTeam* asking, uint8_t side, int32_t kind, uint8_t realOnly, uint8_t spottedOnly,
                         uint8_t planned) {
  if (side > 1) return nullptr;
  for (AiTeam* q = ai_FirstTeam(); q; q = q->nextGlobal) {
    Assess(q, side, planned);
    // Only the choosing side loses its targets, so two calls, one for each side, leave both sides'
    // assignments standing. The attacker counts restart for everyone.
    if (q->side == side) q->assignedTarget = nullptr;
    q->attackerCount = 0;
    // Own records and presumed positions count as known at once; a real enemy must be spotted.
    if (q->side == side || Spotted(q) || q->real != 1)
      q->flags |= kTeamKnown;
    else
      q->flags &= ~kTeamKnown;
    FreeLinks(q);
  }
  // Buckets by the number of links, each filled in front (kept here in push order and walked from the
  // back); records without links are never chosen for.
  static std::array<std::vector<AiTeam*>, 10> bucket;
  for (auto& b : bucket) b.clear();
  for (AiTeam* r = ai_FirstSideTeam(side); r; r = r->nextSideAll) {
    // With kind 0 only real teams choose. Otherwise the side is treated as seen from outside:
    // presumed records and spotted real teams choose.
    if (kind == 0 ? r->real != 1 : (r->real == 1 && !Spotted(r))) continue;
    // Nine or more links share the last bucket. Teams with one link choose first, before those
    // with alternatives add load to their only target.
    const int n = std::min<int>(ai_CollectTargetLinks(r, realOnly, spottedOnly, kind), 9);
    bucket[size_t(n)].push_back(r);
  }
  for (int b = 1; b <= 9; ++b)
    for (auto it = bucket[size_t(b)].rbegin(); it != bucket[size_t(b)].rend(); ++it) ai_ChooseTarget(*it);
  FreeAllLinks();
  if (!asking) return nullptr;
  for (AiTeam* q = ai_FirstTeam(); q; q = q->nextGlobal)
    if (q != asking && q->id == asking->id) {
      asking->assignedTarget = q->assignedTarget;
      break;
    }
  return asking->assignedTarget;
}

AiTeam* ai_BestTarget(AiTeam* team, uint8_t realOnly, uint8_t spottedOnly) {
  if (!team) return nullptr;
  return ai_AssignTargets(team, team->side, 0, realOnly, spottedOnly, 0);
}

// Adds the full strength of each record's target, so a target with three attackers is counted
// three times. It reads the assignment as it stands and makes none.
int32_t ai_EngagedStrength(uint8_t side) {
  if (side > 1) return 0;
  int32_t sum = 0;
  for (AiTeam* r = ai_FirstSideTeam(side); r; r = r->nextSideAll) {
    const AiTeam* t = r->assignedTarget;
    if (!t) continue;
    int32_t w = ai_TeamFullStrength(t);
    // A weak attacker halves the amount and a weak target halves it again: a target of full
    // strength 15 counts 7, then 3.
    if (r->real == 1 && ai_TeamSecondStrength(r) < ai_TeamFullSecondStrength(r) / 2) w = ai_TeamFullStrength(t) / 2;
    if (t->real == 1 && ai_TeamStrength(t) < ai_TeamFullStrength(t) / 2) w /= 2;
    sum += w;
  }
  return sum;
}

// Counts each targeted record once, however many aim at it, using the shared kTeamMarked flag;
// marks set earlier by a caller are lost.
void ai_TargetedWeights(uint8_t side, int32_t& own, int32_t& enemy) {
  own = enemy = 0;
  ai_MarkAllTeams(false);
  for (AiTeam* q = ai_FirstTeam(); q; q = q->nextGlobal)
    if (q->assignedTarget) q->assignedTarget->flags |= kTeamMarked;
  for (AiTeam* q = ai_FirstTeam(); q; q = q->nextGlobal) {
    if (!(q->flags & kTeamMarked)) continue;
    const int32_t w = ai_TeamStrength(q) > ai_TeamFullStrength(q) / 2 ? 2 : 1;
    (q->side == side ? own : enemy) += w;
  }
  // Halved only after summing, so two weak records together weigh as much as one strong one. Three
  // strong and one weak give 7 / 2 = 3.
  own /= 2, enemy /= 2;
}

void ai_ForceBalance(uint8_t side, int32_t& enemyEngaged, int32_t& ownEngaged, int32_t& ownWeight,
                     int32_t& enemyWeight) {
  enemyEngaged = ownEngaged = ownWeight = enemyWeight = 0;
  if (side > 1) return;
  // The own side is assessed at its planned goals for this run. The second run puts every record
  // back at its present block but leaves these targets alone, so the weights below can read both
  // sides' assignments.
  ai_AssignTargets(nullptr, side, 0, 0, 0, 1);
  ownEngaged = ai_EngagedStrength(side);
  ai_AssignTargets(nullptr, uint8_t(side ^ 1), 1, 1, 0, 0);
  enemyEngaged = ai_EngagedStrength(uint8_t(side ^ 1));
  ai_TargetedWeights(side, ownWeight, enemyWeight);
}

// Tries c at location l and measures the balance there. It builds on targets, known flags and
// assessed locations left by an earlier assignment, reworks only the choices that the move
// touches, and puts targets and c's assessed place back at the end.
AiTeam* ai_ForceBalanceAt(AiTeam* c, const MapLocation& l, int32_t& enemyEngaged, int32_t& ownEngaged,
                          int32_t& ownWeight, int32_t& enemyWeight) {
  enemyEngaged = ownEngaged = ownWeight = enemyWeight = 0;
  if (!c || c->side > 1) return nullptr;
  const MapLocation savedAt(c->assessed);
  const int16_t savedFacing = c->assessedFacing;
  loc_CopyValue(c->assessed, l);
  c->assessedFacing = -2;
  for (AiTeam* q = ai_FirstTeam(); q; q = q->nextGlobal) q->savedTarget = q->assignedTarget, q->attackerCount = 0;
  for (AiTeam* r = ai_FirstTeam(); r; r = r->nextGlobal) {
    // Loads are recounted from the untouched choices only. The record c and those aiming at it
    // start without a target, since their choices depend on where c is.
    if (r != c && r->savedTarget != c) {
      if (r->savedTarget) r->savedTarget->attackerCount = int16_t(r->savedTarget->attackerCount + Load(r));
    } else {
      r->assignedTarget = nullptr;
    }
  }
  ai_CollectTargetLinks(c, 0, 0, 0);
  ai_ChooseTarget(c);
  // Read before the targets are restored below, which overwrites c->assignedTarget for a listed
  // record.
  AiTeam* result = c->assignedTarget;
  FreeLinks(c);
  const uint8_t enemy = uint8_t(c->side ^ 1);
  if (Vehicle(c->movementClass))
    for (AiTeam* e = ai_FirstSideTeam(enemy); e; e = e->nextSideAll) {
      const bool kindOk = Vehicle(e->movementClass) || e->movementClass == 3 || e->type == 4;
      // Only enemies that still hold another target reconsider here; those that aimed at c were
      // cleared above and choose further down.
      if (!kindOk || !e->assignedTarget || !Visible(e, c) || Threat(e, e->assessed, c, l) <= 6) continue;
      ai_CollectTargetLinks(e, 1, 0, 0);
      ai_ChooseTarget(e);
      FreeLinks(e);
    }
  // Enemies that had no target but could hurt c at l add to its load without being assigned to it.
  for (AiTeam* e = ai_FirstSideTeam(enemy); e; e = e->nextSideAll)
    if (!e->savedTarget && Visible(e, c) && Threat(e, e->assessed, c, l) > 6)
      c->attackerCount = int16_t(c->attackerCount + Load(e));
  // Former attackers of c choose last, when the loads on the other targets and on c itself are
  // known.
  for (AiTeam* e = ai_FirstSideTeam(enemy); e; e = e->nextSideAll)
    if (e->savedTarget == c && !e->assignedTarget) {
      ai_CollectTargetLinks(e, 1, 0, 0);
      ai_ChooseTarget(e);
      FreeLinks(e);
    }
  ownEngaged = ai_EngagedStrength(c->side);
  enemyEngaged = ai_EngagedStrength(enemy);
  ai_TargetedWeights(c->side, ownWeight, enemyWeight);
  // The attacker counts keep the trial's values; ai_AssignTargets and the next trial both zero
  // them before counting.
  for (AiTeam* q = ai_FirstTeam(); q; q = q->nextGlobal) q->assignedTarget = q->savedTarget, q->savedTarget = nullptr;
  loc_CopyValue(c->assessed, savedAt);
  c->assessedFacing = savedFacing;
  return result;
}

bool ai_FriendInLineOfFire(const AiTeam* c, const MapLocation& t) {
  if (!c || !c->location || SameBlock(c->assessed, t)) return false;
  // These types fire without direct sight, so a friend matters only when it is within one block of
  // the target, not when it stands on the way.
  if (c->type == 7 || c->type == 20)
    return AnyFriend(c, [&](const MapLocation& x) { return loc_BlockDistance(x, t) <= 1; });
  const int32_t f = map_BlockDistance7(*c->location, t) / 7;
  const int16_t B = loc_BearingTo(*c->location, t);
  return AnyFriend(c, [&](const MapLocation& x) {
    // A friend blocks the shot when it lies on the same bearing and no farther off than the
    // target, both distances cut to whole units by the division.
    return map_BlockDistance7(c->assessed, x) / 7 <= f && loc_BearingTo(c->assessed, x) == B;
  });
}

// Returns the first enemy in list order whose threat exceeds 7, not the greatest threat. Real
// enemies that have not been spotted are ignored.
AiTeam* ai_ThreatToTeam(const AiTeam* c) {
  if (!c || c->side > 1 || !c->location) return nullptr;
  for (AiTeam* q = ai_FirstSideTeam(uint8_t(c->side ^ 1)); q; q = q->nextSideAll) {
    if ((q->real == 1 && !Spotted(q)) || !q->location || !ai_SeeEachOther(q, c)) continue;
    if (Threat(q, *q->location, c, *c->location) > 7) return q;
  }
  return nullptr;
}

// Here side is the threatening side, not the one that wants to use the location.
AiTeam* ai_ThreatToLocation(uint8_t side, const MapLocation& l) {
  if (side > 1) return nullptr;
  for (AiTeam* p = ai_FirstSideTeam(side); p; p = p->nextSideAll) {
    if ((p->real == 1 && !Spotted(p)) || !p->location) continue;
    if (!ai_BlocksSee(l, 0, p->tall, *p->location)) continue;
    MapLocation a(*p->location), x(l), y(l);
    MapLocation b(*p->location);
    if (ai_ThreatValue(p, p->type, a, nullptr, 1, x) > 7 || ai_ThreatValue(p, p->type, b, nullptr, 12, y) > 7) return p;
  }
  return nullptr;
}

// The same two-type test as ai_ThreatToLocation, turned round: c is the shooter and the victory
// locations are the targets.
uint16_t ai_EngageableVictoryLocations(const AiTeam* c) {
  if (!c || !c->location) return 0;
  uint16_t n = 0;
  for (VictoryLocation* v = ai_NextVictoryLocation(nullptr); v; v = ai_NextVictoryLocation(v)) {
    if (!v->location || !ai_BlocksSee(*v->location, 0, c->tall, *c->location)) continue;
    MapLocation a(*c->location), x(*v->location), b(*c->location), y(*v->location);
    if (ai_ThreatValue(c, c->type, a, nullptr, 1, x) > 7 || ai_ThreatValue(c, c->type, b, nullptr, 12, y) > 7) ++n;
  }
  return n;
}

AiTeam* ai_RecordAtBlock(uint8_t side, const MapLocation& candidate) {
  if (side > 1) return nullptr;
  for (AiTeam* q = ai_FirstSideTeam(side); q; q = q->nextSideAll)
    if (!(q->real == 1 && !Spotted(q)) && q->location && SameBlock(*q->location, candidate)) return q;
  return nullptr;
}

// Looks at the current step of every real enemy, spotted or not. Orders that wait behind that step
// do not count.
bool ai_IsTargetOfEnemy(const AiTeam* c) {
  if (!c || c->side > 1 || !c->location) return false;
  for (AiTeam* e = ai_FirstSideRealTeam(uint8_t(c->side ^ 1)); e; e = e->nextSideReal) {
    const Goal* h = e->steps;
    if (!h) continue;
    if (h->type == kGoalAttackTeam && ai_TeamById(h->targetId) == c) return true;
    if (h->type == kGoalFireAt && h->location && loc_TileDistance(*h->location, *c->location) <= 1) return true;
  }
  return false;
}

bool ai_IsEngaged(const AiTeam* team) { return ai_IsTargetOfEnemy(team); }

// The aim point may be close to the team's place or to l, so a team can also test a place it has
// not reached. An l off the grid is ignored.
bool ai_FireAimedNear(const AiTeam* f, const AiTeam* c, const MapLocation& l) {
  if (!f || !c || !f->steps) return false;
  const Goal* h = f->steps;
  if ((h->type != kGoalAttackTeam && h->type != kGoalFireAt) || !h->location) return false;
  if (c->location && loc_TileDistance(*h->location, *c->location) <= 2) return true;
  return OnGrid(l) && loc_TileDistance(*h->location, l) <= 2;
}

bool ai_SideHasKnownRecord(uint8_t side) {
  if (side > 1) return false;
  for (AiTeam* q = ai_FirstSideTeam(side); q; q = q->nextSideAll)
    if (Spotted(q) || q->real != 1) return true;
  return false;
}

int32_t ai_SpottedTeamCount(uint8_t side) {
  int32_t n = 0;
  if (side < 2)
    for (AiTeam* q = ai_FirstSideRealTeam(side); q; q = q->nextSideReal) n += Spotted(q) ? 1 : 0;
  return n;
}

int32_t ai_RealTeamCount(uint8_t side) {
  int32_t n = 0;
  if (side < 2)
    for (AiTeam* q = ai_FirstSideRealTeam(side); q; q = q->nextSideReal) ++n;
  return n;
}

// The flag is set only for a presumed record in an enemy's view; for a real team it stays 0 even
// when the result is true.
bool ai_RecordInView(const AiTeam* c, uint8_t& flag) {
  flag = 0;
  if (!c || c->side > 1) return false;
  const uint8_t enemy = uint8_t(c->side ^ 1);
  if (c->real == 1) {
    uint8_t seen = 0;
    if (ai_TeamVisibility(c, seen) > 0) return true;
    // With visibility at 0, a real team still counts as in view if it is marked spotted and shares
    // sight with some real enemy.
    if (!Spotted(c)) return false;
    for (AiTeam* e = ai_FirstSideRealTeam(enemy); e; e = e->nextSideReal)
      if (ai_SeeEachOther(c, e)) return true;
    return false;
  }
  if (!c->location) return false;
  for (AiTeam* e = ai_FirstSideRealTeam(enemy); e; e = e->nextSideReal)
    if (e->location && ai_BlocksSee(*e->location, e->tall, c->tall, *c->location)) {
      flag = 1;
      return true;
    }
  return false;
}

namespace {
bool EnemyInReach(const AiTeam* c, bool armourThreats) {
  if (!c || c->side > 1 || !c->location) return false;
  for (AiTeam* e = ai_FirstSideRealTeam(uint8_t(c->side ^ 1)); e; e = e->nextSideReal) {
    const bool kind = armourThreats ? ai_IsArmourThreatType(e->type) : ai_IsTrackedType(e->type);
    if (!kind || !Spotted(e) || !e->location || !ai_SeeEachOther(c, e)) continue;
    // A much higher bar than the 7 used by the general threat tests, so only an enemy the team can
    // seriously hurt counts as in reach.
    if (Threat(c, *c->location, e, *e->location) > 25) return true;
  }
  return false;
}
}  // namespace

bool ai_TrackedEnemyInReach(const AiTeam* c) { return EnemyInReach(c, false); }
bool ai_ArmourThreatInReach(const AiTeam* c) { return EnemyInReach(c, true); }

bool ai_IsArmourThreatType(int32_t t) { return t == 4 || (t >= 11 && t <= 16) || t == 19; }

// A fire order always blocks redirection, even under AI control. A defend order is the one case
// where a team under kControlOrder may still be redirected.
bool ai_MayRedirectTeam(const AiTeam* c) {
  if (!c) return false;
  if (goal_IsOfType(c->orderGoal, kGoalFireOrder)) return false;
  if (goal_IsOfType(c->orderGoal, kGoalDefend) && c->control == kControlOrder) return true;
  return c->control == kControlAi;
}

bool ai_IsFlaggedTrackedTeam(const AiTeam* c) {
  if (!c || !ai_IsTrackedType(c->type) || !c->instance) return false;
  // The team type's byte 254: 1 for the kinds that may clear hazards and take the direct route.
  const TeamType* tt = g_units.Team(c->instance->side, c->instance->body.teamType);
  return tt && tt->hazardClearing == 1;
}

bool ai_TeamHasWeaponReady(const AiTeam* c) {
  // Fixed records are turned down before their instance is asked.
  if (!c || !c->instance || (c->flags & kTeamFixed)) return false;
  return team_HasWeaponInRange(*c->instance, -1) != 0;
}

int32_t ai_ThreatValueAgainst(const AiTeam* attacker, const AiTeam* target) {
  if (!attacker || !target || !attacker->location || !target->location) return 0;
  return Threat(attacker, *attacker->location, target, *target->location);
}
