// Threat choice, team facing masks, move radius, cover and retreat tiles, and position choice.
#include "sim/team_position.h"

#include <algorithm>

#include "data/db.h"
#include "data/setup.h"
#include "map/los.h"
#include "map/map.h"
#include "base/com.h"
#include "sim/com_contest.h"
#include "sim/sim.h"
#include "sim/sim_hook.h"
#include "sim/sim_start.h"
#include "sim/sim_tick.h"
#include "sim/sol_choice.h"
#include "sim/team_order.h"
#include "sim/team_query.h"
#include "sim/team_state.h"
#include "shell/rnd.h"
#include "sim/sol.h"
#include "sim/sol_exposure.h"
#include "sim/sol_plan.h"
#include "sim/team_status.h"
#include "sim/veh.h"
#include "sim/veh_foot.h"
#include "sim/wpn.h"

namespace {

// Each retry widens the result of team_MoveRadius by 10. The value stays in force for every team
// until it is set again.
int32_t g_placementRetries = 0;

// May be null, so callers test the result before reading the block.
const MapBlock* BlockAt(int16_t tile) { return sim_BlockOfTile(tile); }

bool Active(const TeamInstance& team) { return team.status <= kTeamActive1 && team.body.teamType >= 0; }

// Tile cover value of a tile for foot soldiers (0..511).
int32_t TileCover(int16_t tile) {
  if (tile < 0 || tile >= g_mapHeader.tileCount) return 0;
  return g_mapTiles[size_t(tile)].cover[0];
}

// A tile off the map reads as not burning, so callers check the range separately.
bool TileBurning(int16_t tile) {
  return tile >= 0 && tile < g_mapHeader.tileCount && (g_mapTiles[size_t(tile)].tile_flags & 0x10);
}

// Column and row are checked apart. Otherwise a column one past the right edge would silently
// become the first tile of the next row.
int16_t TileAt(int32_t column, int32_t row) {
  if (column < 0 || row < 0 || column >= g_mapHeader.columns || row >= g_mapHeader.rows) return -1;
  return int16_t(row * g_mapHeader.columns + column);
}

}  // namespace

void sim_SetPlacementRetries(int32_t retries) { g_placementRetries = retries; }

// Builds the set of facings to watch, one bit each. Without fire received it is a scan arc joined
// with the deployment facing. Under fire the arc is dropped and the fire directions take its
// place, so attention narrows to where the shots come from.
uint8_t team_WatchMask(const TeamInstance& team, const TeamInstance* enemy, uint8_t seenOnly) {
  const TeamStateExtra* extra = team_Extra(team);
  if (seenOnly) return extra ? extra->seenEnemyMask : 0;
  uint8_t mask = 0;
  if (team.underFire == 0) {
    if (enemy) {
      const TeamAwarenessEnemy* r = sim_AwarenessOf(team.side, team.index, enemy->index);
      // If the enemy is unknown to the team, or his recorded facing is not a heading from 0 to 7,
      // the arc is centred on the team's own facing.
      const uint8_t f = r && r->facing < 8 ? r->facing : uint8_t(team.facing & 7);
      mask = COM_RotateFacingMask(kScanArcMask[2], f);
    } else {
      // An arc number outside 1 to 5 falls back to arc 2, which also keeps the table index valid.
      const uint8_t arc = extra && extra->scanArc >= 1 && extra->scanArc <= 5 ? extra->scanArc : 2;
      mask = COM_RotateFacingMask(kScanArcMask[arc], uint8_t(team.facing & 7));
    }
    uint8_t facing = 0;  // the default facing only reads the team
    mask = uint8_t(mask | team_DefaultFacing(const_cast<TeamInstance&>(team), facing));
    if (mask == 0 && team.side < 2) mask = uint8_t(1u << (EdgeFacing[1 - team.side] & 7));
  }
  mask = uint8_t(mask | team.underFire);
  // From a suppression of 21 upward, the fire falling on the team's block counts even if the team
  // itself has not been fired at.
  if (const MapBlock* b = BlockAt(team.tile); b && team.side < 2 && b->suppression[team.side] >= 21)
    mask = uint8_t(mask | b->fire_direction[team.side]);
  return mask;
}

int32_t sol_DisciplineAdjust(const SoldierInstance& soldier, int32_t value) {
  if (value == 0) return 0;
  // The discipline count is kept in the soldier's encumbrance word.
  const int32_t result = value + value * soldier.encumbrance / (soldier.body.experience / 5 + 1);
  // A value that was not zero must not end as zero, which is reserved for the early return above.
  return std::max(result, 1);
}

void team_NoteFireFrom(TeamInstance& team, const WeaponInstance* weapon, uint8_t facing, int8_t subPosition) {
  const uint8_t m = map_FacingMask(int8_t(facing), subPosition);
  // If the mask equals the recorded one nothing changes, and the stress bit and the time of last
  // fire are not renewed either.
  if (m == team.underFire) return;
  if (!team_IsVehicleTeam(team)) {
    // Teams other than vehicle teams take the whole mask, which may hold more than one facing; a
    // vehicle team below takes a single bit.
    team.underFire = uint8_t(team.underFire | m);
  } else if (facing < 8 && weapon) {
    WeaponRangeTable table;
    const bool antiArmour = wpn_RangeTableOf(weapon->weaponType, table) && table.classValue == 1;
    // A vehicle team records a direction only for fire from a vehicle's weapon or from one whose
    // range table has class value 1. Other fire still sets the stress bit and the clock below, but
    // does not turn the team's attention.
    if (weapon->vehicle != 255 || antiArmour) team.underFire = uint8_t(team.underFire | (1u << facing));
  }
  team.stressBits |= 1u << 23;
  team.lastFireReceived = sim_TickState().clock;
}

int32_t team_MoraleLevel(const TeamInstance& team) {
  // Half the side's cohesion counts toward the team's. A team at 300 on a side at 100 reaches 350
  // and gets level 4. A lower level stands for higher cohesion, and levels 1 and 2 are not used.
  const int32_t a = team.cohesion + team_SideCohesion(team.side) / 2;
  if (a > 512) return 0;
  if (a >= 385) return 3;
  if (a >= 341) return 4;
  if (a >= 257) return 5;
  return 6;
}

// Gives the distance members may stand from a destination. The late returns override everything
// worked out before them, so their order matters: a destination where the team can rout off the
// map gives 0, then a team of one gives 3 whatever the retries.
int16_t team_MoveRadius(const TeamInstance& team, int16_t tile, uint8_t element, int16_t targetTile,
                        uint8_t targetElement, uint8_t flag) {
  const TeamStateExtra* extra = team_Extra(team);
  const bool routeEnd = team_AtRouteEnd(team);
  const int32_t members = team.membersPresent;
  int32_t e, g;
  if (team_IsVehicleOrGunTeam(team)) {
    // A vehicle or gun is held closer, at 5 instead of 9, during setup and once its route has
    // ended.
    e = (sim_BattleSettingUp() || routeEnd) ? 5 : 9;
    g = e;
  } else {
    e = 3;
    const uint8_t precise = extra ? extra->activityPrecise : 0;
    if (members > 1 && ((precise != 1 && flag != 1) || routeEnd))
      e = ((members <= 3 && team.roles[0] >= 0) || members < 3) ? 5 : 9;
    g = e;
    if (routeEnd) {
      FacingSide side = 0;
      const Facing h = map_FacingBetween(tile, int8_t(element), targetTile, int8_t(targetElement), side);
      const int32_t m = e / 2;
      const int32_t f = team.facing & 7;
      // At the route's end the area becomes wide across the front and shallow along it. For four
      // men with e = 9, straight ahead or behind gives 4 / 2 + 4 = 6, a diagonal 9 / 2 + 4 = 8 and
      // the flank 13 / 2 + 4 = 10.
      if (h == f || h == ((f + 4) & 7)) {
        g = m;
      } else if (h == ((f + 2) & 7) || h == ((f + 6) & 7)) {
        const bool kind = tile >= 0 && tile < g_mapHeader.tileCount && g_mapTiles[size_t(tile)].building_exits != 0;
        // On a tile with building exits the flank shrinks from 13 to (20 + 45) / 8 = 8 for e = 9.
        g = kind ? (m * 5 + e * 5) / 8 : e + m;
      }
      g = g / 2 + members;
    }
  }
  const GameSetup* setup = game_Setup();
  // Outside network games the side that is not the local one gets extra room.
  if (setup && setup->network == 0 && team.side != setup->localSide) g += 6;
  if (tile == team.destTile && team_CanRoutOffMapAt(team, team.destTile)) return 0;
  if (members == 1) return 3;
  return int16_t(g + 10 * g_placementRetries);
}

// Tests a position against the radius that applies to whoever would stand there. A vehicle or gun
// is measured by its own position, the loader by the gunner, and everyone else by the team's
// destination.
bool team_InMoveRange(const TeamInstance& team, const SoldierInstance* soldier, int16_t tile, uint8_t element) {
  int16_t d = map_PositionDistance(tile, int8_t(element), team.destTile, int8_t(team.destElement), 1);
  int16_t radius;
  const SoldierInstance* gunner = team_SoldierAt(team.side, team.roles[kPostGunner]);
  const VehicleInstance* v = team_VehicleOf(team);
  if (team_IsVehicleOrGunTeam(team) && v) {
    radius = team_MoveRadius(team, team.destTile, team.destElement, v->tile, v->element, 0);
  } else if (soldier && soldier->index == team.roles[kPostLoader] && gunner) {
    const bool heading = gunner->coverTile >= 0;  // the gunner's destination, else where he stands
    d = map_PositionDistance(tile, int8_t(element), heading ? gunner->coverTile : gunner->tile,
                             int8_t(heading ? gunner->coverElement : gunner->element), 1);
    // The loader has to stay within 3 of the gunner, wherever the team's destination lies.
    radius = 3;
  } else {
    radius = team_MoveRadius(team, team.destTile, team.destElement, tile, element, 0);
  }
  if (d <= radius) return true;
  // For the first 50 clock units of an attack the soldier's present position passes even if it is
  // too far off, so the men are not all out of place the moment the order starts.
  return team.executingOrder.code == kOrderAttack && team.currentOrder.code == kOrderAttack && soldier &&
         soldier->tile == tile && soldier->element == element && sim_TickState().clock - team.orderStartTick < 50;
}

// Goes through the enemy teams this team knows and has seen, and keeps the one with the best
// strength for its distance. With reverse set, the threat is rated from the enemy's side against
// this team. Null means no enemy qualified.
TeamInstance* team_FindThreateningEnemy(const TeamInstance& team, const SoldierInstance* soldier, uint8_t reverse) {
  if (team.side > 1) return nullptr;
  int32_t reach;
  switch (team.teamClass) {
    case 0:
    case 3:
    case 6:
      reach = 80;
      break;
    case 5:
      reach = 120;
      break;
    case 7:
    case 8:
    case 9:
    case 10:
      reach = 300;
      break;
    case 4:
      reach = 400;
      break;
    case 11:
      reach = 600;
      break;
    default:
      reach = 1000;
      break;
  }
  if (reverse) reach = 200;
  const VehicleInstance* ownVehicle = team_VehicleOf(team);
  auto& enemies = g_units.teams[1 - team.side];
  TeamInstance* taken = nullptr;
  int32_t best = 0;
  bool eligible = false;
  for (size_t j = 0; j < enemies.size(); ++j) {
    TeamInstance& u = enemies[j];
    const TeamAwarenessEnemy* r = sim_AwarenessOf(team.side, team.index, int16_t(j));
    if (!r || !r->seen || !Active(u)) continue;
    const bool crewed = team_IsVehicleOrGunTeam(u);
    int32_t v = team_StrengthValue(u, 0);
    // The team the soldier already fires at counts half as much again, which keeps him from
    // switching between near equals.
    if (soldier && soldier->fire.targetTeam == u.index) v = v * 3 / 2;
    // Strength fades with distance, twice as fast for foot teams. At distance 96 a strength of 60
    // becomes 60 / 2 = 30 for a crewed weapon and 60 / 4 = 15 for a foot team.
    v /= crewed ? (r->distance / 64 + 1) : (r->distance / 32 + 1);
    if (soldier && u.membersPresent == 1 && u.teamClass != 5 && !crewed && soldier->fire.slot == 0 && ownVehicle &&
        veh_MainGunInHand(*ownVehicle, *soldier))
      v = 0;
    if (r->distance < reach || r->facing == 8 || r->facing == team.facing ||
        (r->facing < 8 && ((team.underFire >> r->facing) & 1)))
      eligible = true;
    if (!eligible) continue;
    if (reverse) {
      if (team_ThreatRating(u, nullptr, team, r->distance, 1, -1, 0, nullptr, -1) == 0) continue;
      // An enemy within 10 is taken whatever his value, and that value becomes the new mark to
      // beat.
      if (v > best || r->distance <= 10) taken = &u, best = v;
    } else {
      if (team_ThreatRating(team, soldier, u, r->distance, 1, -1, 0, nullptr, -1) == 0) continue;
      // A vehicle or gun wins on equal value, while a foot team needs double: against a best of 20
      // they need 20 and 40. The outcome therefore depends on the order of the list.
      if (crewed ? v >= best : v >= 2 * best) taken = &u, best = v;
    }
  }
  return taken;
}

// The target named by the activity comes first, provided it is an active team of the other side.
TeamInstance* team_CurrentTargetTeam(const TeamInstance& team) {
  const TeamOrder& a = team.currentOrder;
  TeamInstance* target = nullptr;
  if (a.targetSide < 2 && a.targetSide != team.side && a.targetTeam >= 0 &&
      size_t(a.targetTeam) < g_units.teams[a.targetSide].size()) {
    TeamInstance& t = g_units.teams[a.targetSide][size_t(a.targetTeam)];
    if (Active(t)) target = &t;
  }
  // Orders aimed at a definite target return null once that target is gone, rather than pick
  // another. Other orders fall back to the search.
  if (target || a.code == kOrderAttack || a.code == kOrderSmokeAt || a.code == kOrderAssault) return target;
  return team_FindThreateningEnemy(team, nullptr, 0);
}

// Searches up to three rings around a tile for the best sum of cover and distance from the threat.
// It returns the given tile if nothing beats it, so the caller always gets a usable answer for a
// tile on the map.
int16_t team_FindCoverTile(const TeamInstance& team, int16_t tile, uint8_t forbiddenMask,
                           const SoldierInstance* soldier) {
  const int32_t columns = g_mapHeader.columns;
  if (columns <= 0 || tile < 0 || tile >= g_mapHeader.tileCount || team.side > 1) return tile;
  const TeamInstance* threat = team_FindThreateningEnemy(team, nullptr, 1);
  // With no threat the distances are measured from the starting tile itself.
  const int16_t threatTile = threat ? threat->tile : tile;
  const uint8_t threatElement = threat ? threat->element : 5;
  const int16_t d0 = map_PositionDistance(tile, 5, threatTile, int8_t(threatElement), 0);
  // 0x83 holds facing 0 and its two neighbours, so after the rotation three adjacent facings are
  // open to the search.
  const uint8_t allowed = COM_RotateFacingMask(0x83, uint8_t(EdgeFacing[1 - team.side] & 7));
  int32_t bestCover = TileCover(tile), bestDistance = 0;
  // In these cases the cover of the present tile counts for nothing, so almost any other tile is
  // an improvement.
  if (team.teamClass == 3 || (soldier && soldier->legMode == 6)) bestCover = 0;
  int16_t best = tile;
  const int32_t column = tile % columns, row = tile / columns;
  for (int ring = 1; ring <= 3; ++ring) {
    const RingOffsets& offsets = RingOffsetTable[ring];
    for (int i = 0; i < offsets.count && i < 24; ++i) {
      const int16_t b = TileAt(column + offsets.d[i][0], row + offsets.d[i][1]);
      if (b < 0) continue;
      FacingSide side = 0;
      const Facing dir = map_FacingBetween(tile, 5, b, 5, side);
      if (b != tile && (dir < 0 || dir > 7 || ((forbiddenMask >> dir) & 1) || !((allowed >> dir) & 1))) continue;
      if (TileBurning(b)) continue;
      // Tile cover is a value for foot soldiers, so vehicles and guns use a flat figure and are
      // steered by sight and distance alone.
      const int32_t cover = team_IsVehicleOrGunTeam(team) ? 102 : TileCover(b);
      int32_t h = map_PositionDistance(b, 5, threatTile, int8_t(threatElement), 0);
      int32_t value;
      if (team_CanRoutOffMapAt(team, b)) {
        // A tile where the team can leave the map outweighs ordinary cover by far, and the larger
        // distance helps it further.
        value = 2000;
        h *= 4;
      } else {
        int32_t obscuration = 0;
        int16_t ft, lt;
        uint8_t fe, le;
        los_TraceLine(b, 5, 1, 0, 0, threatTile, int8_t(threatElement), 1, 0, 0, obscuration, ft, fe, lt, le, nullptr);
        // Cover counts double when the traced line does not end on the threat's tile.
        value = lt == threatTile ? cover : 2 * cover;
      }
      const int32_t previous = team.newOrder.code;
      // The present tile starts with its cover alone, without a distance. With cover 100 and the
      // threat at 40, a hidden tile of cover 80 at distance 44 scores 160 + 44 = 204 and is taken.
      // A tile nearer the threat than the start is refused.
      if (bestCover + bestDistance < value + h && h >= d0) {
        best = b, bestCover = value, bestDistance = h;
      } else if (d0 < 15 && h > 15 && threat && (previous == kOrderRoutTo || previous == kOrderBreak)) {
        best = b, bestCover = value, bestDistance = h;
      }
    }
  }
  return best;
}

// Aims one block along the side's edge facing and lets team_FindCoverTile pick the exact tile
// around its centre. If that block lies off the map the team stays where it is.
int16_t team_RetreatTile(const TeamInstance& team) {
  const int32_t columns = g_mapHeader.columns;
  if (columns <= 0 || team.tile < 0 || team.tile >= g_mapHeader.tileCount || team.side > 1) return team.tile;
  // Facing 0 is one row up, and the numbers run clockwise from there.
  static const int8_t kDx[8] = {0, 1, 1, 1, 0, -1, -1, -1}, kDy[8] = {-1, -1, 0, 1, 1, 1, 0, -1};
  const int f = EdgeFacing[team.side] & 7;
  const int32_t blockColumn = (team.tile % columns) / 3 + kDx[f], blockRow = (team.tile / columns) / 3 + kDy[f];
  if (blockColumn < 0 || blockRow < 0 || blockColumn >= columns / 3 || blockRow >= g_mapHeader.rows / 3)
    return team.tile;
  const int32_t activity = team.currentOrder.code;
  // A fleeing team already in cover above 149 does not leave for the next block. It looks around
  // its own tile, avoiding the directions of seen enemies.
  if ((activity == kOrderBreak || activity == kOrderRoutTo) && TileCover(team.tile) > 149) {
    const TeamStateExtra* extra = team_Extra(team);
    return team_FindCoverTile(team, team.tile, extra ? extra->seenEnemyMask : 0, nullptr);
  }
  // Multiplying by 3 and adding 1 gives the middle tile of the block: block column 4, row 2
  // becomes tile column 13, row 7.
  return team_FindCoverTile(team, TileAt(blockColumn * 3 + 1, blockRow * 3 + 1), 0, nullptr);
}

bool COM_IsBlockHeldBySide(int16_t blockColumn, int16_t blockRow, uint8_t side) {
  if (side > 1 || blockColumn < 0 || blockRow < 0) return false;
  const int32_t columns = g_mapHeader.columns / 3;
  if (blockColumn >= columns || blockRow >= g_mapHeader.rows / 3) return false;
  const size_t block = size_t(blockRow * columns + blockColumn);
  if (block >= g_mapBlocks.size()) return false;
  const MapBlock& b = g_mapBlocks[block];
  // A block held by both sides counts for neither.
  return b.held[side] == 1 && b.held[1 - side] == 0;
}

namespace {

// Null for a position off the map or an element outside 0 to 15. The scoring code relies on this
// as its range check.
const ElementType* TypeAt(int16_t tile, int32_t element) {
  if (tile < 0 || tile >= g_mapHeader.tileCount || element < 0 || element > 15) return nullptr;
  return map_ElementTypeOf(g_mapTiles[size_t(tile)].element_types[element]);
}

int32_t BlockInfluence(int16_t tile, uint8_t side) {
  const MapBlock* b = BlockAt(tile);
  return b && side < 2 ? b->suppression[side] : 0;
}

// The ground value of an element for a vehicle's movement class; 0 off the map.
int32_t GroundValue(int16_t tile, int32_t element, int32_t moveClass) {
  const ElementType* type = TypeAt(tile, element);
  if (!type || moveClass < 0 || moveClass > 4) return 0;
  return type->vehicle_move[moveClass];
}

int PopCount(uint32_t v) {
  int n = 0;
  // Each pass clears the lowest set bit, so 1010 in binary takes two passes.
  for (; v; v &= v - 1) ++n;
  return n;
}

}  // namespace

// Turns the sums of protection and concealment into one score, then weighs it by the danger of the
// move, the cover of the element, staying put and sight of the target.
int32_t sol_CombinePositionScore(int32_t protection, int32_t concealment, int16_t distance, int16_t refTile,
                                 uint8_t refElement, int16_t tile, uint8_t element, uint8_t seeTarget, uint8_t hide,
                                 uint8_t visible, uint8_t extra, uint8_t special, uint8_t teamFacing, uint8_t side,
                                 int32_t setupValue) {
  // The product is taken in 64 bits so it cannot overflow. Protection 300 with concealment 256
  // gives 150. The second term keeps any positive protection from rounding down to 0.
  int32_t r = std::max(int32_t(int64_t(protection) * concealment / 512), std::min(protection, 1));
  if (!sim_BattleSettingUp()) {
    // Moving far into a suppressed block costs a share of the score. Suppression 32, distance 16
    // and a score of 100 take off 16 * 4 * 100 / 128 = 50. Under heavy suppression the result can
    // fall below zero.
    r -= int32_t(int64_t(BlockInfluence(tile, side) / 2) * (distance / 4) * r / 128);
    if (distance > 0) r = COM_BlendValue(r, -10 * setupValue);
  }
  const int16_t k = map_ElementCoverKind(tile, int8_t(element));
  if (special && k == 256) {
    r *= 2;
  } else if (k == 256 || k == 512) {
    r /= 2;
  } else if (k != 0) {
    // For other cover kinds the low eight bits are read as the facings covered. Cover straight
    // ahead gives half as much again. Cover one facing to the side gives the same for an even team
    // facing but only a quarter for an odd one.
    const int f = teamFacing & 7;
    const uint32_t covered = uint32_t(k);
    double product;
    if ((covered >> f) & 1)
      product = r * 1.5;
    else if (((covered >> ((f + 1) & 7)) & 1) || ((covered >> ((f + 7) & 7)) & 1))
      product = r * (f % 2 == 0 ? 1.5 : 1.25);
    else
      product = r * 1.1;
    const ElementType* type = TypeAt(tile, element);
    const int32_t concealValue = type ? type->conceal_value[0] : 0;
    // A concealment value of 5 doubles the score.
    r = int32_t((concealValue * 0.2 + 1) * int32_t(product));
  }
  // Staying put is favoured by half, so a slightly better element nearby does not set a soldier
  // moving. Setup has no present position, so the rule is off then.
  if (!sim_BattleSettingUp() && tile == refTile && element == refElement) {
    if (extra == 0)
      r = int32_t(r * 1.5);
    else if (visible)
      r /= 2;
  }
  // Doubles the score when sight of the target is as asked: visible to see it, or not visible to
  // hide from it.
  return ((seeTarget && visible) || (hide && !visible)) ? 2 * r : r;
}

// Scores one element for a vehicle or, without one, for a soldier. A 0 from the early returns
// means the element cannot be used. sol_ChoosePosition calls it for each element that passes its
// own filters.
int32_t sol_ScorePosition(const TeamInstance& team, SoldierInstance* soldier, VehicleInstance* vehicle, int16_t refTile,
                          uint8_t refElement, int16_t tile, uint8_t element, uint8_t watchMask, uint8_t preferredMask,
                          int16_t distance, uint8_t seeTarget, uint8_t hide, uint8_t visible, uint8_t extra,
                          int32_t penalty, uint8_t centreCovered, uint8_t special) {
  sim_YieldPoint();
  const ElementType* type = TypeAt(tile, element);
  if (!type) return 0;
  int32_t hull = 100, facingShare = 100, setupValue = 0, ground = 1;
  const bool vehicleTeam = team_IsVehicleTeam(team);
  if (vehicle) {
    int16_t hullShare = 100, teamShare = 100;
    const int8_t hullFacing = map_FacingOfDirection(vehicle->mounts[0].direction);
    // The vehicle must fit both as its hull points now and when turned to the team's facing, or
    // the turn would leave it stuck. Both shares later scale the score as percentages.
    if (!veh_CanStandAt(vehicle, tile, element, hullFacing, nullptr, &hullShare) ||
        !veh_CanStandAt(vehicle, tile, element, int8_t(team.facing), nullptr, &teamShare))
      return 0;
    hull = hullShare;
    facingShare = teamShare;
    if (vehicleTeam) {
      const VehicleType* vt = g_units.Vehicle(vehicle->body.vehicleType);
      const int32_t moveClass = vt ? vt->movementClass : 0;
      ground = GroundValue(tile, element, moveClass);
      for (int f = 0; f < 8 && ground > 0; ++f) {
        int16_t t = tile;
        uint8_t e = element;
        // If a neighbouring step fails, the ground value drops to 0 and wipes out the values of
        // every facing below.
        if (map_StepPosition(int8_t(f), t, e, 1) != 1) {
          ground = 0;
          break;
        }
        // Higher ground values make a position worse, since they become a divisor. A value of 4
        // all round gives 4 + 8 * 1 = 12.
        ground += GroundValue(t, e, moveClass) / 4;
      }
    }
  } else if (soldier) {
    if (map_ElementOccupancy(tile, int8_t(element), soldier->tile, int8_t(soldier->element), 0) > 0) return 0;
    if (centreCovered && type->stance_move[soldier->stance > 2 ? 2 : soldier->stance] == 0) return 0;
    const uint8_t slot = soldier->fire.slot < kSoldierWeaponSlots ? soldier->fire.slot : 0;
    const WeaponInstance* weapon = sol_Weapon(soldier->weapons[slot]);
    const WeaponType* wt = weapon ? g_units.Weapon(weapon->weaponType) : nullptr;
    const int32_t working = team.executingOrder.code;
    // Setup time of the weapon counts against moving only for a team not under fire whose working
    // order is neither Defend at nor Hide at.
    if (wt && team.underFire == 0 && working != kOrderDefendAt && working != kOrderHideAt) setupValue = wt->needsSetup;
  } else {
    return 0;
  }
  const bool mortar = team_WeaponForFireKind(team, kFireMortarHe, nullptr, -1);
  const int16_t coverKind = map_ElementCoverKind(tile, int8_t(element));
  int32_t sumP = 0, sumC = 0;
  for (int f = 0; f < 8; ++f) {
    int32_t p = 0, c = 0;
    if (vehicle) {
      veh_DirectionValues(*vehicle, tile, element, f, p, c);
      // A gun gets a bonus only for facings where it has some protection already.
      if (team_IsGunTeam(team) && p != 0) p += 50;
      if (vehicleTeam) {
        if (ground == 0) {
          p = c = 0;
        } else {
          // With a ground value of 12 a protection of 140 becomes 240 / 12 = 20. The floor of 1
          // keeps passable ground from dropping out altogether.
          p = std::max((p + 100) / ground, 1);
          c = std::max((c + 20) / ground, 1);
        }
      }
    } else {
      sol_ElementProtection(*soldier, tile, element, soldier->stance, uint8_t(f), 0, p, c);
    }
    if (mortar && !special && (type->flags & kElemFlag40)) {
      // On elements with this flag a mortar team loses most of the value. The divisor is 32 with
      // cover and 8 without, or 8 and 2 under fire, when finding any position matters more.
      const int32_t by = (coverKind != 0 ? 8 : 2) * (team.underFire == 0 ? 4 : 1);
      p /= by;
      c /= by;
    }
    // Watched facings count double, preferred ones in full and the rest a quarter: a protection of
    // 40 adds 80, 40 or 10.
    if ((watchMask >> f) & 1) {
      p *= 2;
      c *= 2;
    } else if (!((preferredMask >> f) & 1)) {
      p /= 4;
      c /= 4;
    }
    sumP += p;
    sumC += c;
  }
  const int32_t baseCover = type->cover_value[soldier && soldier->stance <= 2 ? soldier->stance : 0];
  // Both shares are percentages applied in turn: a sum of 200 with a facing share of 80 and a hull
  // share of 50 gives 160, then 80.
  const int32_t a = hull * (facingShare * (sumP + baseCover) / 100) / 100;
  const int32_t b = hull * (facingShare * (sumC + 3 * baseCover) / 100) / 100;
  int32_t score = sol_CombinePositionScore(a, b, distance, refTile, refElement, tile, element, seeTarget, hide, visible,
                                           extra, special, team.facing, team.side, setupValue);
  // A score below the penalty becomes 1 instead of going negative, so a poor element can still win
  // if nothing better exists.
  score = score < penalty ? 1 : score - penalty;
  // An attacking team that already sees the target from where it stands, and is not under fire,
  // has good reason to stay.
  if (tile == refTile && element == refElement && team.underFire == 0 && team.currentOrder.code == kOrderAttack &&
      visible == 1)
    score *= 2;
  return score;
}

// Tries the 16 elements of the centre tile and of the first ring around it. The tile and element
// passed in are the present position, and they are overwritten only when something scores above 0.
// A return of 0 leaves them as they were.
int32_t sol_ChoosePosition(TeamInstance& team, SoldierInstance* soldier, VehicleInstance* vehicle, int16_t& tile,
                           uint8_t& element, int16_t centreTile, uint8_t centreElement, uint8_t seeTarget,
                           uint8_t hideFromTarget, int32_t crowding, const TeamInstance* target, int16_t targetTile,
                           uint8_t preferredMask, uint8_t ownGround, uint8_t noRangeCheck) {
  const int32_t columns = g_mapHeader.columns;
  if (columns <= 0 || centreTile < 0 || centreTile >= g_mapHeader.tileCount || team.side > 1) return 0;
  // The present position is copied before the loop because the output parameters change as better
  // elements turn up. During setup there is none, so staying earns no bonus.
  const int16_t refTile = sim_BattleSettingUp() ? int16_t(-1) : tile;
  const uint8_t refElement = sim_BattleSettingUp() ? uint8_t(255) : element;
  const TeamStateExtra* extra = team_Extra(team);
  // Under fire only the fire directions are watched. Otherwise it is the seen enemies together
  // with the team's own facing.
  const uint8_t watch =
      team.underFire != 0 ? team.underFire : uint8_t((extra ? extra->seenEnemyMask : 0) | (1u << (team.facing & 7)));
  uint8_t preferred = preferredMask;
  if (preferred == 0) {
    uint8_t facing = 0;
    preferred = team_DefaultFacing(team, facing);
  }
  // The placement byte (placed on its own element) has no field yet, so the special case never holds.
  const uint8_t special = 0;
  const bool vehicleTeam = team_IsVehicleTeam(team);
  const TeamType* teamType = g_units.Team(team.side, team.body.teamType);
  const ElementType* destType = TypeAt(team.destTile, team.destElement);
  const bool destRoad = destType && (destType->flags & kElemRoad);
  const int16_t lookTile = target ? target->tile : targetTile;
  const uint8_t lookElement = target ? target->element : uint8_t(5);
  const int32_t centreColumn = centreTile % columns, centreRow = centreTile / columns;

  int32_t best = 0;
  for (int ring = 0; ring <= 1; ++ring) {
    const RingOffsets& offsets = RingOffsetTable[ring];
    // The centre tile is tried even if the table gives ring 0 a count of 0.
    const int count = ring == 0 ? std::max<int>(offsets.count, 1) : offsets.count;
    for (int i = 0; i < count && i < 24; ++i) {
      const int16_t t = TileAt(centreColumn + offsets.d[i][0], centreRow + offsets.d[i][1]);
      if (t < 0 || TileBurning(t)) continue;
      if (ownGround) {
        if (!COM_IsBlockHeldBySide(int16_t((t % columns) / 3), int16_t((t / columns) / 3), team.side)) continue;
        const int32_t row = t / columns;
        // Vehicles are kept off the top and bottom rows when they must stay on their own ground.
        if (vehicleTeam && (row == 0 || row == g_mapHeader.rows - 1)) continue;
      }
      for (uint8_t e = 0; e < 16; ++e) {
        const int16_t fromRef =
            sim_BattleSettingUp() ? int16_t(0) : map_PositionDistance(refTile, int8_t(refElement), t, int8_t(e), 1);
        const int16_t fromCentre = map_PositionDistance(centreTile, int8_t(centreElement), t, int8_t(e), 1);
        const ElementType* type = TypeAt(t, e);
        if (!type) continue;
        // Roads are avoided unless the destination itself lies on one.
        if ((type->flags & kElemRoad) && !destRoad) continue;
        if (!noRangeCheck) {
          if (fromCentre > team_MoveRadius(team, centreTile, centreElement, t, e, 0)) continue;
          // A set-up position must be reachable and on a tile the team can stand on: the walk lets an edge
          // element of a closed tile count as reached from the open tile beside it.
          const int8_t kind = int8_t(teamType ? teamType->aiKind : 0);
          if (sim_BattleSettingUp() &&
              (map_MoveCostBetween(kind, centreTile, t, int8_t(centreElement), int8_t(e)) == 0 ||
               map_MoveCostBetween(kind, t, t, int8_t(e), int8_t(e)) == 0))
            continue;
        }
        uint8_t visible = 0;
        if (seeTarget || hideFromTarget) {
          // On the target's own tile no line needs tracing.
          if (t == targetTile || (target && t == target->tile)) {
            visible = 1;
          } else if (lookTile >= 0) {
            int32_t obscuration = 0;
            int16_t ft, lt;
            uint8_t fe, le;
            visible = los_TraceLine(t, int8_t(e), int8_t(soldier ? soldier->stance : 1), 0, 0, lookTile,
                                    int8_t(lookElement), 1, 0, 0, obscuration, ft, fe, lt, le, nullptr);
          }
        }
        int32_t crowd = 0;
        // Guns and soldiers in state 2 take no crowding cost.
        if ((soldier && soldier->state == 2) || team_IsGunTeam(team)) {
          crowd = 0;
        } else if (vehicleTeam && vehicle) {
          crowd = veh_TurnCost(*vehicle, t, e);
        } else {
          const MapTile& mt = g_mapTiles[size_t(t)];
          int n = PopCount(uint32_t(ElementNeighbourMask[e] & mt.occupied_mask));
          // On the soldier's present tile one occupied neighbour is taken off the count, so his
          // own presence does not drive him away.
          if (t == refTile && n > 0) --n;
          // A crowding of 256 with two occupied neighbours costs 256 * 2 * 20 / 512 = 20.
          crowd = crowding * n * 20 / 512;
        }
        // The distance from the centre is added to the penalty, so of two equal elements the
        // nearer one wins.
        int32_t score = sol_ScorePosition(team, soldier, vehicle, refTile, refElement, t, e, watch, preferred, fromRef,
                                          seeTarget, hideFromTarget, visible, 0, crowd + fromCentre, special, special);
        if (!vehicleTeam && soldier) {
          for (int m = 0; m < kTeamMemberSlots; ++m) {
            const SoldierInstance* other = team_SoldierAt(team.side, team.body.members[m]);
            // An element another member has already chosen as cover drops to a quarter, which
            // spreads the team out without forbidding the spot.
            if (other && other != soldier && other->coverTile == t && other->coverElement == e) score /= 4;
          }
        } else if (vehicleTeam && !ownGround) {
          for (const VehicleInstance& enemy : g_units.vehicles[1 - team.side]) {
            if (enemy.tile < 0 || enemy.condition >= kVehAbandoned) continue;
            if (map_PositionDistance(enemy.tile, int8_t(enemy.element), t, int8_t(e), 1) < 10) {
              // Closer than 10 to an enemy vehicle that is not abandoned, the position is kept
              // only as a last resort.
              score = std::min(score, 1);
              break;
            }
          }
        }
        // Adds a small random share so equal teams do not all choose alike: a score of 320 gains
        // at most 10. Each positive score draws one number, so a change to the filters above also
        // shifts the random sequence.
        if (!sim_BattleSettingUp() && score > 0) score += rnd_Next() % (score / 32 + 1);
        // Only a strictly higher score replaces the best, so ties go to the element tried first,
        // and the centre tile comes before the ring.
        if (score > best) {
          best = score;
          tile = t;
          element = e;
        }
      }
    }
  }
  return best;
}
