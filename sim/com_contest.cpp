// Influence on the block grid, the team awareness tables and their scan, and the armour balance.
#include "gen/ids.h"
#include "sim/com_contest.h"

#include <algorithm>
#include <cstdio>
#include <new>
#include <vector>

#include "data/db.h"
#include "map/map.h"
#include "shell/res.h"
#include "base/com.h"
#include "sim/sim.h"
#include "sim/sim_hook.h"
#include "sim/team_query.h"
#include "sim/team_state.h"

namespace {

// Keeps three kinds of battle knowledge: influence blended into the block grid, what each team
// knows of each enemy team, and which side has the stronger armour. sim_AllocTeamAwareness sizes
// the tables from the team lists, so those must be filled first. sim_ScanTeamAwareness then
// refreshes one team's row of records and its nearest enemies. Side 1 copies distance and sight
// from side 0's records, so side 0 has to be scanned first for both to be equally fresh.
struct SideTable {
  std::vector<TeamAwareness> entries;
  std::vector<TeamAwarenessEnemy> records;  // entries x the other side's capacity
};
SideTable g_tables[2];
int32_t g_armourBalance[2] = {};
uint8_t g_firstContact[2] = {};

bool TeamInSlot(const TeamInstance& team) { return team.body.teamType >= 0; }

}  // namespace

MapBlock* sim_BlockOfTile(int16_t tile) {
  const int32_t columns = g_mapHeader.columns;
  if (columns <= 0 || tile < 0 || tile >= g_mapHeader.tileCount) return nullptr;
  // Integer division groups rows and columns in threes. With 30 columns, tile 100 is row 3, column
  // 10, so the block is 1 * 10 + 3 = 13.
  const int32_t block = (tile / columns) / 3 * (columns / 3) + (tile % columns) / 3;
  return (block >= 0 && size_t(block) < g_mapBlocks.size()) ? &g_mapBlocks[size_t(block)] : nullptr;
}

// Side is the one exerting the influence; the values are stored under the other side's index. An
// unknown side or a tile without a block changes nothing.
void COM_AddInfluence(int16_t tile, int16_t amount, int16_t steps, int8_t facing, uint8_t divisor, int8_t side) {
  const int32_t target = COM_OtherSide(side);
  MapBlock* block = sim_BlockOfTile(tile);
  if (target < 0 || !block) return;
  int32_t g = 0;
  // Amount 60 with divisor 2 blends in 20 on each step. With no steps g stays 0, yet the fired
  // flag and facing bit are still written.
  for (int16_t i = 0; i < steps; ++i) g = COM_BlendValue(g, amount / (int32_t(divisor) + 1));
  MapBlock& b = *block;
  b.suppression[target] = int16_t(COM_BlendValue(b.suppression[target], g));
  b.fired_at[target] = 1;
  // Facings add up as bits, so facing 3 sets 0x08 and leaves earlier directions standing.
  if (facing >= 0 && facing <= 7) b.fire_direction[target] = uint8_t(b.fire_direction[target] | (1u << facing));
  sim_NotifyBlockSuppression(int16_t(block - g_mapBlocks.data()), b.suppression[target]);
}

// The same write under the name the fire rules use.
void COM_AddSuppression(int16_t tile, int32_t amount, int32_t rounds, uint8_t facing, int32_t flag, uint8_t side) {
  // The flag takes the divisor's place: 0 keeps the amount whole, 1 halves it. A facing of 8 or
  // more sets no direction bit.
  COM_AddInfluence(tile, int16_t(amount), int16_t(rounds), int8_t(facing), uint8_t(flag), int8_t(side));
}

// Entry and record pointers handed out earlier must not be used after this.
void sim_FreeTeamAwareness() {
  for (SideTable& t : g_tables) {
    t.entries = {};
    t.records = {};
  }
}

int32_t sim_AllocTeamAwareness() {
  sim_FreeTeamAwareness();
  try {
    for (uint8_t side = 0; side < 2; ++side) {
      const size_t own = g_units.teams[side].size(), other = g_units.teams[1 - side].size();
      SideTable& t = g_tables[side];
      t.entries.assign(own, TeamAwareness{});
      t.records.assign(own * other, TeamAwarenessEnemy{});
      for (size_t i = 0; i < own; ++i) {
        // Each entry points at its own row of the flat record list: with 4 enemy teams, entry 2
        // starts at record 8. Resizing the records would leave these pointers dangling.
        t.entries[i].enemies = other ? &t.records[i * other] : nullptr;
        t.entries[i].enemyCount = int16_t(other);
      }
    }
  } catch (const std::bad_alloc&) {
    std::snprintf(sim_MessageBuffer(), kSimMessageBufferSize, "Not enough memory.");
    COM_ShowErrorText(sim_MessageBuffer());
    return -1;
  }
  g_armourBalance[0] = g_armourBalance[1] = 0;
  return 1;
}

TeamAwareness* sim_TeamAwareness(uint8_t side, int16_t slot) {
  if (side > 1 || slot < 0 || size_t(slot) >= g_tables[side].entries.size()) return nullptr;
  return &g_tables[side].entries[size_t(slot)];
}

TeamAwarenessEnemy* sim_AwarenessOf(uint8_t side, int16_t slot, int16_t enemySlot) {
  TeamAwareness* e = sim_TeamAwareness(side, slot);
  if (!e || !e->enemies || enemySlot < 0 || enemySlot >= e->enemyCount) return nullptr;
  return &e->enemies[enemySlot];
}

// Starts from the distance between the team positions. Under 40, unless both are vehicle or gun
// teams, the closest pair of soldiers may shorten it, so the result is never above the first
// measure.
int16_t team_ContactDistance(const TeamInstance& a, const TeamInstance& b) {
  int16_t d = map_PositionDistance(a.tile, int8_t(a.element), b.tile, int8_t(b.element), 1);
  if (d >= 40) return d;
  if (team_IsVehicleOrGunTeam(a) && team_IsVehicleOrGunTeam(b)) return d;
  for (int i = 0; i < kTeamMemberSlots; ++i) {
    const SoldierInstance* s = team_SoldierAt(a.side, a.body.members[i]);
    if (!s) continue;
    for (int j = 0; j < kTeamMemberSlots; ++j) {
      const SoldierInstance* q = team_SoldierAt(b.side, b.body.members[j]);
      if (!q) continue;
      d = std::min(d, map_PositionDistance(s->tile, int8_t(s->element), q->tile, int8_t(q->element), 1));
    }
  }
  return d;
}

void sim_ScanTeamAwareness(int16_t slot, int8_t sideArg) {
  if (sideArg < 0 || sideArg > 1) return;
  const uint8_t side = uint8_t(sideArg), other = uint8_t(1 - side);
  TeamAwareness* entry = sim_TeamAwareness(side, slot);
  if (!entry || size_t(slot) >= g_units.teams[side].size()) return;
  TeamInstance& team = g_units.teams[side][size_t(slot)];
  TeamStateExtra* extra = team_Extra(team);
  if (extra) {
    // Rebuilt from nothing on each scan, and cleared before the early return so that a team out of
    // battle keeps no old directions.
    extra->seenEnemyMask = 0;
    extra->inSightMask = 0;
    extra->threatInView = 0;
  }
  if (team.status > kTeamActive1 || !TeamInSlot(team)) {
    entry->nearestEnemy = entry->nearestInSight = entry->nearestSeen = -1;
    return;
  }
  // Until the side's first contact the reaction is held at 0; the first sighting below may raise
  // it to 1.
  if (!g_firstContact[side]) team.fireReaction = 0;
  // While the team is not under fire the remembered threat fades by three tenths per scan, for
  // example from 100 to 70.
  if (team.underFire == 0 && extra) extra->highestThreat = int32_t(extra->highestThreat * 0.7);

  int16_t nearD = 9999, sightD = 9999, seenD = 9999;
  int16_t near = -1, inSight = -1, seenSlot = -1;
  auto& enemies = g_units.teams[other];
  for (int16_t j = 0; j < entry->enemyCount && size_t(j) < enemies.size(); ++j) {
    TeamInstance& enemy = enemies[size_t(j)];
    TeamAwarenessEnemy& r = entry->enemies[j];
    if (enemy.status > kTeamActive1 || !TeamInSlot(enemy)) {
      r.distance = 0;
      r.facing = 0;
      r.inSight = 0;
    } else {
      // Last scan's distance, kept before it is overwritten: it picks the way of measuring and
      // shows whether the enemy has moved away.
      const int16_t prev = r.distance;
      if (side == 1) {
        // The same pair seen from side 0, with the slots swapped, saves a second line-of-sight
        // test. The facing is still worked out below because it differs by direction.
        const TeamAwarenessEnemy* mirror = sim_AwarenessOf(0, j, slot);
        if (mirror) {
          r.distance = mirror->distance;
          r.inSight = mirror->inSight;
          r.sightValue = mirror->sightValue;
        }
      } else {
        // Soldiers are compared only for pairs that were under 40 last time. A new record holds 0
        // and so starts with the finer measure.
        r.distance = prev < 40
                         ? team_ContactDistance(team, enemy)
                         : map_PositionDistance(team.tile, int8_t(team.element), enemy.tile, int8_t(enemy.element), 0);
        int16_t st, rt;
        uint8_t se, re;
        int32_t value = 0;
        r.inSight = team_LineOfSight(team, &enemy, nullptr, r.distance <= 200 ? 1 : 0, 0, -1, 255, st, se, rt, re,
                                     nullptr, value);
        r.sightValue = value;
      }
      FacingSide sub = 0;
      r.facing = uint8_t(map_FacingBetween(team.tile, int8_t(team.element), enemy.tile, int8_t(enemy.element), sub));
      const uint8_t mask = map_FacingMask(int8_t(r.facing), sub);
      uint8_t wasSeen = 0;
      if (enemy.visibility != 0 && r.inSight) {
        // Read only in this branch, so wasSeen stays 0 for an enemy in sight but hidden, and its
        // threat is still rated below.
        wasSeen = r.seen;
        r.seen = 1;
        if (extra) extra->seenEnemyMask = uint8_t(extra->seenEnemyMask | mask);
      } else {
        r.seen = 0;
      }
      // True for a new sighting, or for a seen enemy now farther off than at the last scan.
      if (r.seen && (prev < r.distance || !wasSeen)) {
        team.stressBits |= 1u << 23;
        if (extra && team_ThreatRating(enemy, nullptr, team, r.distance, 1, -1, 0, nullptr, -1) != 0)
          extra->threatInView = 1;
      }
      if (r.inSight) {
        if (extra) {
          extra->inSightMask = uint8_t(extra->inSightMask | mask);
          if (!wasSeen)
            extra->highestThreat = std::max(extra->highestThreat,
                                            team_ThreatRating(enemy, nullptr, team, r.distance, 0, -1, 0, nullptr, -1));
        }
      } else if (team.currentOrder.code == 14 && team.currentOrder.targetTeam == j) {
        team.stressBits |= 1u << 23;
      }
      // The strict comparison lets the lower slot win a tie.
      if (r.distance < nearD) nearD = r.distance, near = j;
      if (r.inSight && r.distance < sightD) sightD = r.distance, inSight = j;
      if (r.seen) {
        // For enemy 0 this is still the last scan's value; from enemy 1 on it is this scan's
        // running value, because the results are stored at the end of each pass.
        if (entry->nearestSeen == -1) {
          team.stressBits |= 1u << 23;
          if (team.fireReaction == 0) team.fireReaction = 1;
          if (!g_firstContact[side]) {
            // Latched per side, so the notice goes out once until sim_ClearFirstContact.
            g_firstContact[side] = 1;
            sim_NotifyFirstContact();
          }
        }
        if (r.distance < seenD) seenD = r.distance, seenSlot = j;
        if (team_IsVehicleTeam(enemy) && r.distance <= 30) team.stressBits |= 1u << 23;
      }
    }
    // Stored inside the loop, ahead of the yield, so whatever runs there finds the best enemies so
    // far.
    entry->nearestEnemy = near;
    entry->nearestInSight = inSight;
    entry->nearestSeen = seenSlot;
    sim_YieldPoint();
  }
}

uint8_t sim_FirstContact(uint8_t side) { return side < 2 ? g_firstContact[side] : 0; }
void sim_ClearFirstContact() { g_firstContact[0] = g_firstContact[1] = 0; }
int32_t sim_ArmourBalance(uint8_t side) { return side < 2 ? g_armourBalance[side] : 0; }

void sim_UpdateArmourBalance() {
  int32_t old[2], sum[2] = {0, 0};
  for (uint8_t side = 0; side < 2; ++side) {
    old[side] = g_armourBalance[side];
    g_armourBalance[side] = -50;
    for (const VehicleInstance& v : g_units.vehicles[side]) {
      const VehicleType* type = g_units.Vehicle(v.body.vehicleType);
      // Counts only vehicles of kind 1 that are not abandoned or worse and not in bog state 4.
      if (!type || v.condition >= kVehAbandoned || v.bogState == 4 || type->kind != 1) continue;
      // Armour value: the hull's front armour in the armoured column; quality: the type's toughness.
      sum[side] += COM_BlendValue(type->mount[0].armour[0][1], type->toughness);
    }
  }
  // Seen from side 0, where a positive value means side 1 is stronger. Sums of 100 and 40 give
  // -20, since 50 > 40; 100 and 50 give 0, since 50 is not above 50.
  int32_t value;
  if (sum[0] == 0)
    value = sum[1] > 0 ? 50 : 0;
  else if (sum[1] == 0)
    value = -50;
  else if (sum[0] / 2 > sum[1])
    value = -20;
  else if (sum[1] / 2 > sum[0])
    value = 20;
  else
    value = 0;
  g_armourBalance[0] = value;
  g_armourBalance[1] = -value;
  for (uint8_t side = 0; side < 2; ++side) {
    // The message needs a balance that has just risen, a side with no counted armour left, and a
    // battle past its start.
    if (g_armourBalance[side] <= old[side] || sum[side] != 0 || sim_BattleStarting()) continue;
    if (g_units.teams[side].empty()) continue;
    // The side's first team speaks for it; if that team is out of battle, nobody does.
    TeamInstance& first = g_units.teams[side][0];
    if (first.status > kTeamActive1 || !TeamInSlot(first)) continue;
    sim_TeamMessage(&first, res_GetString(kTextEnemyArmourOutnumbers), 1, 19);
  }
}
