// A soldier's movement one element at a time: the ticks a step costs and the step itself with what
// it implies (occupancy, cover progress, keeping the team together, leaving the map, captures and
// hazards).
#include <algorithm>

#include "data/db.h"
#include "map/map.h"
#include "shell/rnd.h"
#include "sim/sim_hook.h"
#include "sim/sol_captive.h"
#include "sim/sol_choice.h"
#include "sim/sol_exposure.h"
#include "sim/sol_step.h"
#include "sim/sol_think.h"
#include "sim/team_eval.h"
#include "sim/team_member.h"
#include "sim/team_order.h"
#include "sim/team_position.h"
#include "sim/team_query.h"
#include "sim/team_state.h"
#include "sim/team_status.h"
#include "sim/veh_move.h"

namespace {
// Prices and carries out a soldier's step from one element to the next. sol_StepTime returns the
// ticks, with 0 for a step that cannot be taken, and sol_TakeStep later performs the step stored
// in the body slot. Both apply the same occupancy rule, since the element may have filled up in
// between. After a step, the exposure table and team position are refreshed before the team is
// split, merged or taken off the map, as those decisions rest on the new position.
constexpr int32_t kStrayDistance = 30;
constexpr int32_t kMergeDistance = 24;

TeamInstance* TeamOf(const SoldierInstance& s) {
  if (s.side > 1 || s.team < 0 || size_t(s.team) >= g_units.teams[s.side].size()) return nullptr;
  return &g_units.teams[s.side][size_t(s.team)];
}

bool OnMap(int16_t tile, uint8_t element) {
  return tile >= 0 && tile < g_mapHeader.tileCount && size_t(tile) < g_mapTiles.size() && element < 16;
}

const ElementType* TypeAt(int16_t tile, uint8_t element) {
  return OnMap(tile, element) ? map_ElementTypeOf(g_mapTiles[size_t(tile)].element_types[element]) : nullptr;
}

// The 8-bit sum of the element's ground height and its type's storeys.
uint8_t StepHeight(int16_t tile, uint8_t element) {
  const ElementType* type = TypeAt(tile, element);
  // The tile is read without a bounds check, so callers must have passed OnMap first. Height 20
  // with level 2 gives 44.
  return uint8_t(g_mapTiles[size_t(tile)].heights[element] + (type ? type->level * 12 : 0));
}

bool IsCoverTarget(const SoldierInstance& s, int16_t tile, uint8_t element) {
  return s.coverTile == tile && s.coverElement == element;
}

bool CarriesMgOrMortar(const SoldierInstance& s) {
  const uint8_t slot = s.fire.slot < kSoldierWeaponSlots ? s.fire.slot : 0;
  const WeaponInstance* w = s.weapons[slot] >= 0 && size_t(s.weapons[slot]) < g_units.weapons.size()
                                ? &g_units.weapons[size_t(s.weapons[slot])]
                                : nullptr;
  const WeaponType* type = w ? g_units.Weapon(w->weaponType) : nullptr;
  return type && (type->weaponClass == 7 || type->weaponClass == 8);
}
}  // namespace

int32_t sol_StepTime(SoldierInstance& x, int32_t gait, int16_t tile, uint8_t element, uint8_t& stanceHint,
                     int32_t& values) {
  stanceHint = 255;
  values = OnMap(tile, element) ? tile * 16 + element : -1;  // the target, echoed
  if (!OnMap(tile, element) || !OnMap(x.tile, x.element)) return 0;
  FacingSide side = -1;
  const int8_t f = int8_t(map_FacingBetween(x.tile, int8_t(x.element), tile, int8_t(element), side));
  // A tile with this flag can be entered only from another tile that has it.
  if ((g_mapTiles[size_t(tile)].tile_flags & 0x10) && !(g_mapTiles[size_t(x.tile)].tile_flags & 0x10)) return 0;
  const int32_t o = map_ElementOccupancy(tile, int8_t(element), x.tile, int8_t(x.element), 0);
  // Occupancy 2 blocks any step, while 1 and 3 block only the step onto his own chosen cover
  // position.
  if (o == 2 || ((o == 1 || o == 3) && IsCoverTarget(x, tile, element))) return 0;

  const ElementType* type = TypeAt(tile, element);
  if (!type) return 0;
  const int stance = std::clamp<int>(x.stance, 0, 2);
  int32_t v = type->stance_move[stance];
  // The element does not admit his stance. The result is still 0, but the hint names one that
  // would work, trying crouched first, then prone, then standing.
  if (v == 0) {
    if (type->stance_move[1])
      stanceHint = 1;
    else if (type->stance_move[0])
      stanceHint = 0;
    else if (type->stance_move[2])
      stanceHint = 2;
    return 0;
  }
  if (f == 1 || f == 3 || f == 5 || f == 7) {
    // A diagonal step is longer: 10 becomes 14.
    v = int32_t(double(v) * 1.412);
    if (v == 0) return 0;
  }
  if (o == 3) v *= 3;
  if (stance == 0 && (type->flags2 & kElem2Hazard)) v *= 4;
  if (!(type->flags & kElemBuilding)) {
    // Climbing costs half the base per unit of height and descending an eighth. From a base of 10,
    // four units up add 20 and four down add 5.
    const uint8_t ht = StepHeight(tile, element), hc = StepHeight(x.tile, x.element);
    if (hc < ht)
      v += (v * (ht - hc)) >> 1;
    else if (hc > ht)
      v += (v * (hc - ht)) >> 3;
  }
  // With physical 256 and v at 10, the sum is 4 + 10 + 5, plus 0 or 1, so 19 or 20. A man who is
  // not healthy then pays half as much again.
  int32_t c = rnd_Next() % 2 + ((512 - x.body.physical) >> 6) + v + 5;
  if (x.health != kHealthy) c = c * 3 / 2;
  // Half the cost plus half of what the discipline adjustment changed: 20 adjusted to 24 gives 10
  // + 2 = 12.
  int32_t r = c / 2 + (sol_DisciplineAdjust(x, c) - c) / 2;
  const TeamInstance* t = TeamOf(x);
  if (gait == kActionRun) {
    // Running under fire or in a rout takes a quarter of the time instead of a third, but at least
    // 3 ticks.
    r = (t && t->underFire) || x.moraleState == kMoraleRouted ? r / 4 : r / 3;
    return std::max(r, 3);
  }
  if ((gait == kActionSneak || gait == kActionMove) && r < 10 && t && t->membersPresent > 1) {
    FacingSide a = -1, b = -1;
    const Facing toDestination = map_FacingBetween(t->tile, int8_t(t->element), t->destTile, int8_t(t->destElement), a);
    const Facing toTeam = map_FacingBetween(x.tile, int8_t(x.element), t->tile, int8_t(t->element), b);
    // A man whose team does not lie in the direction of its destination is slowed to 10 ticks,
    // which lets the others close up.
    if (toDestination != toTeam) return 10;
  }
  return r;
}

void sol_TakeStep(GameRecord& record, SoldierInstance& x) {
  TeamInstance* t = TeamOf(x);
  const ActionSlot& step = x.slots[kBodySlot];
  const int16_t tile = step.targetTile;
  const uint8_t element = step.targetElement;
  const int32_t o =
      OnMap(tile, element) ? map_ElementOccupancy(tile, int8_t(element), x.tile, int8_t(x.element), 0) : 2;
  const bool stays = o == 2 || ((o == 1 || o == 3) && IsCoverTarget(x, tile, element));
  if (!stays && t) {
    // The occupancy is moved while x still holds the old position, which the call needs.
    map_MoveOccupant(tile, int8_t(element), x.tile, int8_t(x.element), 0, 1, x.side);
    x.facing = step.targetFacing;
    x.tile = tile;
    x.element = element;
    x.stepTile = -1;
    x.stepElement = 255;
    x.stepMark = 255;
    sol_UpdateExposure(x);
    team_UpdatePosition(*t);
    if (t->tile >= 0 && t->tile < g_mapHeader.tileCount && !g_mapTiles[size_t(t->tile)].hazardous) t->hazardMessage = 0;

    const int16_t d = map_PositionDistance(x.tile, int8_t(x.element), x.coverTile, int8_t(x.coverElement), 0);
    // Progress means beating the best distance so far, not just the last one. In leg mode 5 no
    // step counts as progress.
    if (d >= x.coverBestDistance || x.legMode == 5) {
      ++x.coverNoProgress;
    } else {
      // 999 marks that no distance has been recorded yet, so the starting distance is taken on the
      // first step that counts.
      if (x.coverBestDistance == 999 && CarriesMgOrMortar(x)) x.coverStartDistance = d;
      x.coverNoProgress = 0;
      x.coverBestDistance = d;
    }

    const int16_t fromTeam = map_PositionDistance(x.tile, int8_t(x.element), t->tile, int8_t(t->element), 1);
    // Straying comes first: a man more than 30 from his team is split off, and the merge with a
    // partner team is considered only otherwise.
    if (fromTeam > kStrayDistance && t->membersPresent > 1) {
      team_SplitOff(*t, x);
    } else if (t->status == kTeamActive1 && t->mergePartner >= 0 && !(t->stressBits & 0x80000000u) &&
               size_t(t->mergePartner) < g_units.teams[t->side].size()) {
      TeamInstance& m = g_units.teams[t->side][size_t(t->mergePartner)];
      const bool active = m.status <= kTeamActive1 && m.body.teamType >= 0;
      if (active && map_PositionDistance(x.tile, int8_t(x.element), m.tile, int8_t(m.element), 0) <= kMergeDistance) {
        team_SetAiSplitState(m, 0);
        team_TakeMemberFrom(m, *t);
      }
    }

    t = TeamOf(x);  // the soldier may have a new team now
    if (t) {
      const bool home = sol_InHomeZone(x, x.tile) != 0;
      const bool routOff = team_CanRoutOffMapAt(*t, t->destTile) != 0;
      // Leaving needs the home zone in either case. Without a team that may rout off there, only a
      // soldier below normal morale qualifies.
      if ((routOff && home) || (!routOff && home && x.moraleState < kMoraleNormal)) {
        const int32_t c = t->currentOrder.code;
        const bool moving = c == kOrderSneakTo || c == kOrderMoveTo || c == kOrderRunTo;
        if (moving && team_AtRouteEnd(*t))
          sol_LeaveBattle(x);
        else if (x.moraleState < kMoraleNormal || x.state == kSoldierCaptive || t->teamClass == 3)
          sol_LeaveBattle(x);
      }
    }
  }
  // These checks also run when the step was refused, so a man who stays put can still meet
  // hazards.
  if (t) {
    team_CheckLocationCapture(record, *t);
    veh_TerrainHazards(*t, x.stance == 0, x.facing, x.tile, x.element);
  }
}
