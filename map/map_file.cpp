// Element types ("Elements.kdb"), the battle-map text file, and the analysis of every tile's elements
// into the values that movement, cover, spotting and route finding read.
#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <new>

#include "base/bytes.h"
#include "data/kdb.h"
#include "data/report.h"
#include "map/map.h"
#include "map/map_file.h"
#include "map/map_sim.h"
#include "base/com.h"

// Reads the element type table and the battle map's text, and derives from the 16 elements of each
// tile the values that movement and cover use. Element types must be loaded first, because the
// tile lines are checked against them. map_LoadMapText sets the old map aside, map_ParseMapText
// sizes and fills the new one and then runs map_AnalyseTile on each tile, and a failure puts the
// old map back. The same analysis runs again for a single tile that changes later.
MapHeader g_mapHeader;
std::vector<ElementType> g_elementTypes;
std::vector<MapTile> g_mapTiles;
std::vector<MapBlock> g_mapBlocks;
RingOffsets RingOffsetTable[4];
uint16_t ElementNeighbourMask[16];
// -1 means that the table has no such type.
int16_t FoxholeElement = -1, GunPitElement = -1, FoxholeElement2 = -1, GunPitElement2 = -1;
int32_t g_battleWeather = 0;

// ---- The element type record ----

namespace {
// One list of offsets serves reading and writing, so the two cannot drift apart. The label in the
// first 25 bytes is handled by the callers.
template <typename IO, typename T>
void ElementFields(const IO& io, T& t) {
  io.U8(25, t.height);
  for (int i = 0; i < 3; ++i) io.I32(28 + 4 * i, t.cover_value[i]);
  for (int i = 0; i < 3; ++i) io.I32(44 + 4 * i, t.cover_factor[i]);
  for (int i = 0; i < 4; ++i) io.I32(60 + 4 * i, t.conceal_value[i]);
  io.I32(76, t.overhead_factor);
  io.I32(80, t.cover_kind);
  io.I32(84, t.overhead_value);
  for (int i = 0; i < 3; ++i) io.I32(88 + 4 * i, t.stance_move[i]);
  for (int i = 0; i < 5; ++i) io.I32(100 + 4 * i, t.vehicle_move[i]);
  io.I32(120, t.rough_cost);
  io.I32(124, t.obstacle_cost);
  io.U8(128, t.flags);
  io.U8(129, t.flags2);
  io.U8(130, t.flags3);
  io.I32(132, t.effect_value);
  io.U8(136, t.damage_class);
  io.I32(140, t.level);
  io.I16(146, t.replace_type);
  io.I16(148, t.damaged_type);
  io.I32(152, t.overlay_image);
}
}  // namespace

void map_DecodeElementType(const uint8_t* p, ElementType& t) {
  t = ElementType{};
  std::memcpy(t.label, p, 25);
  // The record's label may fill all 25 bytes without an end mark, so one is added behind it.
  t.label[25] = 0;
  ElementFields(le::FieldIn{p, kElementTypeSize}, t);
}

void map_EncodeElementType(const ElementType& t, uint8_t* p) {
  // Record bytes that ElementFields does not name are written as 0.
  std::memset(p, 0, kElementTypeSize);
  std::memcpy(p, t.label, 25);
  ElementFields(le::FieldOut{p, kElementTypeSize}, t);
}

// 32767 is the largest int16_t, the width in which element ids and elementTypeCount are kept.
const KdbLayout kElementsLayout{KdbCount::I16, kElementTypeSize, 0, 32767};

bool map_DecodeElementTypes(const uint8_t* bytes, size_t size, std::vector<ElementType>& out) {
  KdbFile file;
  if (kdb_Decode(bytes, size, kElementsLayout, file) != KdbStatus::Ok) return false;
  std::vector<ElementType> types(size_t(file.count));
  for (int32_t i = 0; i < file.count; ++i)
    map_DecodeElementType(&file.records[size_t(i) * kElementTypeSize], types[size_t(i)]);
  // Types that name other types must name types of this table (or none).
  for (const ElementType& t : types) {
    if (t.replace_type < -1 || t.replace_type >= file.count) return false;
    if (t.damaged_type < -1 || t.damaged_type >= file.count) return false;
  }
  // Assigned only after every check has passed, so on false the caller's table is untouched.
  out = std::move(types);
  return true;
}

int32_t map_ReadElementsKdb(const std::string& path) {
  std::vector<uint8_t> bytes;
  std::vector<ElementType> types;  // the table in use stays until the new one has read
  if (!data_ReadWholeFile(path, bytes) || !map_DecodeElementTypes(bytes.data(), bytes.size(), types)) {
    data_FatalWithPath(kTextCannotRead, path);
    return -1;
  }
  g_elementTypes = std::move(types);
  g_mapHeader.elementTypeCount = int16_t(g_elementTypes.size());
  return 1;
}

// If several types carry the same flag, the last one wins. The reset keeps ids of an earlier table
// from surviving.
void map_FindSpecialElements() {
  FoxholeElement = GunPitElement = FoxholeElement2 = GunPitElement2 = -1;
  for (size_t i = 0; i < g_elementTypes.size(); ++i) {
    const ElementType& t = g_elementTypes[i];
    if (t.flags2 & kElem2Foxhole) FoxholeElement = int16_t(i);
    if (t.flags2 & kElem2GunPit) GunPitElement = int16_t(i);
    if (t.flags2 & kElem2Foxhole2) FoxholeElement2 = int16_t(i);
    if (t.flags3 & kElem3GunPit2) GunPitElement2 = int16_t(i);
  }
}

// The special elements are indices into the type table, so they are searched only after it has
// been read.
int32_t map_LoadElementTypes() {
  map_InitOffsetTables();
  EdgeFacing[0] = 2;
  EdgeFacing[1] = 6;
  // The simulation's tile-effect table and timed-effect pool are its own (allocated and reset at its
  // start-up); the map's part is the element database.
  if (map_ReadElementsKdb(map_DatabasePath(kElementsFile)) != 1) return -1;
  map_FindSpecialElements();
  return 1;
}

void map_InitOffsetTables() {
  RingOffsetTable[0].count = 1;
  RingOffsetTable[0].d[0][0] = RingOffsetTable[0].d[0][1] = 0;
  for (int r = 1; r <= 3; ++r) {
    // Clockwise from (0, -r): along the north edge east, down the east edge, west along the south
    // edge, up the west edge, back to just west of the start.
    int n = 0;
    auto add = [&](int dx, int dy) {
      RingOffsetTable[r].d[n][0] = int16_t(dx);
      RingOffsetTable[r].d[n][1] = int16_t(dy);
      ++n;
    };
    // Each loop leaves its last corner to the next one, so no offset comes twice. The parts r, 2r,
    // 2r, 2r and r add up to 8r: 8, 16 and 24 entries for rings 1 to 3.
    for (int dx = 0; dx < r; ++dx) add(dx, -r);
    for (int dy = -r; dy < r; ++dy) add(r, dy);
    for (int dx = r; dx > -r; --dx) add(dx, r);
    for (int dy = r; dy > -r; --dy) add(-r, dy);
    for (int dx = -r; dx < 0; ++dx) add(dx, -r);
    RingOffsetTable[r].count = int16_t(n);
  }
  static const uint16_t kNeighbours[16] = {0x0032, 0x0075, 0x00EA, 0x00C4, 0x0323, 0x0757, 0x0EAE, 0x0C4C,
                                           0x3230, 0x7570, 0xEAE0, 0xC4C0, 0x2300, 0x5700, 0xAE00, 0x4C00};
  std::memcpy(ElementNeighbourMask, kNeighbours, sizeof kNeighbours);
}

// ---- The map text file ----

namespace {

// Splits text into lines (LF or CRLF; a lone CR is kept inside the line and skipped as a blank).
std::vector<std::string_view> SplitLines(const std::string& text) {
  // The views point into text, which must outlive them. Empty lines are kept, so an index here is
  // the line's position in the file.
  std::vector<std::string_view> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    size_t len = end - start;
    if (len > 0 && text[start + len - 1] == '\r') --len;
    lines.emplace_back(text.data() + start, len);
    start = end + 1;
  }
  return lines;
}

// Decimal conversion: blanks skipped, an optional sign, digits until the first non-digit; none gives 0.
int64_t LineNumber(std::string_view s) {
  size_t i = 0;
  while (i < s.size() && (s[i] == ' ' || s[i] == '\t' || s[i] == '\r')) ++i;
  bool neg = false;
  if (i < s.size() && (s[i] == '-' || s[i] == '+')) neg = s[i++] == '-';
  // The bound in the loop stops a long run of digits before v can overflow.
  int64_t v = 0;
  while (i < s.size() && s[i] >= '0' && s[i] <= '9' && v < (int64_t(1) << 40)) v = v * 10 + (s[i++] - '0');
  return neg ? -v : v;
}

bool IsSeparator(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Reads up to n whole numbers from a tile line; false for a token that is not a number or a short line.
bool TileNumbers(std::string_view s, int64_t* out, int n) {
  size_t i = 0;
  for (int k = 0; k < n; ++k) {
    while (i < s.size() && IsSeparator(s[i])) ++i;
    if (i >= s.size()) return false;
    size_t j = i;
    if (s[j] == '-' || s[j] == '+') ++j;
    const size_t digits = j;
    while (j < s.size() && s[j] >= '0' && s[j] <= '9') ++j;
    // Rejects a sign without digits, more than nine digits, and a token such as "12a". Tokens
    // after the n-th are not looked at.
    if (j == digits || j - digits > 9 || (j < s.size() && !IsSeparator(s[j]))) return false;
    out[k] = LineNumber(s.substr(i, j - i));
    i = j;
  }
  return true;
}

MapLoadStatus Fail(int32_t text) { return MapLoadStatus{-1, text}; }

}  // namespace

int32_t map_ParseMapHeader(const std::string& text, MapInfo& out) {
  const auto lines = SplitLines(text);
  // A missing line reads as empty and so as the number 0.
  auto line = [&](size_t i) { return i < lines.size() ? lines[i] : std::string_view(); };
  if (LineNumber(line(0)) != 10) return -1;
  // Cleared only after the version line was accepted; on -1 the caller's record stays as it was.
  out = MapInfo{};
  const std::string_view name = line(1);
  // A missing name line is an empty view with no data: nothing to copy.
  if (!name.empty()) std::memcpy(out.name, name.data(), std::min<size_t>(name.size(), 49));
  out.columns = int16_t(LineNumber(line(2)));
  out.rows = int16_t(LineNumber(line(3)));
  out.value5 = int32_t(LineNumber(line(4)));
  out.value6 = uint8_t(LineNumber(line(5)));
  return 1;
}

int32_t map_ReadMapHeader(const std::string& path, MapInfo& out) {
  std::vector<uint8_t> bytes;
  if (!map_ReadIfPresent(path, bytes)) return -1;
  return map_ParseMapHeader(std::string(bytes.begin(), bytes.end()), out);
}

// Writes straight into g_mapTiles, which must already hold tileCount records. A failure leaves the
// lines read so far in place, so the callers keep a copy to put back.
MapLoadStatus map_ParseTileLines(const std::vector<std::string_view>& lines, size_t i, uint8_t allHeights) {
  const int64_t tiles = g_mapHeader.tileCount;
  // 33 numbers are the tile index, 16 element types and 16 heights; 18 are the index, 16 types and
  // one height for the whole tile.
  const int numbers = allHeights ? 33 : 18;
  int64_t read = 0;
  const int32_t typeCount = int32_t(g_elementTypes.size());
  for (; i < lines.size(); ++i) {
    const std::string_view s = lines[i];
    if (!s.empty() && s[0] == '#') break;
    // Tested before the record is touched, which keeps the index inside g_mapTiles.
    if (read >= tiles) return Fail(kTextMapTooManyTiles);
    int64_t v[33];
    if (!TileNumbers(s, v, numbers)) return Fail(kTextMapBad);
    // The index must equal the running count: tiles come in order, with no gaps and no repeats.
    if (v[0] < 0 || v[0] >= tiles || v[0] != read) return Fail(kTextMapBad);
    MapTile& t = g_mapTiles[size_t(read)];
    for (int e = 0; e < 16; ++e) {
      // With this check, every stored id names a type of the loaded table.
      if (v[1 + e] < 0 || v[1 + e] >= typeCount) return Fail(kTextMapBad);
      t.element_types[e] = int16_t(v[1 + e]);
    }
    for (int e = 0; e < 16; ++e) {
      const int64_t h = v[17 + (allHeights ? e : 0)];
      if (h < 0 || h > 254) return Fail(kTextMapBad);
      t.heights[e] = uint8_t(h);
    }
    ++read;
    map_Yield();
  }
  if (read != tiles) return Fail(kTextMapTileCount);
  return MapLoadStatus{1, 0};
}

// Needs the header's tileCount to be set. A null stream reads as empty text, which fails unless
// the map has no tiles.
int32_t map_ReadTiles(std::FILE* stream, const std::string& path, uint8_t allHeights) {
  // The tiles are read into new records; lines that do not read leave the tiles as they were.
  std::vector<MapTile> kept;
  map_NoteMovementChange();
  try {
    kept = g_mapTiles;
    g_mapTiles.assign(size_t(g_mapHeader.tileCount), MapTile{});
  } catch (const std::bad_alloc&) {
    return -1;
  }
  std::string text;
  char chunk[4096];
  size_t n;
  while (stream && (n = std::fread(chunk, 1, sizeof chunk, stream)) > 0) text.append(chunk, n);
  const MapLoadStatus st = map_ParseTileLines(SplitLines(text), 0, allHeights);
  if (st.result == 1) return 1;
  g_mapTiles = std::move(kept);
  data_FatalWithPath(st.text, path);
  return -1;
}

// The current map is freed first, even if the text then turns out bad, so the caller must have set
// it aside.
MapLoadStatus map_ParseMapText(const std::string& text) {
  map_FreeMap();
  const auto lines = SplitLines(text);
  auto line = [&](size_t i) { return i < lines.size() ? lines[i] : std::string_view(); };
  if (LineNumber(line(0)) != 10) return Fail(kTextMapVersion);
  const int64_t columns = LineNumber(line(2)), rows = LineNumber(line(3));
  // Checked in 64 bits before the narrowing to int16_t below, where a large number could wrap into
  // a valid one.
  if (columns < 0 || columns > kMaxMapColumns) return Fail(kTextMapBad);
  if (rows < 0 || rows > kMaxMapRows) return Fail(kTextMapBad);
  const int64_t tiles = rows * columns;
  if (tiles < 0 || tiles > kMaxMapTiles) return Fail(kTextMapBad);
  g_mapHeader.columns = int16_t(columns);
  g_mapHeader.rows = int16_t(rows);
  g_mapHeader.tileCount = int16_t(tiles);
  // One block stands for nine tiles; a remainder gets no block.
  g_mapHeader.blockCount = int16_t(tiles / 9);
  g_mapBlocks.assign(size_t(g_mapHeader.blockCount), MapBlock{});
  g_mapTiles.assign(size_t(tiles), MapTile{});
  map_ResetLineCaches();

  // The first six lines are the header. Without a "&" line the index runs past the end, no tile is
  // read and the count check fails for any map that has tiles.
  size_t i = 6;
  while (i < lines.size() && !(lines[i].size() > 0 && lines[i][0] == '&')) ++i;
  ++i;  // the "&" line itself
  const MapLoadStatus st = map_ParseTileLines(lines, i, 1);
  if (st.result != 1) return st;
  // Only after all lines are in, because the analysis of a tile also reads the elements of its
  // neighbours.
  for (int16_t t = 0; t < g_mapHeader.tileCount; ++t) map_AnalyseTile(t, 1, 0);
  return MapLoadStatus{1, 0};
}

namespace {
// The map in place, kept aside while a new text is read, and put back when the text does not read.
struct KeptMap {
  // Making a KeptMap already empties the global vectors, since they are moved and not copied.
  // Restore moves them back, so it can serve only once.
  MapHeader header = g_mapHeader;
  std::vector<MapTile> tiles = std::move(g_mapTiles);
  std::vector<MapBlock> blocks = std::move(g_mapBlocks);
  void Restore() {
    g_mapHeader = header;
    g_mapTiles = std::move(tiles);
    g_mapBlocks = std::move(blocks);
  }
};
}  // namespace

int32_t map_LoadMapText(const std::string& text, const std::string& name) {
  MapLoadStatus st;
  KeptMap kept;
  // Running out of memory while the new map is sized or read is treated like a bad text: the old
  // map returns.
  try {
    st = map_ParseMapText(text);
  } catch (const std::bad_alloc&) {
    kept.Restore();
    COM_ShowErrorText("Not enough memory.");
    return -1;
  }
  if (st.result == 1) return 1;
  kept.Restore();
  data_FatalWithPath(st.text, name);
  return -1;
}

int32_t map_LoadMapFile(const std::string& path) {
  std::vector<uint8_t> bytes;
  if (!data_ReadWholeFile(path, bytes)) {
    data_FatalWithPath(kTextCannotRead, path);
    return -1;
  }
  return map_LoadMapText(std::string(bytes.begin(), bytes.end()), path);
}

// path must have room for 260 characters. It is filled on failure too, with the bare name if that
// was refused.
int32_t map_LoadBattleMapNamed(const char* mapName, char* path) {
  // The name comes from a battle file or a saved game: only a plain name is made into a path.
  if (!map_IsPlainMapName(mapName)) {
    std::snprintf(path, 260, "%s", mapName ? mapName : "");
    data_FatalWithPath(kTextCannotRead, path);
    return -1;
  }
  const std::string p = map_MapsPath(std::string(mapName) + ".txt");
  std::snprintf(path, 260, "%s", p.c_str());
  return map_LoadMapFile(p);
}

void map_FreeMap() {
  map_NoteMovementChange();
  g_mapTiles.clear();
  g_mapBlocks.clear();
  // With the sizes at 0 the range checks on tileCount turn every tile away. The element types and
  // their count stay loaded.
  g_mapHeader.rows = g_mapHeader.columns = g_mapHeader.tileCount = g_mapHeader.blockCount = 0;
}

// ---- Tile analysis ----

namespace {

// An id without a type reads as a blank ElementType, held in a static so that the reference stays
// valid.
inline const ElementType& TypeAt(const MapTile& t, int e) {
  static const ElementType kNone{};
  const ElementType* p = map_ElementTypeOf(t.element_types[e]);
  return p ? *p : kNone;
}

// Whether the element at (tile, e) is a building element; false off the map.
bool BuildingAt(int16_t tile, int e) {
  if (tile < 0 || tile >= g_mapHeader.tileCount) return false;
  return TypeAt(g_mapTiles[size_t(tile)], e).IsBuilding();
}

// What a vehicle needs to leave a tile in one facing. It may go if all elements of clear1, or of
// clear2, are free. Otherwise a narrower strip will do, own1 with nb1 in the neighbour toward
// dir1, or own2 with nb2 toward dir2. The second pair is tried only when own1 itself is blocked.
struct VehicleRule {
  uint16_t clear1, clear2;  // clear when E misses one of these (clear2 0 = none)
  uint16_t own1;
  int8_t dir1;
  uint16_t nb1;
  uint16_t own2;
  int8_t dir2;
  uint16_t nb2;
};
// Indexed by facing, as is the table for movement on foot below.
const VehicleRule kVehicleRules[8] = {
    {0x0777, 0x0EEE, 0x0333, 6, 0x0888, 0x0CCC, 2, 0x0111}, {0x0EEE, 0, 0x0CCC, 2, 0x0133, 0x00EE, 0, 0xEC00},
    {0x0EEE, 0xEEE0, 0x00EE, 0, 0xE000, 0xEE00, 4, 0x000E}, {0xEEE0, 0, 0xCCC0, 2, 0x3310, 0xEE00, 4, 0x00CE},
    {0x7770, 0xEEE0, 0x3330, 6, 0x8880, 0xCCC0, 2, 0x1110}, {0x7770, 0, 0x3330, 6, 0xCC80, 0x7700, 4, 0x0037},
    {0x0777, 0x7770, 0x0077, 0, 0x7000, 0x7700, 4, 0x0007}, {0x0777, 0, 0x0333, 6, 0x08CC, 0x0077, 0, 0x7300},
};

// One mask with all its elements free opens the facing; zeros fill up the row and are skipped.
const uint16_t kFootRules[8][6] = {
    {0x0021, 0x0022, 0x0044, 0x0048, 0x1111, 0x8888}, {0x0488, 0x0248, 0x002C, 0, 0, 0},
    {0x004C, 0x00C0, 0x0C00, 0xC400, 0xF000, 0x000F}, {0xC200, 0x8420, 0x8840, 0, 0, 0},
    {0x1200, 0x2200, 0x4400, 0x8400, 0x1111, 0x8888}, {0x3400, 0x1240, 0x1120, 0, 0, 0},
    {0x0023, 0x0030, 0x0300, 0x3200, 0xF000, 0x000F}, {0x0211, 0x0421, 0x0043, 0, 0, 0},
};

// The neighbour tile's blocked mask misses the neighbour mask (a step off the map fails).
bool NeighbourOpen(int16_t tile, int8_t dir, int c, uint16_t nbMask) {
  int16_t t = tile;
  uint8_t e = 0;
  if (map_StepPosition(dir, t, e, 0) != 1) return false;
  int32_t sum = 0;
  int16_t count = 0;
  return (map_BlockedElements(t, c, sum, count) & nbMask) == 0;
}

}  // namespace

// Adds to sum and count without clearing them, so the caller must pass zeros. Walls are blocked
// even if their type has a move value. A tile off the map or a class outside 0..4 counts as fully
// blocked.
uint16_t map_BlockedElements(int16_t tile, int movementClass, int32_t& sum, int16_t& count) {
  if (tile < 0 || tile >= g_mapHeader.tileCount || movementClass < 0 || movementClass > 4) return 0xFFFF;
  const MapTile& t = g_mapTiles[size_t(tile)];
  uint16_t mask = 0;
  for (int e = 0; e < 16; ++e) {
    const ElementType& T = TypeAt(t, e);
    if (T.vehicle_move[movementClass] == 0 || T.IsWall())
      mask |= uint16_t(1u << e);
    else
      sum += T.vehicle_move[movementClass], ++count;
  }
  return mask;
}

// Walks element by element along the facing and returns 1 when the way leads from an interior
// element to one that is not part of a building, in this tile or just across its border.
int32_t map_BuildingExitToward(int16_t tile, int facing) {
  // Starting elements lie on the side away from the facing, so the walk crosses the tile; facing 0
  // starts at 13 in the bottom row. Any other facing value starts at 5.
  static const uint8_t kStart[8] = {13, 12, 4, 0, 1, 3, 11, 15};
  if (tile < 0 || tile >= g_mapHeader.tileCount) return 0;
  int16_t t = tile;
  uint8_t e = (facing >= 0 && facing <= 7) ? kStart[facing] : 5;
  const int8_t f = int8_t(facing);
  auto interior = [](int16_t tt, int ee) { return TypeAt(g_mapTiles[size_t(tt)], ee).IsInterior(); };
  auto building = [](int16_t tt, int ee) { return TypeAt(g_mapTiles[size_t(tt)], ee).IsBuilding(); };
  // 1. Find an interior element inside the tile.
  while (!interior(t, e)) {
    if (map_StepPosition(f, t, e, 1) != 1 || t != tile) return 0;
  }
  // 2. Then an element that is not a building element.
  for (;;) {
    if (map_StepPosition(f, t, e, 1) != 1) return 0;
    if (t != tile) break;
    if (!building(t, e)) return 1;
  }
  // 3. The walk entered the neighbour: its first element decides.
  if (!building(t, e)) return 1;
  // Interior on both sides of the border means that the building simply goes on.
  if (interior(t, e)) return 0;
  // The first element next door is part of a building but not interior; one step further decides
  // whether open ground lies behind it.
  if (map_StepPosition(f, t, e, 1) != 1) return 0;
  return building(t, e) ? 0 : 1;
}

// Returns one bit per open facing, or 0 without a building. A building with no way out gives 256
// if all 16 elements are interior and 512 otherwise, both outside the eight facing bits. Also sets
// building_level to the highest level found, or -1. The tile index must be valid.
int16_t map_BuildingExits(int16_t tile) {
  MapTile& t = g_mapTiles[size_t(tile)];
  int32_t level = -1;
  bool any = false, allInterior = true;
  for (int e = 0; e < 16; ++e) {
    const ElementType& T = TypeAt(t, e);
    if (T.IsBuilding()) {
      any = true;
      level = std::max(level, T.level);
    }
    if (!T.IsInterior()) allInterior = false;
  }
  if (!any) {
    t.building_level = -1;
    return 0;
  }
  t.building_level = level;
  int16_t mask = 0;
  for (int f = 0; f < 8; ++f)
    if (map_BuildingExitToward(tile, f)) mask = int16_t(mask | (1 << f));
  if (mask == 0) return allInterior ? 256 : 512;
  return mask;
}

// Replaces every element that can be walked by the most common type that cannot. With three closed
// elements of one type and five of another, the second type fills the rest; a tie goes to the type
// met first. Without a closed element nothing changes.
void map_SealClosedTile(int16_t tile) {
  MapTile& t = g_mapTiles[size_t(tile)];
  int counts[16] = {};
  for (int e = 0; e < 16; ++e) {
    if (TypeAt(t, e).stance_move[1] != 0) continue;
    // Elements of the same type share one counter, kept at the first of them.
    int slot = e;
    for (int k = 0; k < e; ++k)
      if (TypeAt(t, k).stance_move[1] == 0 && t.element_types[k] == t.element_types[e]) {
        slot = k;
        break;
      }
    ++counts[slot];
  }
  int best = -1;
  for (int e = 0; e < 16; ++e)
    if (counts[e] > 0 && (best < 0 || counts[e] > counts[best])) best = e;
  if (best < 0) return;
  const int16_t winner = t.element_types[best];
  for (int e = 0; e < 16; ++e)
    if (TypeAt(t, e).stance_move[1] != 0) t.element_types[e] = winner;
}

// The order of the steps matters. Weather may replace types, so it comes first; sealing replaces
// them too and must precede the cover sums; those sums also read building_exits and move_value[4]
// from the earlier steps.
void map_AnalyseTile(int16_t tile, uint8_t full, int32_t passOn) {
  if (tile < 0 || tile >= g_mapHeader.tileCount) return;
  map_NoteMovementChangeAt(tile);
  MapTile& t = g_mapTiles[size_t(tile)];
  // 1. Weather form.
  if (g_battleWeather == 3)
    for (int16_t& id : t.element_types)
      if (id == 2 || id == 35 || id == 92 || id == 117) id = 4;
  // 2. Building exits and level.
  t.building_exits = map_BuildingExits(tile);
  // 3. Vehicle movement classes.
  for (int c = 0; c < 5; ++c) {
    int32_t sum = 0;
    int16_t count = 0;
    const uint16_t E = map_BlockedElements(tile, c, sum, count);
    // All facings start closed, and the rules clear the bit of each open one.
    t.blocked[c] = 255;
    // No free element: the class cannot enter. Value 0 says so, and the facings stay closed.
    if (count == 0) {
      t.move_value[c] = 0;
      continue;
    }
    // Four times the mean over the free elements, plus 1. Sixteen elements of 3 give 48 * 4 / 16 +
    // 1 = 13.
    t.move_value[c] = sum * 4 / count + 1;
    for (int f = 0; f < 8; ++f) {
      const VehicleRule& r = kVehicleRules[f];
      // The extra test of clear2 is needed because an unused mask of 0 would match any tile and
      // open the facing.
      bool open = (r.clear1 & E) == 0 || (r.clear2 && (r.clear2 & E) == 0);
      if (!open) {
        if ((r.own1 & E) == 0)
          open = NeighbourOpen(tile, r.dir1, c, r.nb1);
        else if ((r.own2 & E) == 0)
          open = NeighbourOpen(tile, r.dir2, c, r.nb2);
      }
      if (open) t.blocked[c] = uint8_t(t.blocked[c] & ~(1u << f));
    }
  }
  // 4. On foot.
  uint16_t F = 0;
  int32_t footSum = 0;
  for (int e = 0; e < 16; ++e) {
    const int32_t m = TypeAt(t, e).stance_move[1];
    // A closed element weighs 50 in the average. Eight closed elements and eight of 2 make 416 * 4
    // / 16 = 104.
    if (m == 0)
      F |= uint16_t(1u << e), footSum += 50;
    else
      footSum += m;
  }
  t.foot_move = footSum * 4 / 16;
  t.foot_blocked = 255;
  for (int f = 0; f < 8; ++f)
    for (uint16_t m : kFootRules[f])
      if (m && (m & F) == 0) {
        t.foot_blocked = uint8_t(t.foot_blocked & ~(1u << f));
        break;
      }
  // 5. A tile closed toward every facing on foot is sealed.
  if (t.foot_blocked == 255) map_SealClosedTile(tile);
  // 6. Cover and concealment per unit kind; the per-element sums and masks once.
  int effectCount = 0, roads = 0, noClimb = 0, hazards = 0;
  int32_t rough = 0, obstacle = 0;
  // Both masks are rebuilt only in a full analysis; a later change of the tile leaves them as they
  // were.
  if (full) t.near_building_mask = t.flag40_mask = 0;
  for (int e = 0; e < 16; ++e) {
    const ElementType& T = TypeAt(t, e);
    // A level adds 12 to the height: 10 on level 1 counts as 22.
    t.top_height = uint8_t(std::max<int>(t.top_height, uint8_t(T.height + 12 * T.level)));
    t.effect_value = std::max(t.effect_value, T.effect_value);
    if (T.effect_value > 0) ++effectCount;
    if (T.flags & kElemRoad) ++roads;
    if (T.flags2 & kElem2NoClimb) ++noClimb;
    if (T.flags2 & kElem2Hazard) ++hazards;
    rough += T.rough_cost;
    obstacle += T.obstacle_cost;
    if (full) {
      // An element is near a building if it is part of one or if one lies within two element steps
      // in some facing, across tile borders as well.
      bool near = T.IsBuilding();
      for (int8_t f = 0; f < 8 && !near; ++f) {
        int16_t nt = tile;
        uint8_t ne = uint8_t(e);
        if (map_StepPosition(f, nt, ne, 1) != 1) continue;
        if (BuildingAt(nt, ne))
          near = true;
        else if (map_StepPosition(f, nt, ne, 1) == 1 && BuildingAt(nt, ne))
          near = true;
      }
      if (near) t.near_building_mask |= uint16_t(1u << e);
      if (T.flags & kElemFlag40) t.flag40_mask |= uint16_t(1u << e);
    }
  }
  for (int p = 0; p < 3; ++p) {
    // The first unit kind reads entry 1 of the cover and concealment arrays, the other two read
    // entry 2.
    const int k = p == 0 ? 1 : 2;
    int32_t H = 0, V = 0, W = 0;
    for (int e = 0; e < 16; ++e) {
      const ElementType& T = TypeAt(t, e);
      if (!(T.flags & kElemSolid)) H += T.conceal_value[k];
      if (p == 0) {
        int32_t cv = T.cover_value[k], cf = T.cover_factor[k];
        // Upper floors protect more: level 1 leaves the value as it is, level 2 turns 90 into 120.
        if (T.level > 0) cv = cv * (T.level + 2) / 3, cf = cf * (T.level + 2) / 3;
        V += cv, W += cf;
      } else if (!(T.flags & kElemNoOverrun) && T.cover_kind == 0 && (p == 1 || t.building_exits == 0)) {
        V += T.cover_value[k], W += T.cover_factor[k];
      }
    }
    t.cover[p] = COM_BlendValue(1, (V + 10 * W) / 32);
    t.conceal[p] = COM_BlendValue(1, (H + V) / 16);
    if (p == 2) {
      // Where movement class 4 cannot enter, the third kind gets no cover and no concealment.
      // Elsewhere easier ground blends in a higher figure: a move value of 5 gives 150 for cover
      // and 225 for concealment.
      if (t.move_value[4] == 0) {
        t.cover[2] = t.conceal[2] = 0;
      } else {
        t.cover[2] = COM_BlendValue(t.cover[2], (20 - t.move_value[4]) * 10);
        t.conceal[2] = COM_BlendValue(t.conceal[2], (20 - t.move_value[4]) * 15);
      }
    }
  }
  // 7. Tile totals and flags.
  if (effectCount < 4) t.effect_value = 0;
  // Read before the next line overwrites it, because the closing report must tell whether a hazard
  // has just gone.
  const bool wasHazardous = t.hazardous == 1;
  t.hazardous = hazards >= 2 ? 1 : 0;
  if (roads > 4) t.tile_flags |= 0x20;
  if (noClimb >= 5)
    t.tile_flags |= 0x40;
  else
    t.tile_flags &= uint8_t(~0x40);
  // Summed over 16 elements and capped, so one tile contributes at most 128 of each cost.
  t.rough_cost = std::min(rough, 128);
  t.obstacle_cost = std::min(obstacle, 128);
  // 8. A change during the battle is reported to the simulation.
  if (!full) map_NotifyTileChanged(tile, uint8_t(wasHazardous && t.hazardous == 0), passOn);
}
