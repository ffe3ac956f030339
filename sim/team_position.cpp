// Threat choice, team facing masks, move radius, cover and retreat tiles, and position choice.
#include "sim/team_position.h"

#include <algorithm>

#include "data/db.h"
#include "data/setup.h"
#include "map/los.h"
#include "map/map.h"
#include "sim/com.h"
#include "sim/com_contest.h"
#include "sim/sim.h"
#include "sim/sim_calls.h"
#include "sim/sim_tick.h"
#include "sim/team_order.h"
#include "sim/team_query.h"
#include "sim/team_state.h"
#include "sim/veh.h"
#include "sim/wpn.h"

namespace {

bool g_positionDeployment = false;
int32_t g_placementRetries = 0;

const MapBlock* BlockAt(int16_t tile) {
  const int32_t columns = g_mapHeader.columns;
  if (columns <= 0 || tile < 0 || tile >= g_mapHeader.tileCount) return nullptr;
  const int32_t block = (tile / columns) / 3 * (columns / 3) + (tile % columns) / 3;
  return (block >= 0 && size_t(block) < g_mapBlocks.size()) ? &g_mapBlocks[size_t(block)] : nullptr;
}

bool Active(const TeamInstance& team) { return team.status <= 1 && team.body.teamType >= 0; }

// Tile cover value of a tile for foot soldiers (0..511).
int32_t TileCover(int16_t tile) {
  if (tile < 0 || tile >= g_mapHeader.tileCount) return 0;
  return g_mapTiles[size_t(tile)].cover[0];
}

bool TileBurning(int16_t tile) {
  return tile >= 0 && tile < g_mapHeader.tileCount && (g_mapTiles[size_t(tile)].tile_flags & 0x10);
}

int16_t TileAt(int32_t column, int32_t row) {
  if (column < 0 || row < 0 || column >= g_mapHeader.columns || row >= g_mapHeader.rows) return -1;
  return int16_t(row * g_mapHeader.columns + column);
}

}  // namespace

void sim_SetPositionDeployment(bool on) { g_positionDeployment = on; }
void sim_SetPlacementRetries(int32_t retries) { g_placementRetries = retries; }

uint8_t team_WatchMask(const TeamInstance& team, const TeamInstance* enemy, uint8_t seenOnly) {
  const TeamStateExtra* extra = team_Extra(team);
  if (seenOnly) return extra ? extra->seenEnemyMask : 0;
  uint8_t mask = 0;
  if (team.underFire == 0) {
    if (enemy) {
      const TeamAwarenessEnemy* r = sim_AwarenessOf(team.side, team.index, enemy->index);
      const uint8_t f = r && r->facing < 8 ? r->facing : uint8_t(team.facing & 7);
      mask = COM_RotateFacingMask(kScanArcMask[2], f);
    } else {
      const uint8_t arc = extra && extra->scanArc >= 1 && extra->scanArc <= 5 ? extra->scanArc : 2;
      mask = COM_RotateFacingMask(kScanArcMask[arc], uint8_t(team.facing & 7));
    }
    TeamInstance copy = team;
    uint8_t facing = 0;
    mask = uint8_t(mask | team_DefaultFacing(copy, facing));
    if (mask == 0 && team.side < 2) mask = uint8_t(1u << (EdgeFacing[1 - team.side] & 7));
  }
  mask = uint8_t(mask | team.underFire);
  if (const MapBlock* b = BlockAt(team.tile); b && team.side < 2 && b->suppression[team.side] >= 21)
    mask = uint8_t(mask | b->fire_direction[team.side]);
  return mask;
}

int32_t sol_DisciplineAdjust(const SoldierInstance& soldier, int32_t value) {
  if (value == 0) return 0;
  // The discipline count is the soldier's first battle counter.
  const int32_t result = value + value * soldier.tallies[0] / (soldier.body.experience / 5 + 1);
  return std::max(result, 1);
}

void team_NoteFireFrom(TeamInstance& team, const WeaponInstance* weapon, uint8_t facing, int8_t subPosition) {
  const uint8_t m = map_FacingMask(int8_t(facing), subPosition);
  if (m == team.underFire) return;
  if (!team_IsVehicleTeam(team)) {
    team.underFire = uint8_t(team.underFire | m);
  } else if (facing < 8 && weapon) {
    WeaponRangeTable table;
    const bool antiArmour = wpn_RangeTableOf(weapon->weaponType, table) && table.classValue == 1;
    if (weapon->vehicle != 255 || antiArmour) team.underFire = uint8_t(team.underFire | (1u << facing));
  }
  team.stressBits |= 1u << 23;
  team.lastFireReceived = sim_TickState().clock;
}

int32_t team_MoraleLevel(const TeamInstance& team) {
  const int32_t a = team.cohesion + team_SideCohesion(team.side) / 2;
  if (a > 512) return 0;
  if (a >= 385) return 3;
  if (a >= 341) return 4;
  if (a >= 257) return 5;
  return 6;
}

int16_t team_MoveRadius(const TeamInstance& team, int16_t tile, uint8_t element, int16_t targetTile,
                        uint8_t targetElement, uint8_t flag) {
  const TeamStateExtra* extra = team_Extra(team);
  const bool routeEnd = team_AtRouteEnd(team);
  const int32_t members = team.membersPresent;
  int32_t e, g;
  if (team_IsVehicleOrGunTeam(team)) {
    e = (g_positionDeployment || routeEnd) ? 5 : 9;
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
      if (h == f || h == ((f + 4) & 7)) {
        g = m;
      } else if (h == ((f + 2) & 7) || h == ((f + 6) & 7)) {
        const bool kind = tile >= 0 && tile < g_mapHeader.tileCount && g_mapTiles[size_t(tile)].building_exits != 0;
        g = kind ? (m * 5 + e * 5) / 8 : e + m;
      }
      g = g / 2 + members;
    }
  }
  const GameSetup* setup = game_Setup();
  if (setup && setup->network == 0 && team.side != setup->localSide) g += 6;
  if (tile == team.destTile && team_CanRoutOffMapAt(team, team.destTile)) return 0;
  if (members == 1) return 3;
  return int16_t(g + 10 * g_placementRetries);
}

bool team_InMoveRange(const TeamInstance& team, const SoldierInstance* soldier, int16_t tile, uint8_t element) {
  int16_t d = map_PositionDistance(tile, int8_t(element), team.destTile, int8_t(team.destElement), 1);
  int16_t radius;
  const SoldierInstance* gunner = team_SoldierAt(team.side, team.roles[1]);
  const VehicleInstance* v = team_VehicleOf(team);
  if (team_IsVehicleOrGunTeam(team) && v) {
    radius = team_MoveRadius(team, team.destTile, team.destElement, v->tile, v->element, 0);
  } else if (soldier && soldier->index == team.roles[2] && gunner) {
    d = map_PositionDistance(tile, int8_t(element), gunner->tile, int8_t(gunner->element), 1);
    radius = 3;
  } else {
    radius = team_MoveRadius(team, team.destTile, team.destElement, tile, element, 0);
  }
  if (d <= radius) return true;
  return team.executingOrder.code == kOrderAttack && team.currentOrder.code == kOrderAttack && soldier &&
         soldier->tile == tile && soldier->element == element && sim_TickState().clock - team.orderStartTick < 50;
}

TeamInstance* team_FindThreateningEnemy(const TeamInstance& team, const SoldierInstance* soldier, uint8_t reverse) {
  if (team.side > 1) return nullptr;
  int32_t reach;
  switch (team.teamClass) {
    case 0: case 3: case 6: reach = 80; break;
    case 5: reach = 120; break;
    case 7: case 8: case 9: case 10: reach = 300; break;
    case 4: reach = 400; break;
    case 11: reach = 600; break;
    default: reach = 1000; break;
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
    if (soldier && soldier->fire.targetTeam == u.index) v = v * 3 / 2;
    v /= crewed ? (r->distance / 64 + 1) : (r->distance / 32 + 1);
    if (soldier && u.membersPresent == 1 && u.teamClass != 5 && !crewed && soldier->fire.slot == 0 && ownVehicle &&
        veh_MainGunInHand(*ownVehicle, *soldier))
      v = 0;
    if (r->distance < reach || r->facing == 8 || r->facing == team.facing || (r->facing < 8 && ((team.underFire >> r->facing) & 1)))
      eligible = true;
    if (!eligible) continue;
    if (reverse) {
      if (team_ThreatRating(u, nullptr, team, r->distance, 1, -1, 0, nullptr, -1) == 0) continue;
      if (v > best || r->distance <= 10) taken = &u, best = v;
    } else {
      if (team_ThreatRating(team, soldier, u, r->distance, 1, -1, 0, nullptr, -1) == 0) continue;
      if (crewed ? v >= best : v >= 2 * best) taken = &u, best = v;
    }
  }
  return taken;
}

TeamInstance* team_CurrentTargetTeam(const TeamInstance& team) {
  const TeamOrder& a = team.currentOrder;
  TeamInstance* target = nullptr;
  if (a.targetSide < 2 && a.targetSide != team.side && a.targetTeam >= 0 &&
      size_t(a.targetTeam) < g_units.teams[a.targetSide].size()) {
    TeamInstance& t = g_units.teams[a.targetSide][size_t(a.targetTeam)];
    if (Active(t)) target = &t;
  }
  if (target || a.code == kOrderAttack || a.code == kOrderSmokeAt || a.code == kOrderAssault) return target;
  return team_FindThreateningEnemy(team, nullptr, 0);
}

int16_t team_FindCoverTile(const TeamInstance& team, int16_t tile, uint8_t forbiddenMask, const SoldierInstance* soldier) {
  const int32_t columns = g_mapHeader.columns;
  if (columns <= 0 || tile < 0 || tile >= g_mapHeader.tileCount || team.side > 1) return tile;
  const TeamInstance* threat = team_FindThreateningEnemy(team, nullptr, 1);
  const int16_t threatTile = threat ? threat->tile : tile;
  const uint8_t threatElement = threat ? threat->element : 5;
  const int16_t d0 = map_PositionDistance(tile, 5, threatTile, int8_t(threatElement), 0);
  const uint8_t allowed = COM_RotateFacingMask(0x83, uint8_t(EdgeFacing[1 - team.side] & 7));
  int32_t bestCover = TileCover(tile), bestDistance = 0;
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
      const int32_t cover = team_IsVehicleOrGunTeam(team) ? 102 : TileCover(b);
      int32_t h = map_PositionDistance(b, 5, threatTile, int8_t(threatElement), 0);
      int32_t value;
      if (team_CanRoutOffMapAt(team, b)) {
        value = 2000;
        h *= 4;
      } else {
        int32_t obscuration = 0;
        int16_t ft, lt;
        uint8_t fe, le;
        los_TraceLine(b, 5, 1, 0, 0, threatTile, int8_t(threatElement), 1, 0, 0, obscuration, ft, fe, lt, le, nullptr);
        value = lt == threatTile ? cover : 2 * cover;
      }
      const int32_t previous = team.newOrder.code;
      if (bestCover + bestDistance < value + h && h >= d0) {
        best = b, bestCover = value, bestDistance = h;
      } else if (d0 < 15 && h > 15 && threat && (previous == kOrderRoutTo || previous == kOrderBreak)) {
        best = b, bestCover = value, bestDistance = h;
      }
    }
  }
  return best;
}

int16_t team_RetreatTile(const TeamInstance& team) {
  const int32_t columns = g_mapHeader.columns;
  if (columns <= 0 || team.tile < 0 || team.tile >= g_mapHeader.tileCount || team.side > 1) return team.tile;
  static const int8_t kDx[8] = {0, 1, 1, 1, 0, -1, -1, -1}, kDy[8] = {-1, -1, 0, 1, 1, 1, 0, -1};
  const int f = EdgeFacing[team.side] & 7;
  const int32_t blockColumn = (team.tile % columns) / 3 + kDx[f], blockRow = (team.tile / columns) / 3 + kDy[f];
  if (blockColumn < 0 || blockRow < 0 || blockColumn >= columns / 3 || blockRow >= g_mapHeader.rows / 3)
    return team.tile;
  const int32_t activity = team.currentOrder.code;
  if ((activity == kOrderBreak || activity == kOrderRoutTo) && TileCover(team.tile) > 149) {
    const TeamStateExtra* extra = team_Extra(team);
    return team_FindCoverTile(team, team.tile, extra ? extra->seenEnemyMask : 0, nullptr);
  }
  return team_FindCoverTile(team, TileAt(blockColumn * 3 + 1, blockRow * 3 + 1), 0, nullptr);
}

bool COM_IsBlockHeldBySide(int16_t blockColumn, int16_t blockRow, uint8_t side) {
  if (side > 1 || blockColumn < 0 || blockRow < 0) return false;
  const int32_t columns = g_mapHeader.columns / 3;
  if (blockColumn >= columns || blockRow >= g_mapHeader.rows / 3) return false;
  const size_t block = size_t(blockRow * columns + blockColumn);
  if (block >= g_mapBlocks.size()) return false;
  const MapBlock& b = g_mapBlocks[block];
  return b.held[side] == 1 && b.held[1 - side] == 0;
}
