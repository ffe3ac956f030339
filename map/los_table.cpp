// The map's block sight table: block sets, the ".los" reader, and its computation from the map itself.
#include <cstring>

#include "data/report.h"
#include "map/loc.h"
#include "map/los.h"
#include "map/map.h"
#include "map/map_sim.h"
#include "data/instance_types.h"
#include "map/map_hooks.h"

size_t los_SetBytes(int blockRows, int blockColumns) { return size_t((blockRows * blockColumns + 7) / 8); }
size_t los_TableBytes(int blockRows, int blockColumns) {
  return size_t(blockRows * blockColumns) * 4 * los_SetBytes(blockRows, blockColumns);
}

BlockSet* los_NewBlockSet() {
  auto* s = new BlockSet;
  s->bytes.assign(los_SetBytes(g_blockRows, g_blockColumns), 0);
  return s;
}

BlockSet* los_AndBlockSets(BlockSet* a, const BlockSet* b, uint8_t intoNew) {
  BlockSet* out = intoNew ? los_NewBlockSet() : a;
  for (size_t i = 0; i < out->bytes.size(); ++i)
    out->bytes[i] = uint8_t((i < a->bytes.size() ? a->bytes[i] : 0) & (i < b->bytes.size() ? b->bytes[i] : 0));
  return out;
}

BlockSet* los_OrBlockSets(BlockSet* a, const BlockSet* b, int16_t intoNew) {
  BlockSet* out = intoNew ? los_NewBlockSet() : a;
  for (size_t i = 0; i < out->bytes.size(); ++i)
    out->bytes[i] = uint8_t((i < a->bytes.size() ? a->bytes[i] : 0) | (i < b->bytes.size() ? b->bytes[i] : 0));
  return out;
}

bool los_ReadTable(const uint8_t* bytes, size_t size, int8_t blockRows, int8_t blockColumns) {
  if (size != los_TableBytes(blockRows, blockColumns) || g_blockInfo.size() != size_t(blockRows * blockColumns))
    return false;
  const size_t n = los_SetBytes(blockRows, blockColumns);
  const uint8_t* p = bytes;
  for (BlockInfo& b : g_blockInfo)
    for (BlockSet*& s : b.sight) {
      delete s;
      s = los_NewBlockSet();
      std::memcpy(s->bytes.data(), p, n);
      p += n;
    }
  return true;
}

uint8_t los_LoadTable(const std::string& name) {
  map_FreeBlockInfo();
  g_blockRows = int8_t(g_mapHeader.rows / 3);
  g_blockColumns = int8_t(g_mapHeader.columns / 3);
  g_blockInfo.assign(size_t(g_blockRows * g_blockColumns), BlockInfo{});
  map_InitBlockInfo();
  std::vector<uint8_t> bytes;
  if (map_ReadIfPresent(name + ".los", bytes) && los_ReadTable(bytes.data(), bytes.size(), g_blockRows, g_blockColumns))
    return 1;
  // A missing table, or one of another size (another map's): every block gets empty sight sets, so that a
  // reader sees nothing rather than a missing set; the battle start stops on the 0.
  for (BlockInfo& b : g_blockInfo)
    for (BlockSet*& set : b.sight) {
      delete set;
      set = los_NewBlockSet();
    }
  return 0;
}

namespace {

// The two height classes of the table: a team on foot and a vehicle team.
struct HeightClass {
  int8_t stance;
  int32_t vehicle;
  uint8_t flag;
};
const HeightClass kLow{1, 0, 0};
const HeightClass kHigh{2, 2, 1};

// Block columns of the loaded map (the table is computed from the map, before any block records exist).
inline int MapBlockColumns() { return g_mapHeader.columns / 3; }

int16_t CentreTile(int block) {
  return map_TileOfBlockPlace(int8_t(block % MapBlockColumns()), int8_t(block / MapBlockColumns()), -1);
}

// Blocks where at least two tiles hold buildings: teams there count as low in both roles.
bool BuildingBlock(int block) {
  int n = 0;
  for (int8_t p = -1; p <= 7; ++p)
    if (map_TileBuildingLevel(
            map_TileOfBlockPlace(int8_t(block % MapBlockColumns()), int8_t(block / MapBlockColumns()), p)) >= 0)
      ++n;
  return n >= 2;
}

bool Sees(int a, int b, const HeightClass& o, const HeightClass& t) {
  int32_t obscuration;
  int16_t ft, lt;
  uint8_t fe, le;
  return los_TraceLine(CentreTile(a), -1, o.stance, o.vehicle, o.flag, CentreTile(b), -1, t.stance, t.vehicle, t.flag,
                       obscuration, ft, fe, lt, le, nullptr) == 1;
}

}  // namespace

bool los_BlockSees(int a, int b, bool observerHigh, bool targetHigh) {
  if (a == b) return true;
  return Sees(a, b, observerHigh && !BuildingBlock(a) ? kHigh : kLow, targetHigh && !BuildingBlock(b) ? kHigh : kLow);
}

uint8_t los_PairMask(int a, int b) {
  const bool ba = BuildingBlock(a), bb = BuildingBlock(b);
  uint8_t mask = 0;
  for (int k = 0; k < 4; ++k) {
    const bool oh = (k & 2) && !ba, th = (k & 1) && !bb;
    if (Sees(a, b, oh ? kHigh : kLow, th ? kHigh : kLow)) mask = uint8_t(mask | (1u << k));
  }
  return mask;
}

std::vector<uint8_t> los_TableFromMasks(const std::vector<uint8_t>& masks) {
  const int rows = g_mapHeader.rows / 3, columns = g_mapHeader.columns / 3, blocks = rows * columns;
  const size_t setBytes = los_SetBytes(rows, columns);
  std::vector<uint8_t> out(los_TableBytes(rows, columns), 0);
  auto set = [&](int block, int k, int bit) {
    out[(size_t(block) * 4 + size_t(k)) * setBytes + size_t(bit / 8)] |= uint8_t(1u << (bit % 8));
  };
  for (int o = 0; o < blocks; ++o) {
    for (int k = 0; k < 4; ++k) set(o, k, o);  // every block sees itself
    for (int t = o + 1; t < blocks; ++t) {
      const uint8_t m =
          size_t(o) * size_t(blocks) + size_t(t) < masks.size() ? masks[size_t(o) * size_t(blocks) + size_t(t)] : 0;
      // The relation goes to both blocks of the pair, with the roles exchanged.
      for (int k = 0; k < 4; ++k)
        if (m & (1u << k)) {
          set(o, k, t);
          set(t, ((k & 1) << 1) | (k >> 1), o);
        }
    }
  }
  return out;
}

std::vector<uint8_t> los_ComputeTable() {
  const int blocks = (g_mapHeader.rows / 3) * (g_mapHeader.columns / 3);
  std::vector<uint8_t> masks(size_t(blocks) * size_t(blocks), 0);
  for (int o = 0; o < blocks; ++o) {
    for (int t = o + 1; t < blocks; ++t) masks[size_t(o) * size_t(blocks) + size_t(t)] = los_PairMask(o, t);
    map_Yield();
  }
  return los_TableFromMasks(masks);
}

uint8_t los_TeamSeesTeam(const TeamInstance* observer, const TeamInstance* target) {
  if (!observer || !target) return 0;
  int16_t sightTile = -1, reachTile = -1;
  uint8_t sightElement = 255, reachElement = 255;
  int32_t lineValue = 0;
  // Traced from the members with the crew-post filter; seen when a line got through to its end.
  const uint8_t reached =
      map_SimServices().lineOfSight(*observer, target, nullptr, 1, 1, target->tile, target->element, sightTile,
                                    sightElement, reachTile, reachElement, nullptr, lineValue);
  return reached == 1 && sightTile == reachTile ? 1 : 0;
}
