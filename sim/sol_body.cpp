// Body slot movement by the team's activity: the route waypoint by waypoint, cover near its end,
// leap-frogging while the team advances, the loader staying with his gunner, and the rout home.
#include "sim/sol_body.h"

#include "data/db.h"
#include "data/game.h"
#include "map/map.h"
#include "base/com.h"
#include "sim/sim_ai.h"
#include "sim/sim_hook.h"
#include "sim/sim_queue.h"
#include "sim/sol.h"
#include "sim/sol_captive.h"
#include "sim/sol_choice.h"
#include "sim/sol_step.h"
#include "sim/sol_think.h"
#include "sim/team_member.h"
#include "sim/team_order.h"
#include "sim/team_position.h"
#include "sim/team_state.h"

namespace {

// Decides where a soldier's body goes next and at what gait. sol_MoveByOrder turns the team's
// order into a gait and engage and hide flags for sol_MoveOnRoute, which either follows waypoints
// or calls sol_SeekCover; a loader may go through sol_FollowGunner and a routing man through
// sol_Rout. The chosen place is kept in coverTile and coverElement, even when it is only a
// waypoint, and must be set before sol_StartStep is called. legMode carries the phase from one
// call to the next, and each soldier's bounding flag is mirrored in the team's boundingCount.
TeamInstance* TeamAt(uint8_t side, int16_t index) {
  if (side > 1 || index < 0 || size_t(index) >= g_units.teams[side].size()) return nullptr;
  return &g_units.teams[side][size_t(index)];
}
// Accepts null, so results of TeamAt can be passed straight in.
bool Active(const TeamInstance* t) { return t && t->body.teamType != -1 && t->status <= kTeamActive1; }
TeamInstance* ActivityTarget(const TeamInstance& t) {
  return TeamAt(t.currentOrder.targetSide, t.currentOrder.targetTeam);
}
int16_t Distance(int16_t t1, uint8_t e1, int16_t t2, uint8_t e2, uint8_t heights = 0) {
  return map_PositionDistance(t1, int8_t(e1), t2, int8_t(e2), heights);
}
uint8_t FacingTo(int16_t t1, uint8_t e1, int16_t t2, uint8_t e2) {
  FacingSide side = 0;
  return uint8_t(map_FacingBetween(t1, int8_t(e1), t2, int8_t(e2), side));
}
// A facing outside 0..7 is in no mask; the range test also keeps the shift within the byte.
bool InMask(uint8_t mask, uint8_t facing) { return facing < 8 && (mask & (1u << facing)); }
// A new tile restarts the progress measurement at 999. Changing only the element within the same
// tile keeps the best distance so far.
void SetDestination(SoldierInstance& s, int16_t tile, uint8_t element) {
  if (tile != s.coverTile) s.coverBestDistance = 999;
  s.coverTile = tile;
  s.coverElement = element;
}
// A slot without a known weapon type counts as not free, so the soldier stays put while firing or
// loading.
bool WeaponMovesFreely(const SoldierInstance& s) {
  const WeaponType* wt = g_units.Weapon(sol_SlotWeaponType(s, s.fire.slot));
  return wt && (wt->flags & 0x01);
}
SoldierInstance* Gunner(const TeamInstance& t) { return team_SoldierAt(t.side, t.roles[1]); }

}  // namespace

// Returns nonzero when something was done for the body. Hands busy aiming, or firing or loading a
// weapon that does not move freely, hold the soldier in place, and only his stance may change.
uint8_t sol_MoveByOrder(SoldierInstance& soldier) {
  TeamInstance* t = sol_TeamOf(soldier);
  if (!t) return 0;
  SoldierInstance& s = soldier;
  const int32_t hands = s.slots[kWeaponSlot].code;
  if (hands == kActionAim || ((hands == kActionFire || hands == kActionLoad) && !WeaponMovesFreely(s)))
    return sol_ChangeStance(s, sol_ChoosePosture(*t, s, 1, s.tile, s.element));
  const bool reloading = hands == kActionReload;
  // Kept because sol_MoveOnRoute may overwrite legMode, and the delay further down needs to know
  // that he was holding.
  const int32_t seekBefore = s.legMode;

  TeamInstance* served = TeamAt(t->side, t->servedTeam);
  // A team serving another goes after it when the served team is no longer at the destination,
  // there is no route, or this soldier has stopped making progress. Teams already heading home are
  // left out.
  if (t->status == kTeamActive1 && Active(served) && !(t->stressBits & kTeamHomewardBit) &&
      (served->tile != t->destTile || t->waypointCount == 0 || s.coverNoProgress > 2)) {
    team_BuildRoute(*t, served->tile);
    const int32_t code =
        served->newOrder.code == kOrderSneakTo || served->newOrder.code == kOrderHideAt ? kOrderSneakTo : kOrderRunTo;
    team_SetOrder(*t, code, served->tile, served->element, nullptr, 1, 0);
    team_SetAiSplitState(*served, 1);
  }

  int32_t code = t->currentOrder.code;
  // Any code outside 1..17 is handled as 8: run along the route with no threat to engage or hide
  // from.
  if (code < 1 || code > 17) code = 8;
  uint8_t acted = 0;
  switch (code) {
    case kOrderRestAt:
      // His own tile becomes the destination, so he looks for a place around where he stands. If
      // no step comes of it he rests, and the call still reports that it acted.
      SetDestination(s, s.tile, s.element);
      s.legMode = kSeekResting;
      acted = sol_MoveOnRoute(s, kActionMove, 0, 1, ActivityTarget(*t), t->currentOrder.tile);
      if (!acted) sol_SetRest(s, kBodySlot);
      acted = 1;
      break;
    case kOrderRoutTo:
    case kOrderLedAway:
      sol_Rout(s);
      acted = 1;
      break;
    case 8:
    case 9:
    case 12:
      acted = sol_MoveOnRoute(s, kActionRun, 0, 0, nullptr, -1);
      break;
    default: {
      const int32_t stress = sol_StressLevel(*t);
      const uint8_t engage =
          code == kOrderObserve || code == kOrderSmokeAt || code == kOrderAttack || code == kOrderAssault;
      // A team ordered to hide only favours hidden places once its stress is above 1.
      const uint8_t hide = code == kOrderBreak || code == kOrderSneakTo || (code == kOrderHideAt && stress > 1);
      int32_t gait;
      // The first match wins: quiet orders sneak, a run order runs, a team with a scan mask
      // sneaks, and only then does stress choose between walking and running.
      if (code == kOrderHideAt || code == kOrderSneakTo || code == kOrderDefendAt ||
          (t->teamClass == 4 && t->visibility == 0 && code != kOrderRunTo))
        gait = kActionSneak;
      else if (code == kOrderRunTo)
        gait = kActionRun;
      else if (t->scanMask)
        gait = kActionSneak;
      else
        gait = stress <= 1 ? kActionMove : kActionRun;
      acted = sol_MoveOnRoute(s, gait, engage, hide, ActivityTarget(*t), t->currentOrder.tile);
      break;
    }
  }

  // Men leaving a held position set off at different times. Team 3 waits 12 longer, and its man in
  // roles[0] another 20 when 5 are present, so he starts behind the others. The roll makes this
  // likelier for experienced soldiers.
  if (seekBefore == kSeekHolding && s.legMode == kSeekOnRoute && code != kOrderRunTo &&
      COM_Roll1To511() < s.body.experience) {
    ActionSlot& body = s.slots[kBodySlot];
    body.duration += 4 * s.team;
    if (t->roles[0] == s.index) body.duration += 4 * t->membersPresent;
  }
  // Read after the move was chosen: legs doing anything but resting or holding a stance break off
  // a reload, and the hands go to rest.
  const int32_t legs = s.slots[kBodySlot].code;
  if (reloading && legs != kActionRest && legs != kActionProne && legs != kActionCrouch && legs != kActionStand)
    sol_SetRest(s, kWeaponSlot);
  return acted;
}

// Moves the soldier's own waypoint on by at most one per call and points his destination at it.
// Indexes up to and including count are used, hence the cap at kTeamWaypoints - 1.
void sol_AdvanceWaypoint(const TeamInstance& team, SoldierInstance& soldier) {
  int32_t w = soldier.waypoint;
  const int32_t count = std::min<int32_t>(team.waypointCount, kTeamWaypoints - 1);
  if ((w > 0 || team.waypointCount > 0) && w >= 0 && w < kTeamWaypoints) {
    const Waypoint& here = team.waypoints[w];
    const int16_t d = Distance(here.tile, here.element, soldier.tile, soldier.element);
    // The starting point is left from 6 away, later ones from 3: at distance 5 waypoint 0 is
    // passed but waypoint 1 is not.
    if (d <= (w == 0 ? 6 : 3) && w < count) {
      ++w;
    } else if (w + 1 <= count) {
      const Waypoint& next = team.waypoints[w + 1];
      const TeamType* type = g_units.Team(team.side, team.body.teamType);
      // Cuts the corner when the next point is already nearer than this one and can be reached
      // directly. A point with facing 1 may not be skipped this way.
      if (here.facing != 1 && Distance(next.tile, next.element, soldier.tile, soldier.element) < d &&
          map_MoveCostBetween(type ? int8_t(type->aiKind) : 0, soldier.tile, next.tile, int8_t(soldier.element),
                              int8_t(next.element)) > 0)
        ++w;
    }
  }
  if (w > 0 && w <= count) {
    SetDestination(soldier, team.waypoints[w].tile, team.waypoints[w].element);
  } else {
    // At waypoint 0 or beyond the end he heads for the team's final destination, and his index is
    // set again from the team's progress.
    SetDestination(soldier, team.destTile, team.destElement);
    w = std::min<int32_t>(team.waypointIndex + 1, count);
  }
  soldier.waypoint = int16_t(w);
}

// Handles the loader first, then bounding, then the choice between route and cover. A return of 0
// means that no step was started.
uint8_t sol_MoveOnRoute(SoldierInstance& soldier, int32_t gait, uint8_t engage, uint8_t hide,
                        const TeamInstance* threat, int16_t threatTile) {
  TeamInstance* t = sol_TeamOf(soldier);
  if (!t) return 0;
  SoldierInstance& s = soldier;
  const bool nearEnd = s.waypoint >= t->waypointCount - 1;
  const uint8_t mark = s.waypoint >= 0 && s.waypoint < kTeamWaypoints ? t->waypoints[s.waypoint].facing : 0;
  // On a last point marked 1 he keeps walking the route instead of breaking off to search for
  // cover.
  const bool lastLeg = mark == 1 && s.waypoint == t->waypointCount - 1;
  const int32_t activity = t->currentOrder.code;

  SoldierInstance* gunner = Gunner(*t);
  // Only once the team has finished its route; until then the loader walks it like the others. A
  // result of 0 falls through to the normal movement.
  if (t->roles[2] == s.index && s.moraleState > kMoraleBroken && gunner && t->waypointIndex == t->waypointCount)
    if (uint8_t r = sol_FollowGunner(*t, *gunner, s)) return r;

  const int16_t half = int16_t(t->membersPresent / 2);
  const uint8_t toDest = FacingTo(s.tile, s.element, t->destTile, t->destElement);
  // Fewer than half may bound at the point where another man joins. With 5 present half is 2, so
  // at a count of 2 the next bounding man to come through gives up his place. Flag and count have
  // to change together, or the limit drifts.
  if (t->boundingCount >= half) {
    if (s.bounding) {
      --t->boundingCount;
      s.bounding = 0;
    }
  } else if (s.bounding && (activity == kOrderMoveTo || activity == kOrderRunTo)) {
    const int16_t fromTeam = Distance(s.tile, s.element, t->tile, t->element);
    // Mask 199 has bits 0, 1, 2, 6 and 7 set, that is the facing to the destination and two on
    // either side once rotated. The team has then overtaken him by more than 8 and his bound is
    // over.
    const bool teamAhead =
        fromTeam > 8 && InMask(COM_RotateFacingMask(199, toDest & 7), FacingTo(s.tile, s.element, t->tile, t->element));
    if (teamAhead || Distance(s.tile, s.element, t->destTile, t->destElement) < 13 ||
        team_InMoveRange(*t, &s, s.tile, s.element)) {
      --t->boundingCount;
      s.bounding = 0;
    } else if (s.legMode == kSeekCover) {
      return sol_StartStep(s, gait);
    }
  } else if (!s.bounding && s.legMode == kSeekOnRoute && s.state != 2 && s.body.experience >= COM_Roll1To511()) {
    const uint8_t fromTeam = FacingTo(t->tile, t->element, s.tile, s.element);
    const uint8_t teamToDest = FacingTo(t->tile, t->element, t->destTile, t->destElement);
    // Mask 131 covers one facing either side of the team's direction of travel, so only men more
    // than 4 ahead of the team start a bound.
    if (InMask(COM_RotateFacingMask(131, teamToDest & 7), fromTeam) &&
        Distance(s.tile, s.element, t->tile, t->element) > 4 && activity == kOrderMoveTo) {
      // sol_SeekCover searches around coverTile, so his own tile makes him look for cover where he
      // is.
      SetDestination(s, s.tile, s.element);
      s.bounding = 1;
      ++t->boundingCount;
      s.legMode = kSeekCover;
      return sol_SeekCover(s, gait, engage, hide, threat, threatTile);
    }
  }

  const bool inRadius = team_InMoveRange(*t, &s, s.coverTile, s.coverElement);
  if (s.legMode != kSeekCover) {
    if (s.legMode == kSeekHolding) {
      // An enemy close by ends the holding at once and starts a new search.
      if (s.closeThreat) return sol_SeekCover(s, gait, engage, hide, threat, threatTile);
      if (nearEnd && inRadius && !lastLeg) return sol_StartStep(s, gait);
    } else if ((nearEnd && inRadius) || s.closeThreat) {
      if (!lastLeg) {
        // Near the end the search centres on the team's destination instead of the last waypoint.
        SetDestination(s, t->destTile, t->destElement);
        return sol_SeekCover(s, gait, engage, hide, threat, threatTile);
      }
    }
    sol_AdvanceWaypoint(*t, s);
    s.legMode = kSeekOnRoute;
    return sol_StartStep(s, gait);
  }

  int16_t contactDistance = 1000;
  const TeamInstance* contact = sol_ContactTeam(*t, &contactDistance);
  const bool free = map_ElementOccupancy(s.coverTile, int8_t(s.coverElement), s.tile, int8_t(s.element), 0) == 0;
  // Moves on from cover only if the place is free, no enemy is close and the contact, if any, is
  // 30 or more away. With a contact at 25 he searches again instead.
  if (free && !s.closeThreat && (!contact || contactDistance > 29)) {
    if (!nearEnd || !inRadius || lastLeg) {
      sol_AdvanceWaypoint(*t, s);
      s.legMode = kSeekOnRoute;
      return sol_StartStep(s, gait);
    }
    // At the end of the route he first tries to reach the place already chosen; a new search
    // follows only if no step can be started.
    if (uint8_t r = sol_StartStep(s, gait)) return r;
  }
  return sol_SeekCover(s, gait, engage, hide, threat, threatTile);
}

// Chooses a place around the current destination. The enemy to consider is the given threat, else
// the team's contact, else the soldier's fire target, skipping teams that are not active.
uint8_t sol_SeekCover(SoldierInstance& soldier, int32_t gait, uint8_t engage, uint8_t hide, const TeamInstance* threat,
                      int16_t threatTile) {
  TeamInstance* t = sol_TeamOf(soldier);
  if (!t) return 0;
  SoldierInstance& s = soldier;
  const TeamInstance* q = Active(threat) ? threat : nullptr;
  if (!q) {
    int16_t d = 0;
    const TeamInstance* contact = sol_ContactTeam(*t, &d);
    if (Active(contact)) q = contact;
  }
  if (!q) {
    const TeamInstance* target = TeamAt(s.fire.targetSide, s.fire.targetTeam);
    if (Active(target)) q = target;
  }
  const int16_t qTile = q ? q->tile : threatTile;
  // Without an enemy tile, or with one equal to his own, there is no direction to engage or hide
  // from.
  if (qTile < 0 || qTile == s.tile) engage = hide = 0;

  SoldierInstance* gunner = Gunner(*t);
  if (t->roles[2] == s.index && s.moraleState > kMoraleBroken && gunner) return sol_FollowGunner(*t, *gunner, s);

  // No time for a search: he runs for the destination he already has.
  if (s.closeThreat) return sol_StartStep(s, kActionRun);
  s.scanMask = team_WatchMask(*t, q, 0);
  int16_t tile = s.tile;
  uint8_t element = s.element;
  const int32_t skill = t->roles[1] == s.index ? 0 : s.body.experience;
  s.value = sol_ChoosePosition(*t, &s, nullptr, tile, element, s.coverTile, s.coverElement, engage, hide, skill, q,
                               qTile, 0, 0, 0);
  // A value of 0 or less keeps the old destination.
  if (s.value > 0) SetDestination(s, tile, element);
  const bool nearEnd = s.waypoint >= t->waypointCount - 1;
  if ((s.tile != s.coverTile || s.element != s.coverElement) && nearEnd) s.legMode = kSeekCover;
  // Below 10 the new destination is stored but no step starts, and the caller gets 0.
  if (s.counter >= 10) return sol_StartStep(s, gait);
  return 0;
}

// Copies the gunner's pace and keeps the loader beside him. While the gunner is on the route, or
// has left the map, the loader takes over his destination; otherwise he looks for a place around
// the gunner.
uint8_t sol_FollowGunner(TeamInstance& team, SoldierInstance& gunner, SoldierInstance& soldier) {
  SoldierInstance& s = soldier;
  const int32_t legs = gunner.slots[kBodySlot].code;
  const int32_t gait = legs == kActionRun || team.currentOrder.code == kOrderRunTo ? kActionRun
                       : legs == kActionSneak                                      ? kActionSneak
                                                                                   : kActionMove;
  if ((gunner.legMode == kSeekOnRoute && gunner.coverTile >= 0) || gunner.state == kSoldierLeftMap) {
    SetDestination(s, gunner.coverTile, gunner.coverElement);
    s.legMode = kSeekOnRoute;
  } else {
    const TeamInstance* target = TeamAt(gunner.fire.targetSide, gunner.fire.targetTeam);
    s.scanMask = team_WatchMask(team, target, 0);
    int16_t tile = s.tile;
    uint8_t element = s.element;
    // A loader within 3 who is already settled skips the search. tile and element then still hold
    // his own place, which becomes the destination.
    if (map_PositionDistance(s.tile, int8_t(s.element), gunner.tile, int8_t(gunner.element), 1) > 3 ||
        (s.legMode != kSeekCover && s.legMode != kSeekHolding)) {
      // Near the gunner first (within the team's move radius), anywhere around him when nothing there.
      s.value = sol_ChoosePosition(team, &s, nullptr, tile, element, gunner.tile, gunner.element, 0, 0, 0, target,
                                   target ? target->tile : -1, 0, 0, 0);
      s.legMode = kSeekCover;
      if (s.value == 0)
        s.value = sol_ChoosePosition(team, &s, nullptr, tile, element, gunner.tile, gunner.element, 0, 0, 0, target,
                                     target ? target->tile : -1, 0, 0, 1);
    }
    SetDestination(s, tile, element);
  }
  return sol_StartStep(s, gait);
}

// Takes a routing man out of his team, sends him towards his side's exit, and lets him shed load
// or surrender on the way. Returns 1 on surrender, otherwise what sol_StartStep gives.
uint8_t sol_Rout(SoldierInstance& soldier) {
  SoldierInstance& s = soldier;
  TeamInstance* t = sol_TeamOf(s);
  if (!t) return 0;
  if (t->membersPresent > 1 && t->currentOrder.code != kOrderRoutTo) {
    TeamInstance* own = team_SplitOff(*t, s);
    // Cleared so that the new team gets its own route home below.
    if (own) own->stressBits &= ~kTeamHomewardBit;
    // Reported for the old team, so it must come before t is switched to the new one.
    if (t->ai && sim_AiServices().teamCurrentGoal(t->ai)) sim_ReportTeamResult(t, 5);
    if (own) t = own;
  }
  if (!(t->stressBits & kTeamHomewardBit)) {
    if (const GameRecord* record = game_Current(); record && t->side <= 1) {
      // The route leads to the middle of the exit zone as a tile index: columns 10 to 20 and rows
      // 0 to 4 give column 15, row 2, which is tile 215 on a map 100 wide. The homeward bit keeps
      // this from being repeated on later calls.
      const ExitRect& zone = record->exits[t->side];
      const int16_t column = int16_t((zone.x1 + zone.x2) / 2), row = int16_t((zone.y1 + zone.y2) / 2);
      team_BuildRoute(*t, int16_t(row * g_mapHeader.columns + column));
    }
    t->stressBits |= kTeamHomewardBit;
  }
  if (s.waypoint >= 0 && s.waypoint <= t->waypointCount && s.waypoint < kTeamWaypoints)
    SetDestination(s, t->waypoints[s.waypoint].tile, 5);

  if (s.legMode == kSeekOnRoute) {
    // Weapons go from slot 0 upwards until three times the load fits his physical rating: at 200 a
    // load of 67 is too much and 66 is not. The test runs again before each slot.
    for (uint8_t slot = 0; slot <= 3 && 3 * s.encumbrance > s.body.physical; ++slot) {
      WeaponInstance* w = sol_Weapon(s.weapons[slot]);
      if (!w) continue;
      sol_DropWeapon(s, *w, slot, 0);
      if (s.state != kSoldierCaptive) sol_SetRest(s, kWeaponSlot);
    }
  }

  int16_t contactDistance = 1000;
  sol_ContactTeam(*t, &contactDistance);
  if ((t->currentOrder.code == kOrderRoutTo || sol_StressLevel(*t) > 1) && contactDistance < 20) {
    // He gives himself up to the first steady enemy team in the list closer than 15, which need
    // not be the nearest.
    for (TeamInstance& e : g_units.teams[1 - (s.side & 1)]) {
      if (!Active(&e) || sol_StressLevel(e) > 1) continue;
      if (Distance(s.tile, s.element, e.tile, e.element) >= 15) continue;
      sol_Surrender(s, e.index, 0);
      return 1;
    }
  }

  // The second bound keeps the increased index inside the waypoint array.
  if (Distance(s.tile, s.element, s.coverTile, s.coverElement) <= 6 && s.waypoint < t->waypointCount &&
      s.waypoint + 1 < kTeamWaypoints) {
    ++s.waypoint;
    SetDestination(s, t->waypoints[s.waypoint].tile, 5);
  }
  s.legMode = kSeekOnRoute;
  s.condition = kCondGood;
  return sol_StartStep(s, kActionRun);
}
