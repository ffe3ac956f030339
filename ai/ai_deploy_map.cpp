// The deployment value map: each block's zone, its sight of the zones and its distance to the enemy's,
// the placement values per kind of team drawn and adjusted for terrain, exposure, distance, posture
// and victory locations, the spreads that change them around a block, and the queries on the map.
#include <algorithm>
#include <cstdlib>
#include <vector>

#include "ai/ai_cmd.h"
#include "ai/ai_deploy.h"
#include "ai/ai_start.h"
#include "map/map.h"
#include "shell/rnd.h"
#include "sim/com_contest.h"
#include "sim/team_position.h"

namespace {
// The map and what it keeps beside the records for the battle.
std::vector<DeployBlock> g_map;
// Set only by ai_BuildDeployMap, which has to run before ai_ComputeDeployValues; until then,
// computing and spreading return at once and the block lookup gives null. Zones, distances and
// sight counts are fixed by the build, while the placement values are redrawn by each computation
// and then altered in place by the spreads.
bool g_built = false;
// The grid size as it was at the build. Loops and indices use these copies, so they fit the size
// of the map vector and are 0 after it is freed.
int g_columns = 0, g_rows = 0;
// Drawn anew by DrawSide at each computation; ai_BestDeployBlock reads it to decide how far a
// placed team pushes others away.
int16_t g_spacing[2] = {0, 0};
int16_t g_spreadRange = 4;
// Blocks held by side 0, by side 1 and by neither, in that order.
int32_t g_zoneCount[3] = {0, 0, 0};

constexpr int kSightSet = 3;  // elevated observer, elevated target
// Returned when a zone has no block. Callers compare against it before they trust the nearest
// location.
constexpr int16_t kNoZoneDistance = 1000;

// The value slot of each AI team type 0..20.
constexpr int8_t kSlotOfType[21] = {kValueFoot,
                                    kValueFoot,
                                    kValueType2,
                                    kValueFoot,
                                    kValueFoot,
                                    kValueFlame,
                                    kValueType6,
                                    kValueType7,
                                    kValueWheeled,
                                    kValueWheeled,
                                    kValueWheeled,
                                    kValueTracked,
                                    kValueTracked,
                                    kValueTracked,
                                    kValueGun,
                                    kValueGun,
                                    kValueGun,
                                    kValueCommander,
                                    kValueCommandHalfTrack,
                                    kValueCommandTank,
                                    kValueType7};

constexpr int kCommandValues[3] = {kValueCommander, kValueCommandHalfTrack, kValueCommandTank};
constexpr int kVehicleValues[3] = {kValueTracked, kValueSpare, kValueWheeled};

int32_t Draw(int32_t bound) { return rnd_Next() % bound; }

bool OnGrid(int c, int r) { return g_built && c >= 0 && r >= 0 && c < g_columns && r < g_rows; }

DeployBlock& At(int c, int r) { return g_map[size_t(r * g_columns + c)]; }

void Add(DeployBlock& b, int slot, int amount) { b.value[slot] = int16_t(b.value[slot] + amount); }
void AddCommand(DeployBlock& b, int amount) {
  for (int s : kCommandValues) Add(b, s, amount);
}
void AddVehicles(DeployBlock& b, int amount) {
  for (int s : kVehicleValues) Add(b, s, amount);
}

// Sight counts both ways: it is enough that one of the two blocks has the other in its set. A
// missing set simply sees nothing.
bool Sees(int a, int b) {
  if (size_t(a) >= g_blockInfo.size() || size_t(b) >= g_blockInfo.size()) return false;
  const BlockSet* sa = g_blockInfo[size_t(a)].sight[kSightSet];
  const BlockSet* sb = g_blockInfo[size_t(b)].sight[kSightSet];
  return (sa && sa->Has(b)) || (sb && sb->Has(a));
}

MapLocation Centre(int c, int r) {
  MapLocation l;
  loc_InitBlockCentre(l, int8_t(c), int8_t(r));
  return l;
}

// The block's centre tile, for the tile's cover and concealment (a block-only location has no tile).
MapLocation CentreTile(int c, int r) {
  MapLocation l;
  loc_InitFromBlock(l, int8_t(c), int8_t(r), -1, 5, nullptr);
  return l;
}

// The draws of one side: exposure preference A, terrain bonus B, spacing D.
struct SideDraws {
  int a = 0;
  bool b = true;
};

// Draws one side's preferences for the whole zone, by posture. The spacing goes straight into
// g_spacing through the reference, and the rest is returned. How many random numbers are used
// depends on the posture, so adding or moving a draw changes all later ones.
SideDraws DrawSide(int side, int32_t posture, bool mapFlag) {
  SideDraws d;
  int16_t& spacing = g_spacing[side];
  switch (posture) {
    case 0:
    case 1: {
      int32_t r = Draw(100);
      // Preference 2 seeks exposure, 0 shuns it and 1 leaves the foot values alone. Here the odds
      // are 75, 20 and 5 percent.
      d.a = r < 75 ? 2 : r < 95 ? 1 : 0;
      d.b = Draw(100) < 90;
      r = Draw(100);
      spacing = int16_t(mapFlag ? (r < 25   ? 0
                                   : r < 50 ? 1
                                   : r < 75 ? 2
                                            : 3)
                                : (r < 10   ? 0
                                   : r < 50 ? 1
                                   : r < 90 ? 2
                                            : 3));
      break;
    }
    case 2: {
      // This posture and the next do not draw for the terrain bonus, so it keeps its default and
      // is always applied.
      int32_t r = Draw(100);
      d.a = r < 40 ? 2 : r < 75 ? 1 : 0;
      r = Draw(100);
      spacing = int16_t(mapFlag ? (r < 33 ? 0 : r < 67 ? 1 : 2) : (r < 5 ? 0 : r < 50 ? 1 : r < 80 ? 2 : 3));
      break;
    }
    case 3: {
      int32_t r = Draw(100);
      d.a = r < 10 ? 2 : r < 50 ? 1 : 0;
      r = Draw(100);
      spacing = int16_t(mapFlag ? (r < 20   ? 0
                                   : r < 50 ? 1
                                   : r < 80 ? 2
                                            : 3)
                                : (r < 50   ? 1
                                   : r < 70 ? 2
                                   : r < 90 ? 3
                                            : 4));
      break;
    }
    case 4: {
      int32_t r = Draw(100);
      // This posture never seeks exposure: 20 percent are neutral and 80 percent shy.
      d.a = r < 20 ? 1 : 0;
      d.b = Draw(100) < 90;
      r = Draw(100);
      spacing = int16_t(mapFlag ? (r < 25   ? 0
                                   : r < 50 ? 1
                                   : r < 75 ? 2
                                            : 3)
                                : (r < 10   ? 1
                                   : r < 35 ? 2
                                   : r < 70 ? 3
                                   : r < 90 ? 4
                                            : 5));
      break;
    }
    default:
      // Without a known posture the side is shy of exposure, takes the terrain bonus and spaces
      // its teams by 2.
      spacing = 2;
      break;
  }
  return d;
}

// Exposure to the enemy's sight: the gun, type-2 and foot values by the exposure preference.
void AddExposure(DeployBlock& b, int a) {
  // Enemy zone blocks in sight count in full, neutral ones a quarter and own ones a sixteenth.
  // With 32 own, 12 neutral and 5 enemy blocks, n is 2 + 3 + 5 = 10, which falls in band 2.
  const int n = b.ownInSight / 16 + b.neutralInSight / 4 + b.enemyInSight;
  if (n <= 0) return;
  const int band = n <= 4 ? 0 : n <= 9 ? 1 : n <= 14 ? 2 : 3;
  static constexpr int kType2[4] = {3, 5, 7, 10}, kGun[4] = {3, 4, 5, 6};
  static constexpr int kFootSeeking[4] = {1, 2, 3, 4}, kFootShy[4] = {-2, -3, -4, -6};
  Add(b, kValueType2, band == 2 && a == 2 ? 10 : kType2[band]);
  Add(b, kValueGun, kGun[band]);
  if (a == 2) {
    if (band != 2) Add(b, kValueFoot, kFootSeeking[band]);
    Add(b, kValueType6, kFootSeeking[band]);
    Add(b, kValueFlame, kFootSeeking[band]);
  } else if (a == 0) {
    for (int s : {kValueFoot, kValueType6, kValueFlame}) Add(b, s, kFootShy[band]);
  }
}

void AddOwnSight(DeployBlock& b) {
  // The weights are turned round here: own blocks count in full and enemy ones a sixteenth, so
  // command teams are drawn to blocks that overlook their own zone.
  const int m = b.enemyInSight / 16 + b.neutralInSight / 4 + b.ownInSight;
  AddCommand(b, m < 5 ? -5 : m < 10 ? 0 : m < 15 ? 5 : 10);
}

void AddDistance(DeployBlock& b, int h, bool open) {
  static constexpr int kType2[8] = {7, 5, 2, -2, -4, -6, -8, -10};
  static constexpr int kOpen[8] = {-5, -2, -1, -1, -2, -8, -10, -13};
  static constexpr int kCovered[8] = {3, 2, 1, 0, -1, -3, -3, -4};
  static constexpr int kType7[8] = {-4, -2, -1, 0, 2, 2, 2, 0};
  static constexpr int kVehicle[8] = {-4, -3, -1, 0, 1, 0, 0, -1};
  static constexpr int kCommand[8] = {-10, -7, -4, -1, 1, 2, 2, 2};
  // The index is half the enemy distance, and everything from 14 blocks on shares the last column.
  // At distance 6 it is 3, where foot loses 1 on open ground and nothing under cover.
  const int i = std::min(h, 7);
  Add(b, kValueType2, kType2[i]);
  for (int s : {kValueFoot, kValueType6, kValueFlame, kValueGun}) Add(b, s, open ? kOpen[i] : kCovered[i]);
  Add(b, kValueType7, kType7[i]);
  AddVehicles(b, kVehicle[i]);
  AddCommand(b, kCommand[i]);
}

// Cover and concealment of 64 are neutral; the result is the mean of what lies above or below.
// With cover 96, concealment 80 and divisor 4 it is (8 + 4) / 2 = 6.
int TerrainOf(int type, const MapLocation& centre, int d) {
  const int cover = map_TileCoverForType(uint8_t(type), centre, -1);
  const int conceal = map_TileConcealForType(uint8_t(type), centre, -1);
  return ((cover - 64) / d + (conceal - 64) / d) / 2;
}

void ai_AddTerrainDeployValues(DeployBlock& b, const MapLocation& centre, int32_t posture) {
  // A larger divisor makes terrain matter less: posture 0 keeps a tenth of the difference and
  // posture 4 half of it.
  static constexpr int kDivisor[5] = {10, 7, 4, 4, 2};
  // A posture outside 0..4 (no commander) divides like the most offensive one.
  const int d = posture >= 0 && posture <= 4 ? kDivisor[posture] : kDivisor[0];
  const int t1 = TerrainOf(1, centre, d), t12 = TerrainOf(12, centre, d), t10 = TerrainOf(10, centre, d);
  const int t8 = TerrainOf(8, centre, d), t15 = TerrainOf(15, centre, d);
  for (int s : {kValueFoot, kValueType6, kValueFlame, kValueType2, kValueCommander}) Add(b, s, t1);
  Add(b, kValueTracked, t12);
  Add(b, kValueCommandTank, t12);
  Add(b, kValueSpare, t10);
  Add(b, kValueCommandHalfTrack, t10);
  Add(b, kValueWheeled, t8);
  Add(b, kValueGun, t15);
  int32_t largest = 0;
  const int n = loc_BlockAttributeCount(centre, largest);
  if (n == 0) return;
  // Rows 1..2, 3..5, 6, 7 or more: foot, type 6, flame, type 2, commander, gun; the vehicle values.
  const int row = n <= 2 ? 0 : n <= 5 ? 1 : n == 6 ? 2 : 3;
  // The last column serves the vehicle values. From six attributes on, its -100 outweighs the
  // other terms and in effect keeps vehicles out of the block.
  static constexpr int kTable[4][7] = {
      {1, 2, 1, 1, 2, 2, 2}, {2, 3, 2, 2, 3, 3, 2}, {2, 3, 2, 2, 3, 3, -100}, {3, 4, 3, 3, 4, 4, -100}};
  const int* v = kTable[row];
  Add(b, kValueFoot, v[0]);
  Add(b, kValueType6, v[1]);
  Add(b, kValueFlame, v[2]);
  Add(b, kValueType2, v[3]);
  Add(b, kValueCommander, v[4]);
  Add(b, kValueGun, v[5]);
  for (int s : {kValueType7, kValueTracked, kValueSpare, kValueWheeled, kValueCommandHalfTrack, kValueCommandTank})
    Add(b, s, v[6]);
}

// Applied to the computer's side only. Postures 0 and 1 pull teams toward the enemy zone and
// penalise the rear from h = 7, posture 4 does the opposite, and postures 2 and 3 change nothing.
void AddPosture(DeployBlock& b, int h, int32_t posture) {
  if (posture == 0 || posture == 1) {
    if (h == 0) {
      Add(b, kValueFoot, 4), Add(b, kValueType6, 1), Add(b, kValueFlame, 1), Add(b, kValueGun, 3),
          Add(b, kValueType2, 4);
    } else if (h <= 2) {
      Add(b, kValueFoot, 2), Add(b, kValueType6, 4), Add(b, kValueFlame, 4), Add(b, kValueGun, 4),
          Add(b, kValueType2, 2);
      AddVehicles(b, 2);
      AddCommand(b, 2);
    } else if (h >= 7) {
      Add(b, kValueType7, -2);
      AddVehicles(b, -2);
      for (int s : {kValueFoot, kValueType6, kValueFlame, kValueGun, kValueType2}) Add(b, s, -4);
      AddCommand(b, -2);
    }
  } else if (posture == 4) {
    if (h == 0) {
      for (int s : {kValueFoot, kValueType6, kValueFlame, kValueGun}) Add(b, s, -3);
      Add(b, kValueType7, -6);
      AddVehicles(b, -5);
      Add(b, kValueType2, -2);
      AddCommand(b, -7);
    } else if (h <= 2) {
      for (int s : {kValueFoot, kValueType6, kValueFlame, kValueGun, kValueType2}) Add(b, s, -1);
      Add(b, kValueType7, -3);
      AddVehicles(b, -2);
      AddCommand(b, -2);
    } else if (h <= 4) {
      for (int s : {kValueFoot, kValueType6, kValueFlame, kValueGun, kValueType2}) Add(b, s, 1);
    } else {
      for (int s : {kValueFoot, kValueType6, kValueType2}) Add(b, s, 1);
      Add(b, kValueFlame, 3), Add(b, kValueGun, 3), Add(b, kValueType7, 4);
      AddVehicles(b, 1);
      AddCommand(b, 4);
    }
  }
}

// The histogram's approach facing: the most voted facing (lowest on ties); a diagonal gives way to
// its better neighbour (the counter-clockwise one on ties).
uint8_t ApproachFacing(const int32_t votes[8]) {
  int best = -1;
  for (int f = 0; f < 8; ++f)
    if (votes[f] > 0 && (best < 0 || votes[f] > votes[best])) best = f;
  if (best < 0) return 255;
  // Odd facings are the diagonals. With votes 2, 5 and 3 for facings 0, 1 and 2, facing 1 wins at
  // first and then gives way to 2.
  if (best & 1) {
    const int ccw = (best + 7) % 8, cw = (best + 1) % 8;
    best = votes[cw] > votes[ccw] ? cw : ccw;
  }
  return uint8_t(best);
}

// The first three numbers concern locations the side owns: how many squares to spread, the usual
// amount, and the amount for those close to the enemy. The last two are the squares and amount for
// locations it does not own.
struct RingParams {
  int own, ownAmount, forward, other, otherAmount;
};
RingParams RingsOf(uint8_t posture) {
  static constexpr RingParams kRings[5] = {
      {2, 1, 20, 6, 2}, {3, 1, 20, 6, 1}, {3, 2, 5, 3, 1}, {3, 2, 5, 3, 1}, {5, 1, 0, 0, 0}};
  // A posture above 4, such as an unset one cast to a byte, gives zero squares and so spreads
  // nothing.
  return posture <= 4 ? kRings[posture] : RingParams{0, 0, 0, 0, 0};
}

// The other side's rings around a location it does not hold.
void SpreadOther(uint8_t s, const MapLocation& l, const RingParams& p) {
  // Nested squares add up, so with six squares of 2 the blocks at the location gain 12 and those
  // six away gain 2. Type 7 and the wheeled value then lose twice the amount, which turns their
  // gain into an equal loss.
  for (int j = 1; j <= p.other; ++j) {
    ai_SpreadDeployValue(kSelectAll, s, l, int16_t(j), int16_t(p.otherAmount), 1);
    ai_SpreadDeployValue(7, s, l, int16_t(j), int16_t(-2 * p.otherAmount), 1);
    ai_SpreadDeployValue(9, s, l, int16_t(j), int16_t(-2 * p.otherAmount), 1);
  }
}
}  // namespace

int16_t ai_OctileDistance(int dColumn, int dRow) {
  const int a = std::max(std::abs(dColumn), std::abs(dRow)), b = std::min(std::abs(dColumn), std::abs(dRow));
  // For differences of 3 and 2 this gives (21 + 6) / 7 = 3, rounded down.
  return int16_t((7 * a + 3 * b) / 7);
}

int ai_DeployValueSlot(int32_t type) { return type >= 0 && type <= 20 ? kSlotOfType[type] : -1; }

// The pointer leads into the map's own storage, so it must not be kept across a rebuild or a free.
DeployBlock* ai_DeployBlockAt(int c, int r) { return OnGrid(c, r) ? &At(c, r) : nullptr; }

void ai_FreeDeployMap() {
  g_map.clear();
  g_map.shrink_to_fit();
  g_built = false;
  g_columns = g_rows = 0;
  g_spacing[0] = g_spacing[1] = 0;
  g_spreadRange = 4;
  g_zoneCount[0] = g_zoneCount[1] = g_zoneCount[2] = 0;
}

void ai_BuildDeployMap() {
  ai_FreeDeployMap();
  // The zone centres and the sides' facings live in the commander's record (its zone references,
  // headings and approach facings); without a map they stay unset.
  MapLocation centroid[3];
  for (int z = 0; z < 3; ++z) ai_SetZoneReference(z, centroid[z]);
  for (uint8_t s = 0; s < 2; ++s) {
    ai_SetSideHeading(s, 255);
    ai_SetSideApproachFacing(s, 255);
  }
  if (g_blockColumns <= 0 || g_blockRows <= 0) return;
  g_columns = g_blockColumns;
  g_rows = g_blockRows;
  g_map.assign(size_t(g_columns * g_rows), DeployBlock{});
  g_built = true;
  int64_t sumColumn[3] = {}, sumRow[3] = {};
  for (int r = 0; r < g_rows; ++r)
    for (int c = 0; c < g_columns; ++c) {
      DeployBlock& b = At(c, r);
      // Side 1 is asked first, so it would get a block that both sides hold.
      b.zone = COM_IsBlockHeldBySide(int16_t(c), int16_t(r), 1)   ? 1
               : COM_IsBlockHeldBySide(int16_t(c), int16_t(r), 0) ? 0
                                                                  : -1;
      const int g = b.zone < 0 ? 2 : b.zone;
      sumColumn[g] += c, sumRow[g] += r, ++g_zoneCount[g];
      b.flags &= ~(kDeploySpaced | kDeployBonusMask);
    }
  for (int g = 0; g < 3; ++g)
    if (g_zoneCount[g] > 0) {
      // The mean is rounded down and need not lie in the zone itself. The count test also prevents
      // a division by zero.
      centroid[g] = Centre(int(sumColumn[g] / g_zoneCount[g]), int(sumRow[g] / g_zoneCount[g]));
      ai_SetZoneReference(g, centroid[g]);
    }

  int32_t votes[2][8] = {};
  // This needs a pass of its own, because the nearest enemy block can be found only after all
  // zones are known.
  for (int r = 0; r < g_rows; ++r)
    for (int c = 0; c < g_columns; ++c) {
      DeployBlock& b = At(c, r);
      if (b.zone < 0) {
        b.enemyDistance = 0;
        continue;
      }
      const MapLocation from = Centre(c, r);
      MapLocation nearest;
      b.enemyDistance = ai_NearestZoneBlock(from, nearest, int8_t(1 - b.zone));
      const uint8_t f = b.enemyDistance < kNoZoneDistance ? loc_FacingTo(from, nearest) : 255;
      if (f <= 7) ++votes[b.zone][f];
    }
  for (uint8_t s = 0; s < 2; ++s) {
    // The votes of side 1 - s are the directions from its blocks toward zone s, so the winner is
    // the direction from which side s is most likely to be approached in reverse: the way the
    // other side would move.
    ai_SetSideApproachFacing(s, ApproachFacing(votes[1 - s]));
    // A heading needs both zones; if either is empty, it stays 255.
    if (g_zoneCount[s] > 0 && g_zoneCount[1 - s] > 0) ai_SetSideHeading(s, loc_FacingTo(centroid[s], centroid[1 - s]));
  }

  const int blocks = g_columns * g_rows;
  // Compares each block with every other, so the cost grows with the square of the block count.
  // That is why it is done once at the build. Blocks outside both zones count only neutral blocks.
  for (int i = 0; i < blocks; ++i) {
    DeployBlock& b = g_map[size_t(i)];
    int16_t own = 0, neutral = 0, enemy = 0;
    for (int j = 0; j < blocks; ++j) {
      if (!Sees(i, j)) continue;
      const int8_t z = g_map[size_t(j)].zone;
      if (z < 0)
        ++neutral;
      else if (b.zone >= 0 && z == b.zone)
        ++own;
      else if (b.zone >= 0)
        ++enemy;
    }
    b.neutralInSight = neutral;
    b.ownInSight = own;
    b.enemyInSight = enemy;
  }
}

void ai_ComputeDeployValues() {
  if (!g_built) return;
  const int8_t computer = ai_ComputerSide();
  const uint8_t deploymentByte = ai_Commander().deploymentByte;
  const bool mapFlag = deploymentByte != kNone && deploymentByte > 0;
  const int32_t posture[2] = {ai_SidePosture(0), ai_SidePosture(1)};
  SideDraws draws[2];
  // Drawn once per side, before the block loop, so all blocks of a zone share the same
  // preferences.
  for (int s = 0; s < 2; ++s) draws[s] = DrawSide(s, posture[s], mapFlag);
  {
    const int32_t r = Draw(100);
    // The bound of the random part: 10 in 10 percent of cases, 8 in 20, 6 in 30 and 4 in 40. A
    // wide range blurs the reasoned terms below, a narrow one lets them decide.
    g_spreadRange = int16_t(r < 10 ? 10 : r < 30 ? 8 : r < 60 ? 6 : 4);
  }
  // Five points are dealt at random to the three lateral bands, so the computer may favour one
  // flank. Dealt as 3, 1 and 1, the first band starts 3 higher and the others 1.
  int flank[3] = {0, 0, 0};
  for (int i = 0; i < 5; ++i) ++flank[Draw(3)];

  for (int r = 0; r < g_rows; ++r)
    for (int c = 0; c < g_columns; ++c) {
      DeployBlock& b = At(c, r);
      const MapLocation centre = Centre(c, r);
      int g = 0;
      if (b.zone == computer && computer >= 0 && computer <= 1) {
        const AiCommander& k = ai_Commander();
        const uint8_t band = loc_LateralBand(k.zoneReference[computer], centre, int8_t(k.heading[computer]));
        g = band == 0 ? flank[0] : band == 2 ? flank[2] : flank[1];
      }
      // Blocks outside both zones cannot be chosen and get no values.
      if (b.zone != 0 && b.zone != 1) continue;
      const int z = b.zone;
      const SideDraws& d = draws[z];
      const int h = b.enemyDistance / 2;
      const MapLocation centreTile = CentreTile(c, r);
      const bool open = map_TileCoverForType(1, centreTile, -1) < 39;
      const BlockInfo* info = map_BlockInfoAt(c, r);
      const int k = info && info->anyHazardous ? 100 : 0;
      // Assigns rather than adds, so traces of earlier placements disappear. Each value has its
      // own draw: with range 6, hazard and flank 2, it lies between -98 and -93.
      for (int16_t& v : b.value) v = int16_t(Draw(g_spreadRange) - k + g);
      // The terrain bonus of an earlier computation is rebuilt below.
      b.flags &= ~kDeployBonusMask;

      // Vehicles and command teams favour blocks hidden from the enemy zone. In sight and nearer
      // than 10, the vehicles and the two command vehicles lose 7, while the commander on foot
      // does not.
      if (b.enemyInSight == 0) {
        Add(b, kValueType7, 10);
        AddVehicles(b, 8);
        AddCommand(b, 7);
      } else if (b.enemyDistance < 10) {
        AddVehicles(b, -7);
        Add(b, kValueCommandHalfTrack, -7);
        Add(b, kValueCommandTank, -7);
      }
      AddExposure(b, d.a);
      AddOwnSight(b);
      AddDistance(b, h, open);
      ai_AddTerrainDeployValues(b, centreTile, posture[z]);
      int32_t largest = 0;
      loc_BlockAttributeCount(centre, largest);
      if (largest > 0 && d.b) {
        // The bonus is kept in the flags so that it can be taken off again later: a largest
        // attribute of 3 stores 5 and adds 5.
        b.flags |= uint32_t((largest + 2) % 8) << 1;
        for (int s : {kValueFoot, kValueType6, kValueType2, kValueGun}) Add(b, s, largest + 2);
      }
      if (z == computer) AddPosture(b, h, posture[z]);
    }
  const uint8_t postures[2] = {uint8_t(posture[0]), uint8_t(posture[1])};
  // Must come last, since the loop above assigns the values and would wipe out anything spread
  // earlier.
  ai_SpreadVictoryLocationValues(postures);
}

// Changes a whole square of blocks by the same amount, limited to the zone of the given side. It
// has no fall-off of its own; callers get one by calling it with growing radii.
void ai_SpreadDeployValue(int32_t selector, uint8_t side, const MapLocation& l, int16_t radius, int16_t amount,
                          uint8_t includeCentre) {
  if (!g_built || selector == kSelectNone) return;
  int slot = -1;
  if ((selector >= 0 && selector <= 16) || selector == 20)
    slot = kSlotOfType[selector];
  else if (selector != kSelectCommand && selector != kSelectAll)
    return;
  for (int r = l.blockRow - radius; r <= l.blockRow + radius; ++r)
    for (int c = l.blockColumn - radius; c <= l.blockColumn + radius; ++c) {
      if (!OnGrid(c, r)) continue;
      if (!includeCentre && c == l.blockColumn && r == l.blockRow) continue;
      DeployBlock& b = At(c, r);
      if (b.zone != int8_t(side)) continue;
      if (selector == kSelectCommand) {
        AddCommand(b, amount);
      } else if (selector == kSelectAll) {
        for (int s = 0; s < kDeployValueCount; ++s)
          if (s != kValueSpare) Add(b, s, amount);
      } else {
        Add(b, slot, amount);
      }
    }
}

void ai_MarkDeployBlockUsed(DeployBlock& b, const MapLocation& l) {
  int32_t largest = 0;
  const int n = loc_BlockAttributeCount(l, largest);
  const int p = n >= 1 && n <= 3 ? 18 : n >= 4 && n <= 6 ? 15 : 12;
  // The block becomes less attractive rather than forbidden to most foot types, while a loss of
  // 100 all but closes it to further vehicles and guns. With two attributes and a bonus of 5, foot
  // loses 18 + 5 = 23.
  for (int s : {kValueFlame, kValueType2, kValueType7, kValueCommander}) Add(b, s, -p);
  for (int s : {kValueTracked, kValueGun, kValueWheeled, kValueCommandHalfTrack, kValueCommandTank}) Add(b, s, -100);
  const int bonus = int((b.flags & kDeployBonusMask) >> 1);
  Add(b, kValueFoot, -(p + bonus));
  Add(b, kValueType6, -(p + bonus));
}

void ai_ClearDeployBonus(uint8_t side) {
  for (DeployBlock& b : g_map) {
    if (b.zone != int8_t(side)) continue;
    const int bonus = int((b.flags & kDeployBonusMask) >> 1);
    Add(b, kValueFoot, -bonus);
    Add(b, kValueType6, -bonus);
    // Once the bits are gone, marking a block as used or giving it back no longer counts a bonus,
    // in step with the values just lowered.
    b.flags &= ~kDeployBonusMask;
  }
}

int16_t ai_MeanVictoryLocationDistance(uint8_t side) {
  int32_t sum = 0, count = 0;
  for (VictoryLocation* v = ai_NextVictoryLocation(nullptr); v; v = ai_NextVictoryLocation(v)) {
    if (v->owner != int8_t(side) || !v->location) continue;
    const DeployBlock* b = ai_DeployBlockAt(v->location->blockColumn, v->location->blockRow);
    sum += b ? b->enemyDistance : 0;
    ++count;
  }
  // With fewer than three owned locations the result is 0. Otherwise it is two thirds of the mean:
  // distances 6, 9 and 12 give 27 / 4.5 = 6, so only those clearly nearer to the enemy pass the
  // test against it.
  if (count < 3) return 0;
  return int16_t(double(sum) / (double(count) * 1.5));
}

void ai_SpreadVictoryLocationValues(const uint8_t posture[2]) {
  if (!g_built) return;
  const int8_t computer = ai_ComputerSide();
  const int16_t mean = computer == 0 || computer == 1 ? ai_MeanVictoryLocationDistance(uint8_t(computer)) : 0;
  for (VictoryLocation* v = ai_NextVictoryLocation(nullptr); v; v = ai_NextVictoryLocation(v)) {
    if (!v->location) continue;
    const MapLocation& l = *v->location;
    const int8_t o = v->owner;
    // A location owned by neither side attracts both, each by its own posture.
    if (o != 0 && o != 1) {
      for (uint8_t s = 0; s < 2; ++s) SpreadOther(s, l, RingsOf(posture[s]));
      continue;
    }
    const RingParams own = RingsOf(posture[o]);
    const DeployBlock* b = ai_DeployBlockAt(l.blockColumn, l.blockRow);
    // The computer's own locations near the enemy get the strong amount, with the location's block
    // left out. Posture 0 spreads two squares of 20, so neighbours gain 40 and blocks two away 20;
    // type 7 and the wheeled value are set back to no gain.
    if (o == computer && b && b->enemyDistance <= mean) {
      for (int j = 1; j <= own.own; ++j) {
        ai_SpreadDeployValue(kSelectAll, uint8_t(o), l, int16_t(j), int16_t(own.forward), 0);
        ai_SpreadDeployValue(7, uint8_t(o), l, int16_t(j), int16_t(-own.forward), 0);
        ai_SpreadDeployValue(9, uint8_t(o), l, int16_t(j), int16_t(-own.forward), 0);
      }
    } else {
      for (int j = 1; j <= own.own; ++j)
        ai_SpreadDeployValue(kSelectAll, uint8_t(o), l, int16_t(j), int16_t(own.ownAmount), 1);
    }
    // The side that does not own the location is drawn to it as well, on the blocks of its own
    // zone that the squares reach.
    const uint8_t s = uint8_t(1 - o);
    SpreadOther(s, l, RingsOf(posture[s]));
  }
}

int16_t ai_NearestZoneBlock(const MapLocation& from, MapLocation& out, int8_t zone) {
  loc_CopyValue(out, from);
  int16_t best = kNoZoneDistance;
  int bc = -1, br = -1;
  for (int r = 0; r < g_rows; ++r)
    for (int c = 0; c < g_columns; ++c) {
      if (At(c, r).zone != zone) continue;
      const int16_t d = ai_OctileDistance(c - from.blockColumn, r - from.blockRow);
      // Only a strictly shorter distance replaces the best, so ties keep the first block in row
      // order.
      if (d < best) best = d, bc = c, br = r;
    }
  if (bc >= 0) loc_InitBlockCentre(out, int8_t(bc), int8_t(br));
  return best;
}

uint8_t ai_FacingToNearestZone(int8_t blockColumn, int8_t blockRow, int8_t zone) {
  if (!OnGrid(blockColumn, blockRow)) return 255;
  const MapLocation from = Centre(blockColumn, blockRow);
  MapLocation nearest;
  if (ai_NearestZoneBlock(from, nearest, zone) >= kNoZoneDistance) return 255;
  const uint8_t f = loc_FacingTo(from, nearest);
  return f <= 7 ? f : 255;
}

uint16_t ai_CountZoneBlocksInSight(const MapLocation& l, int8_t zone) {
  if (!OnGrid(l.blockColumn, l.blockRow)) return 0;
  const int from = l.blockRow * g_columns + l.blockColumn;
  uint16_t n = 0;
  for (int j = 0; j < g_columns * g_rows; ++j)
    if (g_map[size_t(j)].zone == zone && Sees(from, j)) ++n;
  return n;
}

int8_t ai_DeployZoneOfBlock(int32_t block) {
  return g_built && block >= 0 && block < g_columns * g_rows ? g_map[size_t(block)].zone : int8_t(-1);
}

int16_t ai_DeployDistanceOfBlock(int32_t block) {
  // Without a record the distance is given as the number of blocks on the map, which is further
  // than any real one.
  if (!g_built || block < 0 || block >= g_columns * g_rows) return int16_t(g_blockRows * g_blockColumns);
  return g_map[size_t(block)].enemyDistance;
}

int16_t ai_DeployVisibilityScore(int32_t block, int16_t own, int16_t neutral, int16_t enemy) {
  if (!g_built || block < 0 || block >= g_columns * g_rows) return 0;
  const DeployBlock& b = g_map[size_t(block)];
  // The caller chooses the weights; a negative one turns blocks of that kind in sight into a
  // penalty.
  return int16_t(own * b.ownInSight + neutral * b.neutralInSight + enemy * b.enemyInSight);
}

int16_t ai_DeploySpacing(uint8_t side) { return side < 2 ? g_spacing[side] : 0; }
int16_t ai_DeploySpreadRange() { return g_spreadRange; }
int32_t ai_DeployZoneBlockCount(int8_t zone) { return zone >= 0 && zone <= 1 ? g_zoneCount[zone] : g_zoneCount[2]; }
