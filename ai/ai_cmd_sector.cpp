// Sector statistics: every block sorted by deployment zone, lateral band and depth band, with the
// cells' mean exposure and movement cost per movement class and their victory locations.
#include "ai/ai_cmd.h"
#include "ai/ai_deploy.h"
#include "ai/ai_start.h"

#include "map/map.h"

namespace {
// Holds the one set of sector statistics that the ai_Sector functions read. ai_RefreshSectorStats
// passes the commander's zone references and headings to Fill, which sums blocks into cells, turns
// the sums into means and then adds the victory locations. Zones 0 and 1 have nine cells each, and
// any other zone number means the three neutral cells, which have no depth. Queries do not start a
// fill, so they show the state at the last refresh, and most return -1 for a band or class out of
// range.
SectorStats g_stats;

bool Zoned(int32_t zone) { return zone == 0 || zone == 1; }
bool InBand(int32_t v) { return v >= 0 && v <= 2; }
bool InClass(int32_t c) { return c >= 0 && c < kSectorClasses; }

// Only sums are kept here, so exposure and moveCost are not means until Finish has run.
void AddBlock(SectorCell& cell, const BlockInfo& info) {
  ++cell.blocks;
  for (int c = 0; c < 4; ++c) {
    cell.exposure[c] += info.exposure[0][c];
    cell.moveCost[c] += info.tileCost[0][c];
  }
}

// Must run once per cell after the last block, since a second run would divide the means again.
// Divisions truncate: a sum of 100 over 3 blocks gives 33. An empty cell gets 0, and entry 4 is
// the mean of the four finished means.
void Finish(SectorCell& cell) {
  for (int c = 0; c < 4; ++c) {
    cell.exposure[c] = cell.blocks ? cell.exposure[c] / cell.blocks : 0;
    cell.moveCost[c] = cell.blocks ? cell.moveCost[c] / cell.blocks : 0;
  }
  cell.exposure[4] = (cell.exposure[0] + cell.exposure[1] + cell.exposure[2] + cell.exposure[3]) / 4;
  cell.moveCost[4] = (cell.moveCost[0] + cell.moveCost[1] + cell.moveCost[2] + cell.moveCost[3]) / 4;
}
}  // namespace

void SectorStats::Clear() { *this = SectorStats(); }

// Checks no bounds: lateral must be 0 to 2, and so must depth for zones 0 and 1.
SectorCell& SectorStats::Cell(int32_t lateral, int32_t depth, int32_t zone) {
  return Zoned(zone) ? cells_[zone][depth][lateral] : neutral_[lateral];
}

void SectorStats::Fill(int32_t side, ZoneOfBlock zoneOf, const MapLocation reference[3], const uint8_t heading[2]) {
  // Each fill starts from an empty object, so that a second fill cannot count a block twice.
  Clear();
  // A bad side leaves the statistics empty, not as they were before.
  if (side != 0 && side != 1) return;
  auto place = [&](const MapLocation& l, int32_t zone) -> SectorCell* {
    const int32_t z = Zoned(zone) ? zone : 2;
    // Without a reference or a heading a block has no band and is counted nowhere.
    if (loc_IsInvalid(reference[z])) return nullptr;
    // The lateral band uses the heading of the side being filled for, whatever the zone, so that a
    // band number has one orientation over the whole map. The depth band below uses the zone's own
    // heading.
    const uint8_t lateral = loc_LateralBand(reference[z], l, int8_t(heading[side]));
    if (!InBand(lateral)) return nullptr;
    if (z == 2) return &neutral_[lateral];
    const uint8_t depth = loc_DepthBand(reference[z], l, int8_t(heading[z]));
    if (!InBand(depth)) return nullptr;
    // Counted only once both bands are valid, so zoneBlocks_ equals the sum of the zone's cell
    // counts.
    ++zoneBlocks_[z];
    return &cells_[z][depth][lateral];
  };
  for (int r = 0; r < g_blockRows; ++r)
    for (int c = 0; c < g_blockColumns; ++c) {
      const BlockInfo* info = map_BlockInfoAt(c, r);
      if (!info) continue;
      MapLocation l;
      loc_InitBlockCentre(l, int8_t(c), int8_t(r));
      // The zone lookup takes a row-major block index: with 10 columns, column 3 of row 2 is block
      // 23.
      if (SectorCell* cell = place(l, zoneOf(r * g_blockColumns + c))) AddBlock(*cell, *info);
    }
  // The means can be taken only now, when every block has been added.
  for (auto& zone : cells_)
    for (auto& row : zone)
      for (SectorCell& cell : row) Finish(cell);
  for (SectorCell& cell : neutral_) Finish(cell);
  // Victory locations are placed by the same rules as blocks, but not through place, which would
  // raise zoneBlocks_ again. Only counts and points change here, so it can follow Finish.
  for (VictoryLocation* v = ai_NextVictoryLocation(nullptr); v; v = ai_NextVictoryLocation(v)) {
    // The grid test comes before the block index is computed, so a location off the map never
    // reaches zoneOf.
    if (!v->location || !loc_IsOnBlockGrid(*v->location)) continue;
    const int32_t zone = zoneOf(v->location->blockRow * g_blockColumns + v->location->blockColumn);
    const int32_t z = Zoned(zone) ? zone : 2;
    if (loc_IsInvalid(reference[z])) continue;
    const uint8_t lateral = loc_LateralBand(reference[z], *v->location, int8_t(heading[side]));
    if (!InBand(lateral)) continue;
    SectorCell* cell = &neutral_[lateral];
    if (z != 2) {
      const uint8_t depth = loc_DepthBand(reference[z], *v->location, int8_t(heading[z]));
      if (!InBand(depth)) continue;
      cell = &cells_[z][depth][lateral];
    }
    ++cell->vlCount;
    cell->vlPoints += v->points;
  }
}

// Gives 0 for neutral ground, which has no total of its own here.
int32_t SectorStats::ZoneBlocks(int32_t zone) const { return Zoned(zone) ? zoneBlocks_[zone] : 0; }

// Null means no such cell. Depth is not looked at for neutral ground, so any depth is accepted
// there.
const SectorCell* SectorStats::At(int32_t lateral, int32_t depth, int32_t zone) const {
  if (!InBand(lateral)) return nullptr;
  if (!Zoned(zone)) return &neutral_[lateral];
  return InBand(depth) ? &cells_[zone][depth][lateral] : nullptr;
}

// The -1 for a missing cell also passes a test such as fewer than 3 blocks, so callers need not
// treat it apart.
int32_t SectorStats::BlockCount(int32_t l, int32_t d, int32_t z) const {
  const SectorCell* c = At(l, d, z);
  return c ? c->blocks : -1;
}

// Outside zones 0 and 1 this counts the whole band: the neutral cell and the six cells of both
// zones.
int32_t SectorStats::BlockCountInBand(int32_t l, int32_t z) const {
  if (!InBand(l)) return -1;
  int32_t n = 0;
  if (Zoned(z)) {
    for (int d = 0; d < 3; ++d) n += cells_[z][d][l].blocks;
    return n;
  }
  n = neutral_[l].blocks;
  for (int zz = 0; zz < 2; ++zz)
    for (int d = 0; d < 3; ++d) n += cells_[zz][d][l].blocks;
  return n;
}

// Unlike the band query, the neutral case counts neutral cells only, and it comes before the depth
// check because depth has no meaning there.
int32_t SectorStats::BlockCountAtDepth(int32_t d, int32_t z) const {
  if (!Zoned(z)) return neutral_[0].blocks + neutral_[1].blocks + neutral_[2].blocks;
  if (!InBand(d)) return -1;
  return cells_[z][d][0].blocks + cells_[z][d][1].blocks + cells_[z][d][2].blocks;
}

// Class 4 gives the mean over the classes. A caller testing for low exposure should know that -1
// for a bad argument and 0 for an empty cell both pass.
int32_t SectorStats::Exposure(int32_t l, int32_t d, int32_t z, int32_t cls) const {
  const SectorCell* c = InClass(cls) ? At(l, d, z) : nullptr;
  return c ? c->exposure[cls] : -1;
}

int32_t SectorStats::MoveCost(int32_t l, int32_t d, int32_t z, int32_t cls) const {
  const SectorCell* c = InClass(cls) ? At(l, d, z) : nullptr;
  return c ? c->moveCost[cls] : -1;
}

// Averages cells, not blocks: each cell weighs the same and an empty one adds 0. Exposures of 60,
// 60 and an empty cell give 40. Outside zones 0 and 1 the divisor is 7, for one neutral cell and
// two zones of three.
int32_t SectorStats::BandMean(int32_t l, int32_t z, int32_t cls, bool cost) const {
  if (!InBand(l) || !InClass(cls)) return -1;
  auto v = [&](const SectorCell& c) { return cost ? c.moveCost[cls] : c.exposure[cls]; };
  int32_t sum = 0;
  if (Zoned(z)) {
    for (int d = 0; d < 3; ++d) sum += v(cells_[z][d][l]);
    return sum / 3;
  }
  sum = v(neutral_[l]);
  for (int zz = 0; zz < 2; ++zz)
    for (int d = 0; d < 3; ++d) sum += v(cells_[zz][d][l]);
  return sum / 7;
}

// The class is checked before the neutral case, which ignores depth. Empty cells pull the mean
// down as in BandMean.
int32_t SectorStats::DepthMean(int32_t d, int32_t z, int32_t cls, bool cost) const {
  if (!InClass(cls)) return -1;
  auto v = [&](const SectorCell& c) { return cost ? c.moveCost[cls] : c.exposure[cls]; };
  if (!Zoned(z)) return (v(neutral_[0]) + v(neutral_[1]) + v(neutral_[2])) / 3;
  if (!InBand(d)) return -1;
  return (v(cells_[z][d][0]) + v(cells_[z][d][1]) + v(cells_[z][d][2])) / 3;
}

int32_t SectorStats::ExposureInBand(int32_t l, int32_t z, int32_t cls) const { return BandMean(l, z, cls, false); }
int32_t SectorStats::MoveCostInBand(int32_t l, int32_t z, int32_t cls) const { return BandMean(l, z, cls, true); }
int32_t SectorStats::ExposureAtDepth(int32_t d, int32_t z, int32_t cls) const { return DepthMean(d, z, cls, false); }
int32_t SectorStats::MoveCostAtDepth(int32_t d, int32_t z, int32_t cls) const { return DepthMean(d, z, cls, true); }

int32_t SectorStats::VlCount(int32_t l, int32_t d, int32_t z) const {
  const SectorCell* c = At(l, d, z);
  return c ? c->vlCount : -1;
}

int32_t SectorStats::VlPoints(int32_t l, int32_t d, int32_t z) const {
  const SectorCell* c = At(l, d, z);
  return c ? c->vlPoints : -1;
}

// The neutral count starts with the neutral cell and runs through both zones; for zone 0 or 1 the
// loop skips the other zone.
int32_t SectorStats::VlCountInBand(int32_t l, int32_t z) const {
  if (!InBand(l)) return -1;
  int32_t n = Zoned(z) ? 0 : neutral_[l].vlCount;
  for (int zz = 0; zz < 2; ++zz) {
    if (Zoned(z) && zz != z) continue;
    for (int d = 0; d < 3; ++d) n += cells_[zz][d][l].vlCount;
  }
  return n;
}

// Adds points by the same rule as VlCountInBand, so a neutral query covers all seven cells of the
// band.
int32_t SectorStats::VlPointsInBand(int32_t l, int32_t z) const {
  if (!InBand(l)) return -1;
  int32_t n = Zoned(z) ? 0 : neutral_[l].vlPoints;
  for (int zz = 0; zz < 2; ++zz) {
    if (Zoned(z) && zz != z) continue;
    for (int d = 0; d < 3; ++d) n += cells_[zz][d][l].vlPoints;
  }
  return n;
}

// Neutral ground gives the points of its three cells for any depth.
int32_t SectorStats::VlPointsAtDepth(int32_t d, int32_t z) const {
  if (!Zoned(z)) return neutral_[0].vlPoints + neutral_[1].vlPoints + neutral_[2].vlPoints;
  if (!InBand(d)) return -1;
  return cells_[z][d][0].vlPoints + cells_[z][d][1].vlPoints + cells_[z][d][2].vlPoints;
}

SectorStats& ai_SectorStats() { return g_stats; }

// Call this again after a change to the zones, references, headings or blocks, since it rebuilds
// everything from the current state. The side sets the lateral orientation, so band 0 for one side
// need not be band 0 for the other.
void ai_RefreshSectorStats(int32_t side) {
  const AiCommander& k = ai_Commander();
  g_stats.Fill(side, &ai_DeployZoneOfBlock, k.zoneReference, k.heading);
}

int32_t ai_SectorBlockCount(int32_t l, int32_t d, int32_t z) { return g_stats.BlockCount(l, d, z); }
int32_t ai_SectorBlockCountInBand(int32_t l, int32_t z) { return g_stats.BlockCountInBand(l, z); }
int32_t ai_SectorBlockCountAtDepth(int32_t d, int32_t z) { return g_stats.BlockCountAtDepth(d, z); }
int32_t ai_SectorExposure(int32_t l, int32_t d, int32_t z, int32_t c) { return g_stats.Exposure(l, d, z, c); }
int32_t ai_SectorExposureInBand(int32_t l, int32_t z, int32_t c) { return g_stats.ExposureInBand(l, z, c); }
int32_t ai_SectorExposureAtDepth(int32_t d, int32_t z, int32_t c) { return g_stats.ExposureAtDepth(d, z, c); }
int32_t ai_SectorMoveCost(int32_t l, int32_t d, int32_t z, int32_t c) { return g_stats.MoveCost(l, d, z, c); }
int32_t ai_SectorMoveCostInBand(int32_t l, int32_t z, int32_t c) { return g_stats.MoveCostInBand(l, z, c); }
int32_t ai_SectorMoveCostAtDepth(int32_t d, int32_t z, int32_t c) { return g_stats.MoveCostAtDepth(d, z, c); }
int32_t ai_SectorVlCount(int32_t l, int32_t d, int32_t z) { return g_stats.VlCount(l, d, z); }
int32_t ai_SectorVlCountInBand(int32_t l, int32_t z) { return g_stats.VlCountInBand(l, z); }
int32_t ai_SectorVlPoints(int32_t l, int32_t d, int32_t z) { return g_stats.VlPoints(l, d, z); }
int32_t ai_SectorVlPointsInBand(int32_t l, int32_t z) { return g_stats.VlPointsInBand(l, z); }
int32_t ai_SectorVlPointsAtDepth(int32_t d, int32_t z) { return g_stats.VlPointsAtDepth(d, z); }
