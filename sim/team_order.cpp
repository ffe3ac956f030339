// Team orders. The given order's serial runs one above the working order's and the activity's,
// which is what makes the scheduler run team think for the team.
#include "sim/team_order.h"

#include "data/db.h"
#include "data/setup.h"
#include "map/map.h"
#include "sim/sim.h"
#include "sim/sim_ai.h"
#include "sim/team_state.h"
#include "sim/veh.h"

namespace {

// An emptied action slot is due at once: Rest with nothing left to run.
void ClearSlot(ActionSlot& slot) {
  // Everything is reset first, so the duration copied on the next line is the default one, not
  // that of the action being dropped.
  slot = ActionSlot{};
  slot.elapsed = slot.duration;
}

// A side whose teams a player commands: every side of a network game, else the local side.
bool PlayerSide(uint8_t side) {
  // With no setup loaded, neither side counts as a player's.
  const GameSetup* setup = game_Setup();
  if (!setup) return false;
  return setup->network == 1 || setup->localSide == side;
}

// The facing a team's current goal asks for. No goal gives a heading until the goal module
// offers one, so the order's own facing rule applies.
bool TakeGoalHeading(TeamInstance&) { return false; }

// Blocks are 3 by 3 tiles. On a map 30 columns wide, tile 95 is row 3, column 5, which gives block
// 1 * 10 + 1 = 11. A tile off the map or a side above 1 reads as no danger.
uint8_t BlockDangerMask(const TeamInstance& team) {
  const int32_t columns = g_mapHeader.columns;
  if (columns <= 0 || team.tile < 0 || team.tile >= g_mapHeader.tileCount || team.side > 1) return 0;
  const int32_t blockColumns = columns / 3;
  const int32_t block = (team.tile / columns) / 3 * blockColumns + (team.tile % columns) / 3;
  if (block < 0 || size_t(block) >= g_mapBlocks.size()) return 0;
  return g_mapBlocks[size_t(block)].fire_direction[team.side];
}

// Reads both the new order's code and the team's facing, so team_SetOrder calls it only after both
// are settled. Emptying the driver's second slot makes it due at once, so he does not finish an
// old action before the vehicle responds.
void WakeDriver(TeamInstance& team, VehicleInstance& vehicle) {
  const int32_t code = team.newOrder.code;
  bool wake = code == kOrderSneakTo || code == kOrderMoveTo || code == kOrderRunTo;
  if (!wake && (code == kOrderAttack || code == kOrderSmokeAt)) {
    const VehicleType* type = g_units.Vehicle(vehicle.body.vehicleType);
    // For Attack and Smoke at the driver is woken only if the vehicle has a single mount and that
    // mount points elsewhere than the team's facing, since then the order calls for a turn.
    wake = map_FacingOfDirection(vehicle.mounts[0].direction) != int8_t(team.facing) && type && type->mounts == 1;
  }
  if (!wake) return;
  SoldierInstance* driver = team_SoldierAt(team.side, vehicle.crew[1]);
  if (!driver || driver->health >= kIncapacitated) return;
  if (driver->state >= kSoldierCaptive && driver->state <= kSoldierLedOff) return;
  const int32_t hand = driver->slots[1].code;
  // These three actions are left to run on even when the order would otherwise wake him.
  if (hand == 12 || hand == 17 || hand == 18) return;
  ClearSlot(driver->slots[1]);
}

}  // namespace

const char* team_OrderName(int32_t code) {
  switch (code) {
    case kOrderRestAt:
      return "Rest at";
    case kOrderRoutTo:
      return "Rout to";
    case kOrderBreak:
      return "Break";
    case kOrderHideAt:
      return "Hide at";
    case kOrderTakeCoverAt:
      return "Take Cover at";
    case kOrderObserve:
      return "Observe";
    case kOrderSmokeAt:
      return "Smoke at";
    case kOrderSneakTo:
      return "Sneak to";
    case kOrderDefendAt:
      return "Defend at";
    case kOrderMoveTo:
      return "Move to";
    case kOrderAttack:
      return "Attack";
    case kOrderRunTo:
      return "Run to";
    case kOrderAssault:
      return "Assault";
    default:
      return "";
  }
}

// Both limits are inclusive: a distance of exactly 9 is still within reach of a precise order.
bool team_WithinDefendReach(const TeamInstance& team, int16_t tile, uint8_t element, uint8_t precise) {
  const int16_t d = map_PositionDistance(team.tile, int8_t(team.element), tile, int8_t(element), 0);
  return d <= (precise ? 9 : 13);
}

// Fills only newOrder; the working order and the activity keep their contents. The serial is
// written near the end, after the target, the flags and the facing.
void team_SetOrder(TeamInstance& team, int32_t code, int16_t tile, uint8_t element, const TeamInstance* target,
                   uint8_t orderIssued, uint8_t precise) {
  if (tile == -1 && !target) return;
  // An order without a code keeps the team's manner: a team that is hiding or sneaking gets Hide
  // at, any other gets Defend at.
  if (code == kOrderNone)
    code = (team.currentOrder.code == kOrderHideAt || team.currentOrder.code == kOrderSneakTo) ? kOrderHideAt
                                                                                               : kOrderDefendAt;
  if (!orderIssued && team_IsCrewTeam(team)) return;

  // The old route is void, so the team and its active members start again from the beginning, with
  // no step pending.
  team.waypointIndex = 0;
  uint8_t cursor = 0;
  while (SoldierInstance* s = team_NextActiveMember(team, cursor)) {
    s->waypoint = 1;
    s->stepTile = -1;
  }

  TeamOrder& given = team.newOrder;
  given.tile = target ? target->tile : tile;
  given.element = target ? target->element : element;
  given.code = code;
  if (target) {
    given.targetTeam = target->index;
    given.targetSide = target->side;
    if (target->side == team.side) {
      // The inner call has no target team, so it cannot recurse again. It passes orderIssued as 0,
      // so the replacement does not count as an issued order.
      team_SetOrder(team, kOrderDefendAt, team.tile, team.element, nullptr, 0, 0);
      return;
    }
  } else {
    given.targetTeam = -1;
    given.targetSide = 255;
  }

  TeamStateExtra* extra = team_Extra(team);
  if (extra) {
    extra->orderIssued = orderIssued;
    extra->givenPrecise = precise;
  }

  VehicleInstance* vehicle = team_IsVehicleTeam(team) ? team_VehicleOf(team) : nullptr;
  const bool reversing = vehicle && vehicle->driveState == 1;
  // A reversing vehicle keeps its facing. Otherwise a remembered facing (255 means none) wins
  // while status is 0. Failing that a facing is chosen, except for an order issued during setup,
  // which leaves the present facing alone.
  if (!reversing && !(team.status == 0 && TakeGoalHeading(team))) {
    if (team.markByte != 255 && team.status == 0)
      team.facing = team.markByte;
    else if (!(orderIssued && sim_BattleSettingUp()))
      team_ChooseFacing(team);
  }
  // Remembering the facing here is what lets the next order given at status 0 reuse it instead of
  // choosing afresh.
  if (orderIssued || PlayerSide(team.side)) team.markByte = team.facing;
  if (team.commandLevel > 0 && extra) extra->ownReaction = 0;

  const uint32_t working = uint32_t(team.executingOrder.serial), activity = uint32_t(team.currentOrder.serial);
  // With a working serial of 7 and an activity serial of 9 the order gets 10. The given order's
  // own old serial is not read, so a second order given before the first is taken up gets the same
  // number and replaces it.
  given.serial = int32_t((working > activity ? working : activity) + 1);

  team.arrivedCount = 0;
  if (vehicle) WakeDriver(team, *vehicle);
}

// Tries its sources in turn: the point of an Attack activity that lies elsewhere, the danger mask,
// the remembered facing, and last the deployment facing. It reads currentOrder, not newOrder, so
// while an order is being given it still sees the previous activity.
void team_ChooseFacing(TeamInstance& team) {
  const TeamStateExtra* extra = team_Extra(team);
  const uint8_t mask = uint8_t(BlockDangerMask(team) | (extra ? extra->seenEnemyMask : 0) | team.underFire);
  const TeamOrder& activity = team.currentOrder;
  const bool away = activity.tile != team.tile || activity.element != team.element;
  if (away && activity.code == kOrderAttack) {
    FacingSide side = 1;
    const Facing f = map_FacingBetween(team.tile, int8_t(team.element), activity.tile, int8_t(activity.element), side);
    // A result outside 0 to 7 is no usable heading, and the team keeps the facing it had.
    if (f >= 0 && f < 8) team.facing = uint8_t(f);
  } else if (mask != 0) {
    // A remembered facing that already covers one of the dangers is kept, so the team does not
    // swing between several threats.
    if (team.markByte != 255 && (mask & (1u << (team.markByte & 7)))) {
      team.facing = team.markByte;
    } else {
      const uint8_t other = team.side == 0 ? 1 : 0;
      int f = EdgeFacing[other] & 7;
      // Turns clockwise from the other side's edge facing to the first danger. Starting at 6 with
      // only bit 1 set it passes 7 and 0 and stops at 1. The mask is not zero here, so a set bit
      // is always found.
      for (int turns = 0; turns < 8 && !(mask & (1u << f)); ++turns) f = (f + 1) & 7;
      team.facing = uint8_t(f);
    }
  } else if (team.markByte != 255) {
    team.facing = team.markByte;
  } else {
    uint8_t facing = 0;
    team_DefaultFacing(team, facing);
    team.facing = facing;
  }
  if (TeamStateExtra* x = team_Extra(team)) x->scanArc = 2;
}

uint8_t team_DefaultFacing(TeamInstance& team, uint8_t& facing) {
  const int32_t columns = g_mapHeader.columns;
  // A team without a destination is treated as bound for tile 0, which keeps the divisions below
  // in range.
  const int32_t tile = team.destTile < 0 ? 0 : team.destTile;
  const int32_t blockColumn = columns > 0 ? (tile % columns) / 3 : 0;
  const int32_t blockRow = columns > 0 ? (tile / columns) / 3 : 0;
  const uint8_t other = team.side == 0 ? 1 : 0;
  int32_t f = int8_t(sim_AiServices().facingToNearestZone(int8_t(blockColumn), int8_t(blockRow), int8_t(other)));
  // Folds a result one turn out of range back into 0 to 7: -1 becomes 7 and 8 becomes 0.
  if (f < 0)
    f += 8;
  else if (f > 7)
    f -= 8;
  facing = uint8_t(f & 7);
  return uint8_t(1u << facing);
}

void team_LiftMembers(TeamInstance& team) {
  for (int slot = 0; slot < kTeamMemberSlots; ++slot) {
    const SoldierInstance* s = team_SoldierAt(team.side, team.body.members[slot]);
    // Empty member slots and soldiers off the map have nothing to clear.
    if (!s || s->tile < 0) continue;
    if (map_ElementOccupancy(s->tile, int8_t(s->element), -1, -1, 0) > 0)
      map_ClearOccupant(s->tile, int8_t(s->element), 1);
  }
}

void team_LiftFromMap(TeamInstance& team) {
  if (!team_IsVehicleOrGunTeam(team)) {
    team_LiftMembers(team);
    return;
  }
  // The footprint is cleared only while the team's element still reads 3. Otherwise nothing is
  // changed, and a gun's crew is left as it is too.
  if (team.tile >= 0 && map_ElementOccupancy(team.tile, int8_t(team.element), -1, -1, 1) == 3) {
    map_ClearOccupant(team.tile, int8_t(team.element), 3);
    // A gun's crew stands beside it: lifting the gun takes them off their elements too.
    if (VehicleInstance* gun = team_IsGunTeam(team) ? team_VehicleOf(team) : nullptr)
      veh_GunCrewState(*gun, kGunLifted, 0);
  }
}
