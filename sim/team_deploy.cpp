// Placing a team on the map at deployment: its members around the point (the gunner's crew beside him)
// or its vehicle, then its first order; a failed placement puts the team back where it stood.
#include <algorithm>

#include "data/db.h"
#include "map/map.h"
#include "sim/sol.h"
#include "sim/sol_choice.h"
#include "sim/sol_exposure.h"
#include "sim/sol_plan.h"
#include "sim/sol_step.h"
#include "sim/sol_think.h"
#include "sim/team_member.h"
#include "sim/team_order.h"
#include "sim/team_position.h"
#include "sim/team_state.h"
#include "sim/team_vis.h"
#include "sim/veh.h"

namespace {
constexpr int32_t kVehicleWeight = 256;
// A team is placed only on ground its side holds alone, so no member or vehicle of a team set up
// at the edge of its zone ends up a tile beyond it.
constexpr uint8_t kOwnGround = 1;

void ClearSlots(SoldierInstance& s) {
  sol_SetRest(s, kBodySlot);
  sol_SetRest(s, kWeaponSlot);
}

uint8_t SeenEnemyMask(const TeamInstance& t) {
  const TeamStateExtra* x = team_Extra(t);
  return x ? x->seenEnemyMask : 0;
}

bool IsPostHolder(const TeamInstance& t, int16_t index) {
  return index >= 0 &&
         (t.roles[kPostLoader] == index || t.roles[kPostSpotter] == index || t.roles[kPostFourth] == index);
}

// True when a post placed before this one (loader, then spotter) has the same holder.
bool IsEarlierPost(const TeamInstance& t, int post, int16_t index) {
  for (int earlier : {kPostLoader, kPostSpotter}) {
    if (earlier == post) return false;
    if (t.roles[earlier] == index) return true;
  }
  return false;
}

void Recompute(TeamInstance& t) {
  team_UpdatePosition(t);
  team_UpdateStatistics(t);
  team_ComputeSideCohesion(t.side);
}
}  // namespace

uint8_t team_PlaceMember(TeamInstance& t, SoldierInstance& s, int16_t tile, uint8_t element) {
  s.scanMask = SeenEnemyMask(t);
  s.coverFacingMask = team_WatchMask(t, nullptr, 0);
  int16_t spotTile = s.tile;
  uint8_t spotElement = s.element;
  const int32_t score = sol_ChoosePosition(t, &s, nullptr, spotTile, spotElement, tile, element, 0, 0, s.value, nullptr,
                                           -1, 0, kOwnGround, 0);
  if (score <= 0 || spotTile < 0) {
    map_SetOccupant(s.tile, int8_t(s.element), 1, s.side);
    return 0;
  }
  map_SetOccupant(spotTile, int8_t(spotElement), 1, s.side);
  s.tile = spotTile;
  s.element = spotElement;
  s.facing = t.facing;
  s.stance = sol_ChoosePosture(t, s, 1, spotTile, spotElement);  // the posture for his place
  s.coverTile = s.positionA = s.positionB = spotTile;
  s.coverElement = s.elementA = s.elementB = spotElement;
  sol_UpdateExposure(s);
  return 1;
}

uint8_t team_PlaceMembers(TeamInstance& t, int16_t tile, uint8_t element) {
  team_AssignCrewPosts(t, -1);
  uint8_t result = 1;
  for (int16_t row : t.body.members) {
    SoldierInstance* s = team_SoldierAt(t.side, row);
    if (!s) continue;
    s->stepMark = 255;
    sol_UpdateLoad(*s);
    if (IsPostHolder(t, s->index)) continue;  // placed with the gunner
    if (team_PlaceMember(t, *s, tile, element) != 1) result = 0;
    if (t.roles[kPostGunner] == s->index) {
      for (int post : {kPostLoader, kPostSpotter, kPostFourth}) {
        SoldierInstance* crew = team_SoldierAt(t.side, t.roles[post]);
        if (!crew || crew == s) continue;
        // A soldier holding two posts (the leader spotting as loader) is placed once: a second
        // placement would leave his first element marked with nobody on it.
        if (IsEarlierPost(t, post, crew->index)) continue;
        if (team_PlaceMember(t, *crew, s->tile, s->element) != 1) result = 0;
        ClearSlots(*crew);
      }
    }
    ClearSlots(*s);
    s->legMode = kSeekStaying;
  }
  if (!result && t.tile >= 0 && t.tile != tile) {
    // Put the whole team back at its old place.
    team_LiftMembers(t);
    const int16_t oldTile = t.tile;
    const uint8_t oldElement = t.element;
    team_PlaceMembers(t, oldTile, oldElement);
  }
  return result;
}

uint8_t team_PlaceVehicle(TeamInstance& t, int16_t tile, uint8_t element) {
  VehicleInstance* v = team_VehicleOf(t);
  if (!v) return 0;
  v->scanMasks[0] = SeenEnemyMask(t);
  const int16_t direction = int16_t(t.facing * 16);
  for (InstanceMount& m : v->mounts) m.direction = m.wantedDirection = direction;
  int16_t spotTile = v->tile;
  uint8_t spotElement = v->element;
  const int32_t score = sol_ChoosePosition(t, nullptr, v, spotTile, spotElement, tile, element, 0, 0, kVehicleWeight,
                                           nullptr, -1, 0, kOwnGround, 0);
  if (score <= 0 || spotTile < 0) {
    if (v->tile >= 0) map_SetOccupant(v->tile, int8_t(v->element), 3, t.side);
    return 0;
  }
  v->tile = v->prevTile = v->destTile = spotTile;
  v->element = v->prevElement = v->destElement = spotElement;
  v->sub[0] = v->sub[1] = 5;
  map_SetOccupant(spotTile, int8_t(spotElement), 3, t.side);
  for (int16_t c : v->crew)
    if (SoldierInstance* s = team_SoldierAt(t.side, c)) {
      s->scanMask = SeenEnemyMask(t);
      ClearSlots(*s);
    }
  if (team_IsGunTeam(t)) veh_GunCrewState(*v, 1, 0);
  veh_Think(*v);
  return 1;
}

uint8_t team_DeployAt(TeamInstance& t, int16_t tile, uint8_t element, uint8_t placedByPlayer) {
  t.destTile = tile;
  t.destElement = element;
  if (TeamStateExtra* x = team_Extra(t)) x->orderIssued = placedByPlayer;
  t.currentOrder.code = kOrderHideAt;
  t.currentOrder.tile = tile;
  t.currentOrder.element = element;
  t.currentOrder.targetTeam = -1;
  t.currentOrder.targetSide = 255;
  if (!placedByPlayer) {
    uint8_t facing = t.facing;
    team_DefaultFacing(t, facing);
    t.facing = facing;
  }
  const uint8_t placed =
      team_IsVehicleOrGunTeam(t) ? team_PlaceVehicle(t, tile, element) : team_PlaceMembers(t, tile, element);
  Recompute(t);
  const int32_t order = team_IsVehicleTeam(t) ? kOrderDefendAt : kOrderHideAt;
  if (placed) {
    team_SetOrder(t, order, tile, element, nullptr, placedByPlayer, 0);
    t.executingOrder.code = order;
    t.executingOrder.tile = t.destTile;
    t.executingOrder.element = t.destElement;
    t.executingOrder.targetTeam = -1;
    t.executingOrder.targetSide = 255;
    t.visibility = kVisHidden;
    team_UpdateVisibility(t);
  }
  return placed;
}
