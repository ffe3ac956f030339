// Team fire and assault orders: what a team's activity becomes for Observe, Smoke at, Attack and
// Assault, the vehicle's guns laid on the target, and the warnings of a freshly given Attack order.
#include "gen/ids.h"
#include "sim/team_fire.h"

#include "data/db.h"
#include "data/game.h"
#include "map/map.h"
#include "shell/res.h"
#include "sim/com_contest.h"
#include "sim/sim_hook.h"
#include "sim/team_order.h"
#include "sim/team_query.h"
#include "sim/team_state.h"
#include "sim/team_think.h"
#include "sim/veh.h"

namespace {

// The same bit as kStressReevaluate in sim/team_eval.h. While it is set, team_FireOrder posts no
// warning about an Attack order.
constexpr uint32_t kReevaluateBit = 1u << 23;
// Team results reported here.
constexpr int32_t kReasonNoAmmunition = 9;
constexpr int32_t kReasonNoSmokeInRange = 10;

struct AttackMessage {
  int32_t text, colourClass, cue;
};
// Looked up by text number in PostAttackMessage, so the row order carries no priority; the order
// of the tests in team_AttackOrderProblem decides which problem is told.
constexpr AttackMessage kAttackMessages[] = {
    {kTextNoAmmunition, 4, 24},    {kTextNoEffectiveWeapon, 4, 25}, {kTextNoEffectOnTarget, 4, 27},
    {kTextFriendsAtTarget, 4, 28}, {kTextLowAmmunition, 4, 23},     {kTextPinned, 2, 44},
};

constexpr uint8_t kCentre = 5;
// Kind words of tiles with no way out toward a neighbour.
constexpr int16_t kAllInterior = 256;
constexpr int16_t kClosedBuilding = 512;
constexpr int32_t kOpenGround = 150;  // infantry concealment below this: run
constexpr int32_t kGoodCover = 200;   // infantry cover above this always beats the current tile
constexpr int16_t kCloseAssault = 5;  // half-elements
constexpr int16_t kThreatRange = 12;
constexpr int32_t kLowAmmunition = 128;

// Falls back to one shared static record, blanked on each such call, for a team without extra
// state. Writes to it are lost, and a reference to it must not be kept across another call.
TeamStateExtra& Extra(TeamInstance& team) {
  static TeamStateExtra spare;
  if (TeamStateExtra* extra = team_Extra(team)) return *extra;
  spare = TeamStateExtra{};
  return spare;
}

// Checks the index against both the header's count and the loaded array, so -1 from NeighbourTile
// can be passed straight in and comes back as null.
const MapTile* TileAt(int16_t tile) {
  if (tile < 0 || tile >= g_mapHeader.tileCount || size_t(tile) >= g_mapTiles.size()) return nullptr;
  return &g_mapTiles[size_t(tile)];
}

// The tile one whole tile away in the facing; -1 when that leaves the map.
int16_t NeighbourTile(int16_t tile, int8_t facing) {
  int16_t t = tile;
  uint8_t e = kCentre;
  if (map_StepPosition(facing, t, e, 0) != 1) return -1;
  return TileAt(t) ? t : int16_t(-1);
}

// The side that map_FacingBetween hands back is not needed here and is dropped.
int8_t FacingTo(int16_t t1, uint8_t e1, int16_t t2, uint8_t e2) {
  FacingSide side = 0;
  return int8_t(map_FacingBetween(t1, int8_t(e1), t2, int8_t(e2), side));
}

void PostAttackMessage(TeamInstance& team, int32_t text) {
  for (const AttackMessage& m : kAttackMessages)
    if (m.text == text) sim_TeamMessage(&team, res_GetString(m.text), m.colourClass, m.cue);
}

// The vehicle's guns follow the activity's target point: the turret always, the hull as well when
// the vehicle has one mount group only.
void LayGuns(TeamInstance& team) {
  if (!team_IsVehicleOrGunTeam(team)) return;
  VehicleInstance* v = team_VehicleOf(team);
  if (!v) return;
  // The aim point is read from currentOrder, so team_FireAt calls this after team_SetActivity.
  const TeamOrder& a = team.currentOrder;
  const int16_t d = map_DirectionBetween(v->tile, int8_t(v->element), int8_t(v->sub[0]), int8_t(v->sub[1]), a.tile,
                                         int8_t(a.element), kCentre, kCentre);
  const VehicleType* type = veh_TypeOf(*v);
  v->mounts[1].gunTarget = d;
  v->mounts[0].gunTarget = type && type->mounts == 1 ? d : int16_t(-1);
}

// The neighbouring tile toward facing f (or beside it) that gives the best infantry cover and
// opens toward f; -1 when none beats the team's own tile.
int16_t BetterFiringTile(const TeamInstance& team, int8_t f) {
  const MapTile* own = TileAt(team.tile);
  // A team on a tile without exits, or with a facing outside 0 to 7, gets no alternative tile; the
  // range check also keeps the shift by f below valid.
  if (!own || own->building_exits == 0 || f < 0 || f > 7) return -1;
  int32_t best = own->cover[0];
  int16_t found = -1;
  FacingSide side = -1;
  const int8_t left = map_TurnFacing(f, side, 0);
  side = -1;
  const int8_t right = map_TurnFacing(f, side, 1);
  for (int8_t i = 0; i < 8; ++i) {
    if (i != f && i != left && i != right) continue;
    const int16_t t = NeighbourTile(team.tile, i);
    const MapTile* tile = TileAt(t);
    if (!tile) continue;
    const int16_t kind = tile->building_exits;
    // Bit f of building_exits stands for a way out toward f: with f = 2 the tile needs bit value
    // 4. The test uses the firing facing f, not the direction i in which the neighbour lies.
    if (kind == 0 || kind == kAllInterior || kind == kClosedBuilding || !(kind & (1 << f))) continue;
    // Ties go to the neighbour, and among neighbours to the later one. Cover above 200 wins even
    // against something better: with 220 on the own tile, a neighbour of 205 is taken and best
    // drops to 205.
    if (tile->cover[0] >= best || tile->cover[0] > kGoodCover) {
      best = tile->cover[0];
      found = t;
    }
  }
  return found;
}

}  // namespace

// A set bit in side_mask marks a soldier of side 1, a clear one side 0. With soldiers 0110 and
// side_mask 0100, each side has one man here. The occupancy masks must be applied last, because
// the inverted side mask also has bits set for empty places.
bool team_OwnSoldiersOnTile(uint8_t side, int16_t tile) {
  const MapTile* t = TileAt(tile);
  if (!t || side > 1) return false;
  const uint16_t soldiers = uint16_t(t->occupied_mask | t->occupied2_mask);
  const uint16_t own = side == 1 ? t->side_mask : uint16_t(~t->side_mask);
  return (soldiers & own) != 0;
}

// The first failing test wins, so the order ranks the problems from being unable to fire down to
// merely firing badly. The result is a text number that PostAttackMessage can look up.
int32_t team_AttackOrderProblem(const TeamInstance& team, const TeamInstance* target, int16_t tile, int16_t range) {
  if (!team_HasAmmunition(team)) return kTextNoAmmunition;
  if (!target || !team_IsVehicleTeam(*target)) {
    if (team_FirepowerAt(team, range, kTargetUnarmoured) == 0) return kTextNoEffectiveWeapon;
  } else if (team_FirepowerAt(team, range, team_TargetArmourKind(team, target)) == 0 &&
             team_ThreatRating(team, nullptr, *target, kThreatRange, 1, -1, 0, nullptr, -1) != 0) {
    return kTextNoEffectiveWeapon;
  }
  if (target && team_FireValueAgainst(team, team.tile, target, target->tile) == 0) return kTextNoEffectOnTarget;
  if (team_OwnSoldiersOnTile(team.side, tile)) return kTextFriendsAtTarget;
  const TeamStateExtra* extra = team_Extra(team);
  // A team without extra state skips the low ammunition test.
  if (extra && extra->ammunitionLevel < kLowAmmunition) return kTextLowAmmunition;
  int32_t pinned = 0;
  uint8_t cursor = 0;
  while (const SoldierInstance* s = team_NextActiveMember(team, cursor))
    if (s->condition >= kCondPinned) ++pinned;
  // Integer division: of 5 men 3 must be pinned or worse, of 4 also 3, and a single man counts as
  // soon as he is pinned.
  if (pinned > team.membersPresent / 2) return kTextPinned;
  return 0;
}

uint8_t team_FireAt(GameRecord*, TeamInstance& team, const TeamInstance* target, int16_t tile, uint8_t element,
                    int32_t fireKind) {
  int16_t sightTile = -1, reachTile = -1;
  uint8_t sightElement = 255, reachElement = 255;
  int32_t lineValue = 0;
  const uint8_t sight = team_LineOfSight(team, target, nullptr, 1, 1, tile, element, sightTile, sightElement, reachTile,
                                         reachElement, nullptr, lineValue) == 1
                            ? 1
                            : 0;
  const int8_t f = FacingTo(team.tile, team.element, tile, kCentre);

  if (target) {
    if (target->side != team.side)
      if (TeamAwarenessEnemy* r = sim_AwarenessOf(team.side, team.index, target->index)) r->inSight = sight;
    // A target already out of action ends the attack: the team defends its current destination.
    // The awareness record above is updated first, so it still gets this sight result.
    if (team_IsOutOfAction(*target))
      return team_SetActivity(team, kOrderDefendAt, nullptr, team.destTile, team.destElement);
    // The position is taken before the target may be dropped below, so fire on an enemy no longer
    // seen goes to the tile and element where he stands.
    tile = target->tile;
    element = target->element;
    if (target->visibility == 0 && !team_SeeEnemyThisTick()) target = nullptr;
  }

  const int32_t code = fireKind == kTeamFireSmoke  ? kOrderSmokeAt
                       : fireKind == kTeamFireNone ? kOrderObserve
                                                   : kOrderAttack;
  const int32_t given = team.newOrder.code;
  // Without sight, fire is refused just where the given order is Attack and no mortar HE weapon is
  // found, or Smoke at and no mortar smoke weapon is found. Under another given order the activity
  // is set even without a line.
  if (sight == 1 || ((given != kOrderAttack || team_WeaponForFireKind(team, kFireMortarHe, nullptr, 0)) &&
                     (given != kOrderSmokeAt || team_WeaponForFireKind(team, kFireMortarSmoke, nullptr, 0)))) {
    const uint8_t result = team_SetActivity(team, code, target, tile, element);
    LayGuns(team);
    return result;
  }

  if (!team_IsVehicleOrGunTeam(team)) {
    const int16_t better = BetterFiringTile(team, f);
    if (better >= 0) {
      const uint8_t result = team_SetActivity(team, code, target, tile, element);
      // The destination is written after the activity, so the team heads for the better tile while
      // its activity keeps the target.
      team.destTile = better;
      team.destElement = kCentre;
      Extra(team).activityPrecise = 0;
      return result;
    }
  }
  // Neither sight, indirect weapon nor better tile: the team defends its destination and the fire
  // goal is closed.
  const uint8_t result = team_SetActivity(team, kOrderDefendAt, nullptr, team.destTile, team.destElement);
  team_EndFireGoal(team);
  return result;
}

uint8_t team_FireOrder(TeamInstance* teamPtr, int32_t fireKind) {
  if (!teamPtr) return 0;
  TeamInstance& team = *teamPtr;
  const TeamOrder& w = team.executingOrder;
  const TeamInstance* target = nullptr;
  int16_t tile = w.tile;
  uint8_t element = w.element;
  // Smoke is laid on a place, so a target team in the order is ignored and the order's own tile
  // and element are used.
  if (w.targetTeam >= 0 && fireKind != kTeamFireSmoke) target = sim_TeamAt(w.targetSide, w.targetTeam);
  if (target) {
    tile = target->tile;
    element = target->element;
  } else if (fireKind == kTeamFireSmoke && !team_HasWeaponInRange(team, tile)) {
    // Smoke out of range is reported and leaves the current activity as it was.
    sim_ReportTeamResult(&team, kReasonNoSmokeInRange);
    return 0;
  }

  // A team that fires stops where it stands: its destination becomes its present position, which
  // is also what the Defend at fallbacks in team_FireAt use.
  if (team.tile != team.destTile) {
    team.destTile = team.tile;
    team.destElement = team.element;
    if (team.newOrder.code == kOrderAttack) {
      uint8_t cursor = 0;
      while (SoldierInstance* s = team_NextActiveMember(team, cursor)) {
        // Compared before coverTile is overwritten: a man away from his cover tile gets his best
        // distance reset to 999, then his present place becomes his cover.
        if (s->tile != s->coverTile) s->coverBestDistance = 999;
        s->coverTile = s->tile;
        s->coverElement = s->element;
      }
    }
  }

  const uint8_t result = team_FireAt(game_Current(), team, target, tile, element, fireKind);
  const TeamOrder& a = team.currentOrder;
  const int16_t range =
      target ? map_PositionDistance(team.tile, int8_t(team.element), target->tile, int8_t(target->element), 1)
             : map_PositionDistance(team.tile, int8_t(team.element), a.tile, int8_t(a.element), 1);

  // Warnings are for an order just issued, not for a reaction of the team's own, and need the
  // activity to have really become Attack; a fallback to Defend at stays silent.
  const TeamStateExtra& extra = Extra(team);
  if (extra.orderIssued == 1 && extra.ownReaction == 0 && !(team.stressBits & kReevaluateBit) &&
      team.fireReaction != 1 && a.code == kOrderAttack) {
    const int32_t text = team_AttackOrderProblem(team, target, a.tile, range);
    if (text != 0) PostAttackMessage(team, text);
    if (text == kTextNoAmmunition) sim_ReportTeamResult(&team, kReasonNoAmmunition);
  }
  return result;
}

uint8_t team_Assault(TeamInstance* teamPtr, const TeamInstance* target, int16_t tile) {
  if (!teamPtr) return 0;
  TeamInstance& team = *teamPtr;
  uint8_t element = kCentre;
  if (target) {
    tile = target->tile;
    element = target->element;
    // A target out of action still supplies the place to go to, but can no longer turn the assault
    // into an Attack.
    if (team_IsOutOfAction(*target)) target = nullptr;
  }
  const int8_t f = FacingTo(team.tile, team.element, tile, element);
  const int16_t d = map_PositionDistance(team.tile, int8_t(team.element), tile, int8_t(element), 0);
  // Five half-elements or less with a live target means Attack; without a target the team keeps
  // moving, however near the tile is.
  if (d <= kCloseAssault && target) return team_SetActivity(team, kOrderAttack, target, tile, element);
  // The ground just ahead decides the gait; off the map (or at the target) the team's own tile does.
  int16_t ahead = NeighbourTile(team.tile, f);
  if (ahead < 0) ahead = team.tile;
  const MapTile* ground = TileAt(ahead);
  // Concealment 149 ahead gives Run to, 150 gives Move to, and so does a tile that cannot be
  // looked up.
  const int32_t code = ground && ground->conceal[0] < kOpenGround ? kOrderRunTo : kOrderMoveTo;
  return team_SetActivity(team, code, target, tile, element);
}
