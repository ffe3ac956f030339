// Team combat queries over the team's active members, its vehicle and the weapon pool.
#include "sim/team_query.h"

#include <algorithm>

#include "base/net_role.h"
#include "data/db.h"
#include "map/los.h"
#include "map/map.h"
#include "base/com.h"
#include "sim/com_contest.h"
#include "sim/readout.h"
#include "sim/sim_hook.h"
#include "sim/sol.h"
#include "sim/sol_fire.h"
#include "sim/sol_plan.h"
#include "sim/team_state.h"
#include "sim/veh.h"
#include "sim/wpn.h"

namespace {

// Exclusive upper bound for a soldier's weapon index in team_BestWeaponFor: 0 to 4999 pass, and a
// negative index is an empty slot there.
inline constexpr int16_t kWeaponPoolCapacity = 5000;

// Each stance step adds two height units to the element's top, so a top of 6 with stance 2 gives
// 10. Threat and view tests compare this value with other heights.
uint8_t EyeHeight(int16_t tile, uint8_t element, uint8_t stance) {
  return uint8_t(map_ElementTop(tile, int8_t(element)) + 2 * stance);
}

// A team without extra state counts as stance 0, the lowest eye height.
uint8_t TeamStance(const TeamInstance& team) {
  const TeamStateExtra* extra = team_Extra(team);
  return extra ? extra->stance : 0;
}

// Line-of-sight height class of a vehicle type: every vehicle and gun stands tall.
int32_t VehicleHeightClass(const VehicleInstance* vehicle) {
  // A null vehicle, or one whose type is not found, gives 0, so callers can pass the result of
  // team_VehicleOf unchecked.
  return vehicle && g_units.Vehicle(vehicle->body.vehicleType) ? 1 : 0;
}

// The rack count of a vehicle weapon for a kind; 0 when the entry does not name a mount and gun.
int16_t RackCount(const WeaponInstance& weapon, uint8_t side, int32_t kind) {
  // Vehicle 255 marks a weapon that is not mounted on one. All these range checks must come before
  // the nested lookup below, which indexes with every one of the values.
  if (weapon.vehicle == 255 || weapon.mount > 1 || weapon.gun > 2 || kind < 0 || kind >= kAmmoKinds) return 0;
  if (side > 1 || weapon.vehicle >= g_units.vehicles[side].size()) return 0;
  return g_units.vehicles[side][weapon.vehicle].mounts[weapon.mount].stock[weapon.gun][kind];
}

// Top armour (aspect 5) of the topmost mount group for the armour column.
int32_t TopArmour(const VehicleType& type, int32_t column) {
  // With two or more mount groups the second is the topmost; a type with a single group falls back
  // to group 0.
  const int m = type.mounts >= 2 ? 1 : 0;
  return type.mount[m].armour[5][column];
}

// The round in the weapon counts apart from the stock, so a weapon can still fire its last round
// when the stock is empty. The loaded flag has to be set as well as the kind matching.
bool LoadedWith(const WeaponInstance& weapon, int32_t kind) {
  return (weapon.flags & kWpnLoaded) && weapon.ammoLoaded == kind;
}

// The element type's two see-over values (0 for infantry, 1 for vehicles): its concealment in the
// two lowest height bands.
int32_t SeeOver(const ElementType& type, int which) { return type.conceal_value[which]; }

// Adds up the active members' firepower, whereas team_ThreatRating takes the best single weapon.
// The cursor must start at 0, as team_NextActiveMember uses it to walk the team and ends with
// null.
int32_t SumFirepower(const TeamInstance& team, int16_t range, int32_t kind) {
  int32_t sum = 0;
  uint8_t cursor = 0;
  while (const SoldierInstance* s = team_NextActiveMember(team, cursor)) sum += sol_FirepowerAt(*s, range, kind);
  return sum;
}

}  // namespace

// Returns the soldier's strongest direct value against the target and puts the strongest plunging
// value in the reference argument. These are maxima over weapons and ammunition kinds, not sums. A
// filter of -1 accepts every slot or kind. Destroyed weapons and those without a range table are
// passed over.
int32_t team_MemberThreat(const SoldierInstance& soldier, int16_t range, const TeamInstance& target, int32_t targetKind,
                          int32_t& plunging, int8_t slotFilter, int8_t ammoFilter) {
  const uint8_t h = EyeHeight(soldier.tile, soldier.element, soldier.stance);
  int16_t difference = 0;
  map_ElevationModifier(h, target.tile, int8_t(TeamStance(target)), int8_t(target.element), range, difference);
  // From a height difference of 5 on, every shot counts as plunging and the direct result stays 0.
  // At 4, only ammunition with target code 1 does.
  const bool plungingShot = difference >= 5;
  int32_t direct = 0;
  plunging = 0;
  for (int slot = 0; slot < kSoldierWeaponSlots; ++slot) {
    if (slotFilter != -1 && slotFilter != slot) continue;
    const WeaponInstance* weapon = sol_Weapon(soldier.weapons[slot]);
    if (!weapon || weapon->weaponType < 0 || (weapon->flags & kWpnDestroyed)) continue;
    WeaponRangeTable table;
    if (!wpn_RangeTableOf(weapon->weaponType, table)) continue;
    for (int kind = 0; kind < kAmmoKinds; ++kind) {
      // Smoke is skipped even when ammoFilter names it, so such a call gives 0 for both values.
      if (kind == kAmmoSM || (ammoFilter != -1 && ammoFilter != kind)) continue;
      bool available;
      // A mounted weapon draws on the vehicle's racks, not on the soldier's stock. For carried
      // weapons, slot 4 counts as available without any stock or loaded round.
      if (weapon->vehicle != 255)
        available = RackCount(*weapon, soldier.side, kind) > 0 || LoadedWith(*weapon, kind);
      else
        available = soldier.stock[slot][kind] > 0 || LoadedWith(*weapon, kind) || slot == 4;
      if (!available) continue;
      const int32_t v = wpn_StrengthValue(table, kind, targetKind, range);
      if (table.targetCode[kind] == 1 || plungingShot)
        plunging = std::max(plunging, v);
      else
        direct = std::max(direct, v);
    }
  }
  return direct;
}

// Picks the armour column used to rate fire. No target means a point target, and a target that is
// neither vehicle nor gun is unarmoured. A vehicle or gun becomes armoured through its own top
// armour, through the firing vehicle's strength, or because the firing team is of class 5.
// kTargetPoint comes back only for a null target, which team_FireValueAgainst relies on before
// dereferencing it.
int32_t team_TargetArmourKind(const TeamInstance& team, const TeamInstance* target) {
  if (!target) return kTargetPoint;
  if (!team_IsVehicleOrGunTeam(*target)) return kTargetUnarmoured;
  const VehicleInstance* v = team_VehicleOf(*target);
  const VehicleType* type = v ? g_units.Vehicle(v->body.vehicleType) : nullptr;
  if (type && type->kind == 1 && TopArmour(*type, 1) != 0) return kTargetArmoured;
  if (v && team_IsVehicleOrGunTeam(team)) {
    if (const VehicleInstance* own = team_VehicleOf(team)) {
      const int16_t d = map_PositionDistance(team.tile, int8_t(team.element), target->tile, int8_t(target->element), 1);
      // The firing vehicle's best value at this distance must exceed the target's armour; an equal
      // value falls through to the class test.
      if (veh_BestBandValue(*own, d) > veh_ArmourToward(*v, 255, 1)) return kTargetArmoured;
    }
  }
  return team.teamClass == 5 ? kTargetArmoured : kTargetUnarmoured;
}

// Rates the best shot of one soldier, or of the whole active team when soldier is null. With
// armourTest 0 the raw strength is returned; otherwise it is reduced by armour. The optional
// combined output scores strength against armour as a ratio, and is filled in either case.
int32_t team_ThreatRating(const TeamInstance& team, const SoldierInstance* soldier, const TeamInstance& target,
                          int16_t range, uint8_t armourTest, int8_t slotFilter, uint8_t facingFlag, int32_t* combined,
                          int8_t ammoFilter) {
  const int32_t k = team_TargetArmourKind(team, &target);
  int32_t armour = 0, top = 0;
  // Armour is looked up only for an armoured target with armourTest 1. Otherwise both values stay
  // 0 and the subtractions below take nothing off.
  if (k == kTargetArmoured && armourTest == 1) {
    if (const VehicleInstance* v = team_VehicleOf(target)) {
      if (facingFlag) {
        FacingSide side = 0;
        // The facing runs from the target to the firing team, because the armour that matters is
        // on the side turned towards the shooter.
        const Facing f = map_FacingBetween(target.tile, int8_t(target.element), team.tile, int8_t(team.element), side);
        armour = veh_ArmourToward(*v, uint8_t(f), 1);
      } else {
        armour = veh_ArmourToward(*v, 255, 1);
      }
      top = veh_ArmourToward(*v, 8, 1);
    }
  }
  int32_t direct = 0, plunging = 0;
  if (soldier) {
    direct = team_MemberThreat(*soldier, range, target, k, plunging, slotFilter, ammoFilter);
  } else {
    uint8_t cursor = 0;
    while (const SoldierInstance* s = team_NextActiveMember(team, cursor)) {
      int32_t p = 0;
      direct = std::max(direct, team_MemberThreat(*s, range, target, k, p, slotFilter, ammoFilter));
      plunging = std::max(plunging, p);
    }
  }
  // Direct fire is paired with the facing armour and plunging fire with the top armour; the better
  // pairing wins. It uses the strengths before the 9/7 scaling below.
  if (combined) *combined = std::max(sim_RatioScore(direct, armour), sim_RatioScore(plunging, top));
  int32_t r1 = direct, r2 = plunging;
  if (armourTest) {
    // Strength 70 against armour 80 gives 90 - 80 = 10. Strength 56 gives 72 - 80 = -8, which
    // becomes 0, or 1 under order code 14, since twice 56 exceeds 80. Plunging fire has no such
    // minimum and stops at 0.
    r1 = 9 * direct / 7 - armour;
    if (r1 <= 0) r1 = (team.newOrder.code == 14 && 2 * direct > armour) ? 1 : 0;
    r2 = std::max(0, 9 * plunging / 7 - top);
  }
  return std::max(r1, r2);
}

// Values fire from a given tile at a given target tile on a scale of 0 to 512, so a position can
// be judged without the team standing there. Element 5 is used at both ends. Armoured targets go
// through the combined ratio, the others through summed firepower.
int32_t team_FireValueAgainst(const TeamInstance& team, int16_t tile, const TeamInstance* target, int16_t targetTile) {
  const int32_t k = team_TargetArmourKind(team, target);
  const int16_t r = map_PositionDistance(tile, 5, targetTile, 5, 1);
  int32_t c = 0;
  if (k == kTargetArmoured) {
    int32_t combined = 0;
    team_ThreatRating(team, nullptr, *target, r, 1, -1, 1, &combined, -1);
    c = COM_ValueFrom127(combined);
  } else if (k == kTargetPoint) {
    c = SumFirepower(team, r, kTargetPoint);
  } else {
    c = SumFirepower(team, r, kTargetUnarmoured);
    FacingSide side = 0;
    // The target's shelter is read for the side facing the shooter. A facing outside 0 to 9 gives
    // zero for both values, which leaves the plain doubling.
    const Facing f = map_FacingBetween(targetTile, 5, tile, 5, side);
    const int32_t g = team_ThreatRating(team, nullptr, *target, r, 0, -1, 0, nullptr, -1);
    // The team record keeps protection in `cover` and cover in `protection`, as the soldier's does.
    const int32_t pr = (f >= 0 && f < 10) ? target->cover[f] : 0;
    const int32_t cv = (f >= 0 && f < 10) ? target->protection[f] : 0;
    // With c = 100 and pr = 128, a strength below cv gives 100 * 384 * 2 / 512 = 150. A strength
    // up to 10 above cv halves the reduction and gives 175, and a greater one gives the full 200.
    if (g < cv)
      c = int32_t(int64_t(c) * (512 - pr) * 2 / 512);
    else if (g - 10 <= cv)
      c = int32_t(int64_t(c) * (512 - pr / 2) * 2 / 512);
    else
      c = 2 * c;
  }
  return std::clamp(c, 0, 512);
}

// Traces lines from the team, or from its members, to the target and returns 1 if any reached it.
// The search stops at the first clear line, whose end goes into both the sight and reach outputs.
// Without a clear line they hold the best attempt. A target of null with tile -1 returns 0 at
// once, with the outputs already set to the requested place.
uint8_t team_LineOfSight(const TeamInstance& team, const TeamInstance* target, const SoldierInstance* targetSoldier,
                         uint8_t memberLines, uint8_t crewPostFilter, int16_t targetTile, uint8_t targetElement,
                         int16_t& sightTile, uint8_t& sightElement, int16_t& reachTile, uint8_t& reachElement,
                         int16_t* lineBlock, int32_t& lineValue) {
  sightTile = reachTile = targetTile;
  sightElement = reachElement = targetElement;
  if (!target && targetTile == -1) return 0;
  const int32_t o = VehicleHeightClass(team_VehicleOf(team));
  const int32_t g = target ? VehicleHeightClass(team_VehicleOf(*target)) : 0;
  int8_t heightCode = 0;
  if (!target && targetTile >= 0 && targetTile < g_mapHeader.tileCount) {
    const MapTile& t = g_mapTiles[size_t(targetTile)];
    const ElementType* type = targetElement < 16 ? map_ElementTypeOf(t.element_types[targetElement]) : nullptr;
    const uint8_t top = targetElement == 255 ? t.top_height : (type ? type->height : 0);
    // A bare tile has no stance, so its height band takes that place in the trace. It is capped at
    // 2, and element flag 0x08 forces 2. Element 255 uses the height of the whole tile.
    heightCode = int8_t(map_HeightBand(top, 0));
    if (heightCode > 2 || (type && (type->flags & 0x08))) heightCode = 2;
  }
  const bool ownCrewed = team_IsVehicleOrGunTeam(team);
  const bool targetCrewed = target && team_IsVehicleOrGunTeam(*target);

  bool anyReached = false, haveBest = false, clear = false;
  int16_t bestDistance = 0, bestSightTile = targetTile, bestReachTile = targetTile;
  uint8_t bestSightElement = targetElement, bestReachElement = targetElement;
  // True when a single trace is expected. Its end is then kept even at distance 0, which would
  // fail the test against the initial bestDistance of 0.
  const bool onlyOneLine = !(memberLines && !ownCrewed) && !(target && memberLines && !targetCrewed);

  auto trace = [&](int16_t fromTile, uint8_t fromElement, uint8_t fromStance, uint8_t fromFlag, int16_t toTile,
                   uint8_t toElement, int8_t toStance, int32_t toHeight, uint8_t toFlag) {
    int16_t st = toTile, rt = toTile;
    uint8_t se = toElement, re = toElement;
    const bool reached =
        los_TraceLine(fromTile, int8_t(fromElement), int8_t(fromStance), o, fromFlag, toTile, int8_t(toElement),
                      toStance, toHeight, toFlag, lineValue, st, se, rt, re, lineBlock) == 1;
    if (reached) anyReached = true;
    const int16_t d = map_PositionDistance(team.tile, int8_t(team.element), rt, int8_t(re), 0);
    // A line that reached replaces the best outright. When several are traced, one that stopped
    // short does so only if it got farther from the team's position than the best so far.
    if (reached || d > bestDistance || onlyOneLine) {
      haveBest = true;
      bestDistance = d;
      bestSightTile = st, bestSightElement = se, bestReachTile = rt, bestReachElement = re;
    }
    // Reaching the target is not enough to be clear: the sight end and the reach end must also be
    // the same tile and element.
    if (reached && st == rt && se == re) {
      clear = true;
      sightTile = reachTile = rt;
      sightElement = reachElement = re;
    }
  };

  auto traceFrom = [&](int16_t fromTile, uint8_t fromElement, uint8_t fromStance, uint8_t fromFlag) {
    // Against infantry with member lines, a named soldier gets the only line from this start;
    // otherwise the members are tried in turn until one line is clear. Vehicles and guns are
    // traced at the team's position.
    if (target && memberLines && !targetCrewed) {
      if (targetSoldier) {
        trace(fromTile, fromElement, fromStance, fromFlag, targetSoldier->tile, targetSoldier->element,
              int8_t(targetSoldier->stance), g, 0);
        return;
      }
      uint8_t cursor = 0;
      while (const SoldierInstance* q = team_NextActiveMember(*target, cursor)) {
        trace(fromTile, fromElement, fromStance, fromFlag, q->tile, q->element, int8_t(q->stance), g, 0);
        if (clear) return;
      }
    } else if (target) {
      trace(fromTile, fromElement, fromStance, fromFlag, target->tile, target->element, int8_t(TeamStance(*target)), g,
            targetCrewed ? 1 : 0);
    } else {
      trace(fromTile, fromElement, fromStance, fromFlag, targetTile, targetElement, heightCode, 0, 0);
    }
  };

  if (memberLines && !ownCrewed) {
    int active = 0;
    uint8_t cursor = 0;
    while (team_NextActiveMember(team, cursor)) ++active;
    const SoldierInstance* gunner = team_SoldierAt(team.side, team.roles[kPostGunner]);
    const bool loaderPost = team.roles[kPostLoader] >= 0, spotterPost = team.roles[kPostSpotter] >= 0;
    cursor = 0;
    while (const SoldierInstance* s = team_NextActiveMember(team, cursor)) {
      // With the crew filter, only the gunner looks when the crew is small enough. Three active
      // members with a loader but no spotter leave just the gunner; three without a loader all
      // look, as do five or more. Without a gunner nobody is skipped.
      if (crewPostFilter && s != gunner && gunner && active <= 4 && (loaderPost || active <= 2) &&
          (spotterPost || active <= 3))
        continue;
      traceFrom(s->tile, s->element, s->stance, 0);
      if (clear) break;
    }
  } else {
    traceFrom(team.tile, team.element, TeamStance(team), ownCrewed ? 1 : 0);
  }
  if (!clear && haveBest) {
    sightTile = bestSightTile, sightElement = bestSightElement;
    reachTile = bestReachTile, reachElement = bestReachElement;
  }
  return anyReached ? 1 : 0;
}

// Finds the nearest seen enemy that the soldier can hurt and that can hurt the team in return.
// Vehicles and guns take precedence over infantry whatever their distance. When null is returned,
// distance stays 30.
TeamInstance* team_NearestMutualThreat(const TeamInstance& team, const SoldierInstance* soldier, int16_t& distance) {
  distance = 30;
  if (!soldier || team.side > 1) return nullptr;
  const int32_t other = COM_OtherSide(team.side);
  TeamInstance* result = nullptr;
  auto& enemies = g_units.teams[other];
  for (size_t j = 0; j < enemies.size(); ++j) {
    TeamInstance& e = enemies[j];
    const TeamAwarenessEnemy* rec = sim_AwarenessOf(team.side, team.index, int16_t(j));
    if (!rec || !rec->seen || rec->distance >= 40) continue;
    if (e.status > kTeamActive1 || e.body.teamType < 0) continue;
    const int16_t ed = rec->distance;
    if (team_ThreatRating(team, soldier, e, ed, 1, -1, 0, nullptr, -1) == 0) continue;
    if (team_ThreatRating(e, nullptr, team, ed, 1, -1, 0, nullptr, -1) == 0) continue;
    if (team_IsVehicleOrGunTeam(e)) {
      const int16_t d = map_PositionDistance(e.tile, int8_t(e.element), soldier->tile, int8_t(soldier->element), 0);
      // The first vehicle or gun replaces an infantry choice even if it is farther: one at 25
      // displaces infantry at 8. After that only a nearer one wins.
      if (d < distance || (result && !team_IsVehicleOrGunTeam(*result))) {
        result = &e;
        distance = d;
      }
    } else if (!result || !team_IsVehicleOrGunTeam(*result)) {
      // Infantry is measured by its nearest active member, and only while no vehicle or gun has
      // been chosen.
      uint8_t cursor = 0;
      while (const SoldierInstance* m = team_NextActiveMember(e, cursor)) {
        const int16_t d = map_PositionDistance(m->tile, int8_t(m->element), soldier->tile, int8_t(soldier->element), 0);
        if (d < distance) {
          result = &e;
          distance = d;
        }
      }
    }
  }
  return result;
}

// Rates the team's summed firepower at six ranges. Only target kinds 0 and 1 are stored in the
// team; for another kind the result reaches the caller solely through bands, which may be null.
void team_UpdateFirepowerBands(TeamInstance& team, int32_t targetKind, int16_t* bands) {
  for (int b = 0; b < 6; ++b) {
    const int16_t value = int16_t(COM_RangeClass(SumFirepower(team, kFirepowerBandRange[b], targetKind)));
    if (targetKind == 0 || targetKind == 1) team.firepowerBands[targetKind][b] = uint8_t(value);
    if (bands) bands[b] = value;
  }
}

int32_t team_FirepowerAt(const TeamInstance& team, int16_t range, int32_t targetKind) {
  return COM_RangeClass(SumFirepower(team, range, targetKind));
}

// The answer rests on the smoke test for each active member, not on a general test of weapon
// range.
uint8_t team_HasWeaponInRange(const TeamInstance& team, int16_t tile) {
  uint8_t cursor = 0;
  while (const SoldierInstance* s = team_NextActiveMember(team, cursor))
    if (sol_CanFireSmokeAt(*s, -1, tile) == 1) return 1;
  return 0;
}

uint8_t team_HasAmmunition(const TeamInstance& team) {
  // A client returns the stored flag instead of working it out from the soldiers' stocks.
  if (net_IsClient()) return team.hasAmmunition;
  uint8_t cursor = 0;
  while (const SoldierInstance* s = team_NextActiveMember(team, cursor))
    if (sol_HasAmmunition(*s, 255) == 1) return 1;
  return 0;
}

// Sends a team that has reached its destination to the spot of the member closest to his own fire
// target. Only members in leg mode 4 or 5 are considered, and without one the destination is
// unchanged.
void team_OnNoLineOfFire(TeamInstance& team) {
  const SoldierInstance* best = nullptr;
  int16_t bestDistance = 999;
  uint8_t cursor = 0;
  while (const SoldierInstance* s = team_NextActiveMember(team, cursor)) {
    if (s->legMode != 4 && s->legMode != 5) continue;
    // The target tile is stored unsigned with 0xFFFF for none, which must become -1 for the
    // distance call.
    const int16_t target = s->fire.targetTile == 0xFFFF ? int16_t(-1) : int16_t(s->fire.targetTile);
    const int16_t d = map_PositionDistance(s->tile, int8_t(s->element), target, int8_t(s->fire.targetElement), 0);
    if (d < bestDistance) {
      bestDistance = d;
      best = s;
    }
  }
  if (!best) return;
  // A destination other than the current position means a move is still pending, and it must not
  // be overwritten.
  if (team.destTile != team.tile || team.destElement != team.element) return;
  if (best->tile == team.destTile && best->element == team.destElement) return;
  team.destTile = best->tile;
  team.destElement = best->element;
}

// Returns 1 as soon as one facing in the in-sight mask is open, where bit f stands for facing f.
// Vehicles and guns need three open steps in a row, while one infantry member with a single open
// step is enough. An empty mask gives 0.
uint8_t team_HasOpenView(const TeamInstance& team) {
  const TeamStateExtra* extra = team_Extra(team);
  const uint8_t mask = extra ? extra->inSightMask : 0;
  if (mask == 0) return 0;
  // Null for a tile off the map or an element above 15, so callers must test the type before
  // reading its flags or concealment.
  auto typeAt = [](int16_t tile, uint8_t element) -> const ElementType* {
    if (tile < 0 || tile >= g_mapHeader.tileCount || element > 15) return nullptr;
    return map_ElementTypeOf(g_mapTiles[size_t(tile)].element_types[element]);
  };
  auto top = [&](int16_t tile, uint8_t element) {
    const ElementType* type = typeAt(tile, element);
    return int32_t(map_ElementTop(tile, int8_t(element))) + (type ? type->height : 0);
  };
  if (team_IsVehicleOrGunTeam(team)) {
    int32_t d = EyeHeight(team.tile, team.element, TeamStance(team));
    if (team_IsGunTeam(team) && VehicleHeightClass(team_VehicleOf(team)) <= 1) d -= 2;
    for (int f = 0; f < 8; ++f) {
      if (!((mask >> f) & 1)) continue;
      int16_t tile = team.tile;
      uint8_t element = team.element;
      bool open = true;
      for (int step = 0; step < 3 && open; ++step) {
        // The step changes tile and element in place, so each pass continues from the last one.
        // Any result but 1 closes the facing.
        if (map_StepPosition(int8_t(f), tile, element, 1) != 1) {
          open = false;
          break;
        }
        const ElementType* type = typeAt(tile, element);
        const int32_t t = top(tile, element);
        // With an eye height of 10, a top of 9 is open, 10 is open only if the element's second
        // concealment value is below 200, and 11 closes the facing.
        open = t < d || (t == d && type && SeeOver(*type, 1) < 200);
      }
      if (open) return 1;
    }
    return 0;
  }
  uint8_t cursor = 0;
  while (const SoldierInstance* s = team_NextActiveMember(team, cursor)) {
    const ElementType* own = typeAt(s->tile, s->element);
    // Element flag 0x10 cancels the stance, so the soldier looks from the bare element top.
    const uint8_t stance = (own && (own->flags & 0x10)) ? 0 : s->stance;
    const int32_t v = map_ElementTop(s->tile, int8_t(s->element)) + 2 * stance;
    const int32_t ownTop = top(s->tile, s->element);
    // The member's own element can block him in all directions: when it is as high as his eyes,
    // has flag 0x08, or ends one unit below them with a concealment of 100 or more.
    if (ownTop >= v || (own && (own->flags & 0x08)) || (ownTop == v - 1 && own && SeeOver(*own, 0) >= 100)) continue;
    for (int f = 0; f < 8; ++f) {
      if (!((mask >> f) & 1)) continue;
      int16_t tile = s->tile;
      uint8_t element = s->element;
      if (map_StepPosition(int8_t(f), tile, element, 1) != 1) continue;
      const ElementType* type = typeAt(tile, element);
      const int32_t t = top(tile, element);
      // Infantry sees over a neighbour up to eye height, or one unit above it when its concealment
      // is below 100. At eye height 8, a top of 9 may pass and 10 does not.
      if (t <= v || (t == v + 1 && type && SeeOver(*type, 0) < 100)) return 1;
    }
  }
  return 0;
}

// One member is enough: slot 1 code 11 or 12, a target team set, and a fire range of 6 or less.
uint8_t team_InCloseFire(const TeamInstance& team) {
  uint8_t cursor = 0;
  while (const SoldierInstance* s = team_NextActiveMember(team, cursor)) {
    const int32_t code = s->slots[1].code;
    if ((code == 11 || code == 12) && s->fire.targetTeam >= 0 && s->fire.range <= 6) return 1;
  }
  return 0;
}

namespace {
// One step of a weapon search. Class -2 ends a row and class -1 accepts any class; rangeKind
// selects the column of the range limits.
struct WeaponSearch {
  int32_t weaponClass;
  int32_t ammoKind;
  int32_t rangeKind;
  bool spNotHe;  // passed over when the weapon type counts SP like HE (flag 0x40)
};
}  // namespace

// Tries the steps of the fire kind's row in order and takes the first with a usable weapon, so a
// rifle is reported before a sub-machine gun whatever their ranges. The range may be null and is
// written only on success.
bool team_WeaponForFireKind(const TeamInstance& team, int32_t fireKind, int16_t* range, int8_t) {
  static const WeaponSearch kSearches[9][4] = {
      {{kWeapRifle, kAmmoAP, kAmmoAP, false},
       {kWeapSemiAuto, kAmmoAP, kAmmoAP, false},
       {kWeapSubMg, kAmmoAP, kAmmoAP, false},
       {-2, 0, 0, false}},
      {{kWeapMg, kAmmoAP, kAmmoAP, false}, {-2, 0, 0, false}, {-2, 0, 0, false}, {-2, 0, 0, false}},
      {{kWeapMortar, kAmmoHE, kAmmoHE, false}, {-2, 0, 0, false}, {-2, 0, 0, false}, {-2, 0, 0, false}},
      {{kWeapFlameThrower, kAmmoSP, kAmmoSP, false}, {-2, 0, 0, false}, {-2, 0, 0, false}, {-2, 0, 0, false}},
      {{kWeapGun, kAmmoAP, kAmmoAP, false},
       {kWeapGun, kAmmoHT, kAmmoHT, false},
       {kWeapGun, kAmmoSP, kAmmoSP, true},
       {kWeapAntiTank, kAmmoHT, kAmmoHT, false}},
      {{kWeapGun, kAmmoHE, kAmmoHE, false}, {-2, 0, 0, false}, {-2, 0, 0, false}, {-2, 0, 0, false}},
      {{-1, kAmmoSM, kAmmoSM, false}, {-2, 0, 0, false}, {-2, 0, 0, false}, {-2, 0, 0, false}},
      {{kWeapMortar, kAmmoSM, kAmmoSM, false}, {-2, 0, 0, false}, {-2, 0, 0, false}, {-2, 0, 0, false}},
      {{kWeapGrenade, kAmmoHE, kAmmoHE, false}, {-2, 0, 0, false}, {-2, 0, 0, false}, {-2, 0, 0, false}},
  };
  if (fireKind < 0 || fireKind > 8) return false;
  for (const WeaponSearch& search : kSearches[fireKind]) {
    if (search.weaponClass == -2) break;
    const WeaponInstance* w = team_BestWeaponFor(team, search.weaponClass, search.ammoKind);
    if (!w) continue;
    WeaponRangeTable table;
    if (!wpn_RangeTableOf(w->weaponType, table)) continue;
    if (search.spNotHe && (table.flags & 0x40)) continue;
    if (range) {
      // HE and smoke report the limit of the last band, index 3; the other kinds report the one
      // before it.
      const bool longest = search.rangeKind == kAmmoHE || search.rangeKind == kAmmoSM;
      *range = table.bandLimit[longest ? 3 : 2][search.rangeKind];
    }
    return true;
  }
  return false;
}

// Picks the active members' weapon with the longest last-band limit for the ammunition kind, among
// those that have such rounds. Class -1 accepts any class. Only slots 0 to 3 are searched, so slot
// 4, which team_MemberThreat also rates, is not found here.
WeaponInstance* team_BestWeaponFor(const TeamInstance& team, int32_t weaponClass, int32_t ammoKind) {
  if (ammoKind < 0 || ammoKind >= kAmmoKinds) return nullptr;
  const bool client = net_IsClient();
  WeaponInstance* best = nullptr;
  int16_t bestLimit = 0;
  uint8_t cursor = 0;
  while (const SoldierInstance* s = team_NextActiveMember(team, cursor)) {
    for (int slot = 0; slot < 4; ++slot) {
      const int16_t index = s->weapons[slot];
      if (index < 0 || index >= kWeaponPoolCapacity) continue;
      WeaponInstance* w = sol_Weapon(index);
      if (!w) continue;
      const WeaponRangeTable* table = wpn_RangeTable(w->weaponType);
      if (!table) continue;
      if (weaponClass != -1 && table->weaponClass != weaponClass) continue;
      // A client also accepts the synchronised slot with its round count as proof of ammunition. A
      // round in the weapon or in the vehicle's rack counts too.
      const bool qualifies = s->stock[slot][ammoKind] > 0 ||
                             (client && s->syncWeaponSlot == slot && s->syncRounds != 0) || w->ammoLoaded == ammoKind ||
                             (w->vehicle != 255 && RackCount(*w, team.side, ammoKind) > 0);
      if (!qualifies) continue;
      const int16_t limit = table->bandLimit[3][ammoKind];
      // Ties keep the weapon found first, and a limit of 0 is not chosen because bestLimit starts
      // there.
      if (limit > bestLimit) {
        bestLimit = limit;
        best = w;
      }
    }
  }
  return best;
}
