// Team think: own reactions first, then the working order becomes the team's activity.
#include "sim/team_think.h"

#include <algorithm>

#include "data/db.h"
#include "data/game.h"
#include "data/setup.h"
#include "map/map.h"
#include "shell/res.h"
#include "base/com.h"
#include "sim/com_contest.h"
#include "sim/sim_hook.h"
#include "sim/sim_tick.h"
#include "sim/team_fire.h"
#include "sim/team_order.h"
#include "sim/team_position.h"
#include "sim/team_query.h"
#include "sim/team_state.h"

namespace {

// Belongs to the side of the team that thought last, since team_Think overwrites it on each call
// with a team.
uint8_t g_seeEnemy = 0;

constexpr uint32_t kReevaluateBit = 1u << 23;
// While set, team_Think returns before re-evaluation and leaves the working order and the activity
// as they are.
constexpr uint32_t kHomewardBit = 1u << 7;
// team_MarkFiredUpon sets bits 2, 3, 18 and 19 of these; rule h in team_Reevaluate needs at least
// one of the six.
constexpr uint32_t kFiredUponBits = (1u << 2) | (1u << 3) | (1u << 14) | (1u << 15) | (1u << 18) | (1u << 19);

bool IsMove(int32_t code) { return code == kOrderSneakTo || code == kOrderMoveTo || code == kOrderRunTo; }

// The two sides' flags lie next to each other, so first is the index for side 0. Without a record
// the rule counts as off.
uint8_t RuleFlag(const GameRecord* record, int32_t first, uint8_t side) {
  return record && side < 2 ? record->settings.ruleFlags[first + side] : 0;
}

// The level sits in bits 24 to 27, so it ranges from 0 to 15: stress bits 0x02F00000 hold level 2.
int32_t StressLevel(const TeamInstance& team) { return int32_t((team.stressBits >> 24) & 0x0F); }
void SetStressLevel(TeamInstance& team, int32_t level) {
  team.stressBits = (team.stressBits & ~(0x0Fu << 24)) | (uint32_t(level & 0x0F) << 24);
}

int32_t BlockDanger(const TeamInstance& team) {
  const MapBlock* block = sim_BlockOfTile(team.tile);
  return block && team.side < 2 ? block->suppression[team.side] : 0;
}

// The index of -1 and side of 255 that an order without a target carries both give null.
TeamInstance* TeamOf(int16_t index, uint8_t side) {
  if (side > 1 || index < 0 || size_t(index) >= g_units.teams[side].size()) return nullptr;
  return &g_units.teams[side][size_t(index)];
}

// Distance to the nearest seen enemy team, 9999 when none is seen.
int16_t NearestSeenDistance(const TeamInstance& team) {
  const TeamAwareness* entry = sim_TeamAwareness(team.side, team.index);
  if (!entry || entry->nearestSeen < 0) return 9999;
  const TeamAwarenessEnemy* r = sim_AwarenessOf(team.side, team.index, entry->nearestSeen);
  return r ? r->distance : int16_t(9999);
}

void Message(TeamInstance& team, int32_t text, int32_t colourClass, int32_t cue) {
  sim_TeamMessage(&team, res_GetString(text), colourClass, cue);
}

// A team outside the battle's arrays gets a shared spare that is wiped on each such call, so
// callers need no null test but values written there do not last.
TeamStateExtra& Extra(TeamInstance& team) {
  static TeamStateExtra spare;
  TeamStateExtra* extra = team_Extra(team);
  if (extra) return *extra;
  spare = TeamStateExtra{};
  return spare;
}

void SetWorking(TeamInstance& team, int32_t code, int16_t tile, uint8_t element) {
  team_SetWorkingOrder(team, code, tile, element);
}

// A halt: the working order at the team's position; the destination follows unless it fires.
void Halt(TeamInstance& team, int32_t code) {
  SetWorking(team, code, team.tile, team.element);
  if (code != kOrderAttack && code != kOrderSmokeAt) {
    team.destTile = team.tile;
    team.destElement = team.element;
  }
  if (!IsMove(code)) team.waypointCount = 0;
  Extra(team).ownReaction = 1;
  // Level 1 is below the 2 that counts as stressed, so the next re-evaluation can still go through
  // rules a to i.
  SetStressLevel(team, 1);
}

void ClearMemberProgress(TeamInstance& team) {
  uint8_t cursor = 0;
  while (SoldierInstance* s = team_NextActiveMember(team, cursor)) s->waypoint = 0;
}

// An element without a known type counts as ordinary; a tile with building exits does not.
bool OrdinaryGround(const TeamInstance& team) {
  if (team.tile < 0 || team.tile >= g_mapHeader.tileCount || team.element > 15) return false;
  const MapTile& tile = g_mapTiles[size_t(team.tile)];
  if (tile.building_exits != 0) return false;
  const ElementType* type = map_ElementTypeOf(tile.element_types[team.element]);
  return !type || !(type->flags & 0x10);
}

}  // namespace

uint8_t team_SeeEnemyThisTick() { return g_seeEnemy; }

// Clears the target, so a caller that attacks a team must set targetTeam and targetSide after this
// call. The higher serial marks the order as new.
void team_SetWorkingOrder(TeamInstance& team, int32_t code, int16_t tile, uint8_t element) {
  TeamOrder& w = team.executingOrder;
  w.code = code;
  w.tile = tile;
  w.element = element;
  w.targetTeam = -1;
  w.targetSide = 255;
  ++w.serial;
  Extra(team).workingPrecise = 0;
}

uint8_t team_SetActivity(TeamInstance& team, int32_t code, const TeamInstance* target, int16_t tile, uint8_t element) {
  TeamOrder& a = team.currentOrder;
  const int16_t targetIndex = target ? target->index : int16_t(-1);
  // Repeating the same activity only brings its serial up to date and returns 0, which lets
  // callers start routes again on real changes alone.
  if (a.code == code && a.targetTeam == targetIndex && a.tile == tile && a.element == element) {
    a.serial = team.executingOrder.serial;
    return 0;
  }
  a.code = code;
  a.targetTeam = targetIndex;
  a.targetSide = target ? target->side : uint8_t(255);
  a.tile = tile;
  a.element = element;
  // Observing and firing leave the destination alone, so it still names the place the team was
  // last sent to.
  if (code != kOrderObserve && code != kOrderSmokeAt && code != kOrderAttack) {
    team.destTile = tile;
    team.destElement = element;
    Extra(team).activityPrecise = Extra(team).workingPrecise;
  }
  a.serial = team.executingOrder.serial;
  return 1;
}

uint8_t team_MoveOrder(TeamInstance& team, int32_t code) {
  const TeamOrder& w = team.executingOrder;
  const int16_t d = map_PositionDistance(w.tile, int8_t(w.element), team.tile, int8_t(team.element), 0);
  if (d > 5) {
    const int32_t previous = team.currentOrder.code;
    const uint8_t changed = team_SetActivity(team, code, nullptr, w.tile, w.element);
    // Members start the route again for an issued order or when a standing team sets off. A
    // reaction that turns a move into a sneak keeps their progress, because team_Think has cleared
    // orderIssued by then.
    if (changed && (Extra(team).orderIssued || (IsMove(code) && !IsMove(previous)))) {
      uint8_t cursor = 0;
      while (SoldierInstance* s = team_NextActiveMember(team, cursor)) {
        // Members head for the point after the team's current one, capped at the last: index 1 of
        // 3 points gives 2, and a team without a route gives 0.
        s->waypoint = std::min<int16_t>(team.waypointCount, int16_t(team.waypointIndex + 1));
        s->stepTile = -1;
      }
      if (team_IsVehicleOrGunTeam(team))
        if (VehicleInstance* v = team_VehicleOf(team)) v->destTile = -1;  // the driver takes the route again
    }
    return changed;
  }
  // Within 5 the team has arrived, and moves turn into holding the place. Codes not listed here,
  // such as hide or rout, stay as they are.
  int32_t atTarget = code;
  if (code == kOrderTakeCoverAt || code == kOrderMoveTo || code == kOrderRunTo)
    atTarget = kOrderDefendAt;
  else if (code == kOrderSneakTo)
    atTarget = kOrderHideAt;
  return team_SetActivity(team, atTarget, nullptr, w.tile, w.element);
}

uint8_t team_HoldsOrder(GameRecord* record, const TeamInstance& team) {
  if (RuleFlag(record, kRuleObey0, team.side)) return 1;
  const int32_t danger = BlockDanger(team);
  const int32_t roll = COM_Roll1To511();
  // In danger of 20 or less the order is not held. Command 4, cohesion 256, experience 200 and
  // danger 50 give (120 + 456 - 100) / 3 = 158, so a roll up to 158 holds it.
  return danger > 20 && roll <= (30 * team.commandLevel + team.cohesion + team.experience - 2 * danger) / 3 ? 1 : 0;
}

uint8_t team_RouteLeadsHome(const TeamInstance& team) {
  if (team.waypointCount == 0) {
    const TeamOrder &w = team.executingOrder, &a = team.currentOrder;
    // Without a route, the answer is yes only when the activity already aims at the working
    // order's place.
    return (w.tile != a.tile || w.element != a.element) ? 0 : 1;
  }
  const int32_t columns = g_mapHeader.columns;
  if (columns <= 0 || team.side > 1) return 1;
  const int32_t column = team.tile % columns;
  const int8_t edge = EdgeFacing[team.side];
  for (int i = std::max<int16_t>(team.waypointIndex, 0); i < team.waypointCount && i < kTeamWaypoints; ++i) {
    if (team.waypoints[i].tile < 0) continue;
    const int32_t point = team.waypoints[i].tile % columns;
    // A point may lie up to two columns back from the home edge: with the team in column 40 and
    // edge 2, column 38 passes and 37 fails. Edge 6 mirrors this, and for other edges a route
    // passes.
    if (edge == 2 && point + 2 < column) return 0;
    if (edge == 6 && column < point - 2) return 0;
  }
  return 1;
}

// Returns 1 when the working order is now a reaction of the team's own, which tells team_Think not
// to overwrite it with the given order. The rules run in order of priority, and one that sets done
// ends the search even if it changed no order.
uint8_t team_Reevaluate(GameRecord* record, TeamInstance& team) {
  TeamStateExtra& extra = Extra(team);
  const bool reevaluateOnEntry = (team.stressBits & kReevaluateBit) != 0;
  const TeamOrder& given = team.newOrder;
  TeamOrder& working = team.executingOrder;
  const int32_t fallback = (team.currentOrder.code == kOrderHideAt || team.currentOrder.code == kOrderSneakTo)
                               ? kOrderHideAt
                               : kOrderDefendAt;
  const bool infantry = !team_IsVehicleOrGunTeam(team);
  extra.ownReaction = 0;

  auto stressedHalt = [&] {
    if (team.currentOrder.tile == given.tile && team.currentOrder.tile != working.tile) sim_ReportTeamResult(&team, 5);
    // A break already under way is left running, but still counts as an own reaction so that
    // team_Think keeps it.
    if (working.code != kOrderBreak) {
      SetWorking(team, fallback, team.tile, team.element);
      team.destTile = team.tile;
      team.destElement = team.element;
    }
    extra.ownReaction = 1;
  };

  // Under this rule the stress level is cleared and the reactions below are skipped.
  if (RuleFlag(record, kRuleObey0, team.side)) {
    SetStressLevel(team, 0);
  } else if (StressLevel(team) >= 2) {
    bool halt = false;
    // Route points are numbered 1..waypointCount, the last one the destination.
    for (int i = team.waypointIndex + 1; i <= team.waypointCount && i < kTeamWaypoints && !halt; ++i) {
      FacingSide side = 0;
      const Facing f = map_FacingBetween(team.tile, int8_t(team.element), team.waypoints[i].tile,
                                         int8_t(team.waypoints[i].element), side);
      // A remaining route point toward a seen enemy stops the team, unless that facing is its own
      // side's edge: it may still withdraw that way.
      if (f >= 0 && f < 8 && ((extra.seenEnemyMask >> f) & 1) && f != EdgeFacing[team.side & 1]) halt = true;
    }
    if (halt || !team_RouteLeadsHome(team)) stressedHalt();
  } else {
    const int32_t danger = BlockDanger(team);
    const int16_t nearest = NearestSeenDistance(team);
    const bool vehicleTeam = team_IsVehicleTeam(team);
    bool done = false;
    // a. Fired upon or an enemy close: acknowledge; a moving infantry team halts or sneaks on.
    if (!vehicleTeam && !team.fireReacted &&
        (team.underFire != 0 || danger > 50 || (team.fireReaction == 1 && nearest <= 100) || nearest <= 40)) {
      // Set even when the team goes on as before, so the same fire is not acknowledged again while
      // the flag stands.
      team.fireReacted = 1;
      if (infantry && (team.currentOrder.code == kOrderRunTo || team.currentOrder.code == kOrderMoveTo)) {
        if (nearest <= 40) {
          Halt(team, kOrderDefendAt);
        } else {
          // With the enemy farther than 40 the team keeps its destination and only changes to
          // sneaking.
          SetWorking(team, kOrderSneakTo, team.destTile, team.destElement);
          extra.ownReaction = 1;
          SetStressLevel(team, 1);
        }
        if (team.underFire != 0)
          Message(team, 28761, 2, 4);
        else
          Message(team, 28764, 2, 7);
      }
      done = true;
    }
    // b. A vehicle team sees a new threat: a moving one stops.
    if (!done && vehicleTeam && extra.threatInView && !extra.threatInViewAck) {
      // Copying the flag makes the vehicle stop once for a threat; team_Think makes the same copy
      // after move orders.
      extra.threatInViewAck = extra.threatInView;
      if (team.currentOrder.code == kOrderMoveTo) Halt(team, kOrderDefendAt);
      done = true;
    }
    // c. A sneaking team meets an enemy within 20.
    if (!done && nearest < 20 && given.code == kOrderSneakTo) {
      // The test reads the given order, not the working one, so the halt is renewed on later
      // thinks while the enemy stays this close.
      SetWorking(team, kOrderDefendAt, team.tile, team.element);
      team.destTile = team.tile;
      team.destElement = team.element;
      extra.ownReaction = 1;
      SetStressLevel(team, 1);
      done = true;
    }
    // d. A hiding team that has been seen and fired on since its last reaction defends instead.
    if (!done && given.code == kOrderHideAt && team.visibility != 0 && team.underFire != 0 &&
        team.lastFireReceived > extra.lastReaction) {
      SetWorking(team, kOrderDefendAt, team.destTile, team.destElement);
      extra.ownReaction = 1;
      // Only fire received after this tick can trigger the rule again.
      extra.lastReaction = sim_TickState().clock;
      SetStressLevel(team, 1);
      team.waypointCount = 0;
      done = true;
    }
    // e. A running team worn out rests.
    if (!done && given.code == kOrderRunTo && team.fatigue > 340 && reevaluateOnEntry) {
      // The working order still holds the result of the last think here, so a team already resting
      // does not repeat the message.
      if (working.code != kOrderRestAt) Message(team, 28007, 4, 26);
      SetWorking(team, kOrderRestAt, team.tile, team.element);
      team.destTile = team.tile;
      team.destElement = team.element;
      team.waypointCount = 0;
      extra.ownReaction = 1;
      SetStressLevel(team, 1);
      done = true;
    }
    if (!done) {
      // f. An enemy within 20 that can hurt the team: turn on it, or fall back when it cannot be hurt.
      TeamInstance* enemy = team_FindThreateningEnemy(team, nullptr, 1);
      const TeamAwarenessEnemy* r = enemy ? sim_AwarenessOf(team.side, team.index, enemy->index) : nullptr;
      // Being near is not enough: the team must be under fire and the enemy must be able to hurt
      // it. The second rating, with the roles swapped, then chooses between attacking and falling
      // back.
      if (enemy && r && r->distance <= 20 && team.underFire != 0 &&
          team_ThreatRating(*enemy, nullptr, team, r->distance, 1, -1, 0, nullptr, -1) != 0) {
        if (team_ThreatRating(team, nullptr, *enemy, r->distance, 1, -1, 0, nullptr, -1) != 0) {
          // Must be read before SetWorking, which clears the target. It keeps an attack already
          // aimed at this enemy from being ordered again.
          const bool alreadyTargeted = working.targetTeam == enemy->index && working.targetSide == enemy->side;
          if (!team_HoldsOrder(record, team) && !alreadyTargeted) {
            sim_ReportTeamResult(&team, 2);
            SetWorking(team, kOrderAttack, enemy->tile, enemy->element);
            working.targetTeam = enemy->index;
            working.targetSide = enemy->side;
            team.waypointCount = 0;
            extra.ownReaction = 1;
            SetStressLevel(team, 1);
          }
        } else if (infantry && OrdinaryGround(team)) {
          FacingSide side = 0;
          const Facing toward =
              map_FacingBetween(team.tile, int8_t(team.element), enemy->tile, int8_t(enemy->element), side);
          // 0x83 has bits 0, 1 and 7, facing 0 with its two neighbours; turned toward the enemy,
          // it bars cover in his direction.
          const uint8_t forbidden = toward >= 0 && toward < 8 ? COM_RotateFacingMask(0x83, uint8_t(toward)) : 0;
          const int16_t place = team_FindCoverTile(team, team.tile, forbidden, nullptr);
          if (team.currentOrder.code != kOrderBreak && place != team.tile) {
            sim_ReportTeamResult(&team, 5);
            // A level of 2 or more sends the next re-evaluation into the stressed branch, past
            // rules a to i, unless the level has changed by then.
            SetStressLevel(team, 5);
            SetWorking(team, kOrderBreak, place, 5);
            team.destTile = place;
            team.destElement = 5;
            team.waypointCount = 0;
            extra.ownReaction = 1;
            const VehicleInstance* v = team_VehicleOf(*enemy);
            if (team_IsVehicleTeam(*enemy) && v && !(v->condition & kVehAbandoned)) Message(team, 28762, 0, 45);
          }
        }
      }
      if (given.code == kOrderAssault && !extra.ownReaction) {
        // g. An assault first fires on its target.
        if (!team_HoldsOrder(record, team)) {
          sim_ReportTeamResult(&team, 2);
          extra.ownReaction = 1;
          SetStressLevel(team, 1);
          // Only the code changes, so the target and place already in the working order carry over
          // to the attack.
          working.code = kOrderAttack;
          Message(team, 28763, 2, 29);
        }
      } else if (!extra.ownReaction && infantry && (working.code == kOrderMoveTo || working.code == kOrderRunTo)) {
        // h. Moving into the fire it came from while well covered: stop.
        if (!team_HoldsOrder(record, team)) {
          FacingSide side = 0;
          const Facing v =
              map_FacingBetween(team.tile, int8_t(team.element), working.tile, int8_t(working.element), side);
          // Bit v of underFire says that fire comes from the direction of travel. Level 0 is
          // required, and since Halt sets 1, the rule does not fire again while that level lasts.
          if (v >= 0 && v < 8 && ((team.underFire >> v) & 1) && team.cover[v] > 256 &&
              (team.stressBits & kFiredUponBits) && StressLevel(team) == 0) {
            sim_ReportTeamResult(&team, 2);
            Halt(team, fallback);
            Message(team, 28764, 2, 40);
          }
        }
      } else if (!extra.ownReaction && given.code == kOrderAttack) {
        // i. An attack on a hidden team becomes fire at its last known point.
        const TeamInstance* target = TeamOf(given.targetTeam, given.targetSide);
        // A target that is out of sight is not followed: SetWorking drops it and the fire goes to
        // the place stored in the given order.
        if (target && target->visibility == 0 && !game_ShowEverything() &&
            !RuleFlag(record, kRuleSeeEnemy0, team.side)) {
          sim_ReportTeamResult(&team, 8);
          SetWorking(team, kOrderAttack, given.tile, given.element);
          team.waypointCount = 0;
          extra.ownReaction = 1;
          SetStressLevel(team, 1);
        }
      }
    }
  }
  if (!team.fireReacted && team.underFire != 0) team.fireReacted = 1;
  // Moving from 1 to 2 limits the trigger in rule a, which tests for 1, to a single evaluation.
  if (team.fireReaction == 1) team.fireReaction = 2;
  return extra.ownReaction;
}

// True means that the activity changed, or that the team is heading home or captive and its orders
// were left alone.
bool team_Think(GameRecord* record, TeamInstance* teamPtr) {
  if (!teamPtr) return false;
  TeamInstance& team = *teamPtr;
  // Keeps the activity as it was before this think.
  team.fourthOrder = team.currentOrder;
  g_seeEnemy = RuleFlag(record, kRuleSeeEnemy0, team.side);
  team_UpdateCommand(team);
  if ((team.stressBits & kHomewardBit) || team.status == kTeamPrisoner) return true;

  if (team_Reevaluate(record, team) == 1) {
    // Needed for reactions that did not go through SetWorking, such as an assault turned to fire
    // or a break left running; the activity then takes over the new serial.
    ++team.executingOrder.serial;
    Extra(team).orderIssued = 0;
  } else {
    // Copying the given order on each think without a reaction is what brings the team back to it
    // once a reaction has ended.
    team.executingOrder = team.newOrder;
    Extra(team).workingPrecise = Extra(team).givenPrecise;
  }

  const TeamOrder& w = team.executingOrder;
  uint8_t result = 0;
  switch (w.code) {
    case kOrderRestAt:
      result = team_SetActivity(team, kOrderRestAt, nullptr, team.destTile, team.destElement);
      break;
    case kOrderRoutTo:
    case kOrderBreak:
    case kOrderHideAt:
    case kOrderTakeCoverAt:
    case kOrderSneakTo:
    case kOrderMoveTo:
    case kOrderRunTo:
    case kOrderLedAway:
      result = team_MoveOrder(team, w.code);
      Extra(team).threatInViewAck = Extra(team).threatInView;
      team.newOrder.serial = team.currentOrder.serial;
      // Returning here skips ClearMemberProgress below, which would wipe the waypoints
      // team_MoveOrder has just given the members.
      return result != 0;
    case kOrderObserve:
      result = team_FireOrder(&team, -1);
      break;
    case kOrderSmokeAt:
      result = team_FireOrder(&team, 3);
      break;
    case kOrderDefendAt:
      // Out of reach, the team moves there while its working order stays a defence, so a later
      // think can turn the move into holding the place.
      result = team_WithinDefendReach(team, w.tile, w.element, Extra(team).workingPrecise)
                   ? team_SetActivity(team, kOrderDefendAt, nullptr, w.tile, w.element)
                   : team_SetActivity(team, kOrderMoveTo, nullptr, w.tile, w.element);
      break;
    case kOrderAttack:
      result = team_FireOrder(&team, 0);
      break;
    case kOrderAssault: {
      const TeamInstance* target = TeamOf(w.targetTeam, w.targetSide);
      result = team_Assault(&team, target, target ? target->tile : w.tile);
      break;
    }
    default:
      break;
  }
  // Progress is kept when a reaction interrupts a given move, so that the members can take up
  // their route where they left it.
  if (!(IsMove(team.newOrder.code) && w.code != team.newOrder.code)) ClearMemberProgress(team);
  team.newOrder.serial = team.currentOrder.serial;
  return result != 0;
}
