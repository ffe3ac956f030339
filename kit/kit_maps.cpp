// The kit's battle maps: "Elements.kdb" from the element table, "Index.mpi" with its 44 names, and for
// every map slot its map text file and ".btd" battle data, compiled from gamedata/maps/.
#include <cstring>
#include <filesystem>
#include <functional>
#include <iterator>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>
#include <vector>

#include "data/kdb.h"
#include "map/los.h"
#include "map/map.h"
#include "map/map_file.h"
#include "kit/kit.h"
#include "kit/kit_maps.h"

namespace {

using kit::Failure;

// Compiles the text sources of elements and maps into the game's data files. The element table
// comes first, because sight tables are traced with the global element types and the currently
// loaded map. Each index line then turns its map source into map text, a sight table and battle
// data, with parsed sources and sight tables shared between slots that name the same source. Bad
// input throws and ends the step, so the index file, written last, appears only after every slot
// has succeeded.
std::vector<int> Ints(const std::string& s) {
  std::vector<int> v;
  std::stringstream in(s);
  std::string item;
  while (std::getline(in, item, ',')) v.push_back(std::stoi(item, nullptr, 0));
  return v;
}

// Number bases differ by field: the lists go through Ints, which honours a 0x prefix and reads a
// leading 0 as octal, the three flag fields are hexadecimal even without a prefix (f=20 stores
// 32), and the other single values are decimal.
void SetField(ElementType& t, const std::string& key, const std::string& value) {
  auto arr = [&](int32_t* dst, size_t n) {
    const auto v = Ints(value);
    // Checked before the copy, so a list of the wrong length never writes past the field or leaves
    // it half set.
    if (v.size() != n) throw Failure("element field " + key + " needs " + std::to_string(n) + " values");
    for (size_t i = 0; i < n; ++i) dst[i] = v[i];
  };
  auto hex = [&] { return uint8_t(std::stoi(value, nullptr, 16)); };
  if (key == "h")
    t.height = uint8_t(std::stoi(value));
  else if (key == "cv")
    arr(t.cover_value, 3);
  else if (key == "cf")
    arr(t.cover_factor, 3);
  else if (key == "cn")
    arr(t.conceal_value, 4);
  else if (key == "of")
    t.overhead_factor = std::stoi(value);
  else if (key == "ck")
    t.cover_kind = std::stoi(value);
  else if (key == "ov")
    t.overhead_value = std::stoi(value);
  else if (key == "sm")
    arr(t.stance_move, 3);
  else if (key == "vm")
    arr(t.vehicle_move, 5);
  else if (key == "rc")
    t.rough_cost = std::stoi(value);
  else if (key == "oc")
    t.obstacle_cost = std::stoi(value);
  else if (key == "f")
    t.flags = hex();
  else if (key == "f2")
    t.flags2 = hex();
  else if (key == "f3")
    t.flags3 = hex();
  else if (key == "ev")
    t.effect_value = std::stoi(value);
  else if (key == "dc")
    t.damage_class = uint8_t(std::stoi(value));
  else if (key == "lv")
    t.level = std::stoi(value);
  else if (key == "rt")
    t.replace_type = int16_t(std::stoi(value));
  else if (key == "dt")
    t.damaged_type = int16_t(std::stoi(value));
  else if (key == "oi")
    t.overlay_image = std::stoi(value);
  else
    throw Failure("unknown element field " + key);
}

}  // namespace

// Parses lines of the form "id|label|key=value ...", with the fields separated by blanks. The map
// keeps types by id, so ids may come in any order; the result is a dense vector in which the index
// is the id.
std::vector<ElementType> kitmaps_ReadElementTable(const std::string& text) {
  std::map<int, ElementType> table;
  std::stringstream in(text);
  std::string line;
  int last = -1;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    const size_t a = line.find('|'), b = line.find('|', a + 1);
    if (a == std::string::npos || b == std::string::npos) throw Failure("element line without fields: " + line);
    const int id = std::stoi(line.substr(0, a));
    // With 32766 as the highest id the table holds at most 32767 types, a count that still fits
    // the signed 16-bit fields it is stored in.
    if (id < 0 || id > 32766 || table.count(id)) throw Failure("bad or repeated element id " + line.substr(0, a));
    ElementType t;
    // Set before the fields are read, so a line without "rt" or "like" has no replacement type 0
    // by accident.
    t.replace_type = -1;
    std::stringstream fields(line.substr(b + 1));
    std::string kv;
    bool first = true;
    while (fields >> kv) {
      const size_t eq = kv.find('=');
      if (eq == std::string::npos) throw Failure("element field without value: " + kv);
      const std::string key = kv.substr(0, eq), value = kv.substr(eq + 1);
      if (key == "like") {
        // "like" replaces the whole record, so any field set before it would be lost. Only lines
        // above this one are in the table, which also rules out a type naming itself.
        if (!first || !table.count(std::stoi(value)))
          throw Failure("element 'like' must come first and name an earlier type");
        // For "7|Low wall|like=3 h=4" type 7 starts as a copy of type 3, and then only its height
        // changes.
        t = table[std::stoi(value)];
      } else {
        SetField(t, key, value);
      }
      first = false;
    }
    // The label is set after the fields because "like" has copied the other type's label as well;
    // clearing the array removes what a shorter label would leave behind.
    const std::string label = line.substr(a + 1, b - a - 1);
    std::memset(t.label, 0, sizeof t.label);
    std::memcpy(t.label, label.data(), std::min<size_t>(label.size(), 25));
    table[id] = t;
    last = std::max(last, id);
  }
  if (last < 0) throw Failure("empty element table");
  // Ids not given are plain ground, so that every id up to the last is a valid type.
  std::vector<ElementType> out(size_t(last + 1));
  for (int id = 0; id <= last; ++id) {
    if (table.count(id)) {
      out[size_t(id)] = table[id];
    } else {
      // The filler is a copy of type 0, so the table must define id 0; without it at() throws on
      // the first pass.
      out[size_t(id)] = table.at(0);
      std::snprintf(out[size_t(id)].label, sizeof out[size_t(id)].label, "Ground %d", id);
    }
  }
  return out;
}

// Packs the types back to back in id order, record i starting at i * kElementTypeSize, so the
// dense vector from kitmaps_ReadElementTable is what ties a record's position to its id.
std::vector<uint8_t> kitmaps_EncodeElements(const std::vector<ElementType>& types) {
  KdbFile f;
  f.count = int32_t(types.size());
  f.records.resize(types.size() * kElementTypeSize);
  for (size_t i = 0; i < types.size(); ++i) map_EncodeElementType(types[i], &f.records[i * kElementTypeSize]);
  return kdb_Encode(KdbLayout{KdbCount::I16, kElementTypeSize, 0, 32767}, f);
}

bool kitmaps_ReadIndexLine(const std::string& line, int* slot, std::string* name, std::string* source,
                           std::string* rest) {
  if (line.empty() || line[0] == '#') return false;
  std::stringstream ls(line);
  ls >> *slot >> *name >> *source;
  if (!ls) throw Failure("bad index line: " + line);
  // When the source name ends the line, the stream is already at its end and getline leaves *rest
  // as it was, so the caller should pass an empty string, as WriteMaps does for each line.
  if (rest) std::getline(ls, *rest);
  return true;
}

// Reads header words and three sections. A section word switches the state until the next one, and
// header words are recognised before section rows wherever they stand. Sizes and legend characters
// are checked only after the last line, so the sections may come in any order.
KitMap kitmaps_ReadMapSource(const std::string& text) {
  KitMap m;
  std::map<char, std::vector<int>> legend;
  std::vector<std::string> tiles, heights;
  std::stringstream in(text);
  std::string line, section;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // This applies inside sections too: a tile row that starts with '#' is dropped as a comment,
    // so '#' cannot be the first tile of a row.
    if (line.empty() || line[0] == '#') continue;
    std::stringstream ls(line);
    std::string word;
    ls >> word;
    auto rest = [&] {
      std::string r;
      std::getline(ls, r);
      return r.empty() ? r : r.substr(r.find_first_not_of(' '));
    };
    if (word == "legend" || word == "tiles" || word == "heights") {
      section = word;
    } else if (word == "name") {
      m.title = rest();
    } else if (word == "columns") {
      ls >> m.columns;
    } else if (word == "rows") {
      ls >> m.rows;
    } else if (word == "value5") {
      ls >> m.value5;
    } else if (word == "value6") {
      ls >> m.value6;
    } else if (word == "point") {
      // Read as int although some fields are bytes, since extraction into a uint8_t would take one
      // character instead of a number.
      int i, c, r, v, link;
      ls >> i >> c >> r >> v >> link;
      if (!ls || i < 0 || i >= kMapPoints) throw Failure("bad point line: " + line);
      MapPoint& p = m.points[i];
      p.block_column = uint8_t(c), p.block_row = uint8_t(r), p.value = v, p.link = uint8_t(link);
      const std::string name = rest();
      std::snprintf(p.name, sizeof p.name, "%s", name.c_str());
    } else if (word == "briefing0" || word == "briefing1") {
      // The comparison gives 0 or 1 and serves as the index of the briefing.
      m.briefing[word == "briefing1"] = rest();
    } else if (section == "legend" && word.size() == 1) {
      std::string kind;
      ls >> kind;
      std::vector<int> ids;
      int v;
      while (ls >> v) ids.push_back(v);
      // "g uniform 5" stands for sixteen times 5; any other entry has to spell out all 16 element
      // types after its kind word.
      if (kind == "uniform" && ids.size() == 1) ids.assign(16, ids[0]);
      if (ids.size() != 16) throw Failure("legend entry needs 16 element types: " + line);
      legend[word[0]] = ids;
    } else if (section == "tiles") {
      // The untouched line is stored, not the parsed word, so blanks count as tiles and towards
      // the row's width.
      tiles.push_back(line);
    } else if (section == "heights") {
      heights.push_back(line);
    } else {
      throw Failure("unknown map source line: " + line);
    }
  }
  // Tile rows must match the declared count exactly; height rows are not checked here because they
  // may be missing.
  if (m.columns <= 0 || m.rows <= 0 || int(tiles.size()) != m.rows)
    throw Failure("map source size mismatch: " + m.title);
  m.types.resize(size_t(m.columns * m.rows));
  m.heights.assign(size_t(m.columns * m.rows), 0);
  for (int y = 0; y < m.rows; ++y) {
    if (int(tiles[size_t(y)].size()) != m.columns) throw Failure("tile row of wrong width in " + m.title);
    for (int x = 0; x < m.columns; ++x) {
      const char ch = tiles[size_t(y)][size_t(x)];
      if (!legend.count(ch)) throw Failure(std::string("tile character not in the legend: ") + ch);
      const auto& ids = legend[ch];
      std::copy(ids.begin(), ids.end(), m.types[size_t(y * m.columns + x)].begin());
      // A height digit counts double, so '3' becomes 6. Tiles beyond the end of a short or missing
      // height row keep 0.
      if (y < int(heights.size()) && x < int(heights[size_t(y)].size()))
        m.heights[size_t(y * m.columns + x)] = uint8_t(2 * (heights[size_t(y)][size_t(x)] - '0'));
    }
  }
  return m;
}

// Writes the header values, then one line per tile in row order: the tile's index, its 16 element
// types and 16 heights. In a map 10 columns wide, column 2 of row 1 is tile 12. WriteMaps feeds
// this same text to the game's parser, so a change of layout must suit map_ParseMapText.
std::string kitmaps_MapText(const KitMap& m) {
  std::string s;
  auto line = [&](const std::string& l) { s += l + "\r\n"; };
  line("10");
  line(m.title);
  line(std::to_string(m.columns));
  line(std::to_string(m.rows));
  line(std::to_string(m.value5));
  line(std::to_string(m.value6));
  line("&");
  for (size_t t = 0; t < m.types.size(); ++t) {
    std::string l = std::to_string(t);
    for (int id : m.types[t]) l += " " + std::to_string(id);
    // The kit keeps one height per tile, while the text has one per element, so the value is
    // repeated.
    for (int e = 0; e < 16; ++e) l += " " + std::to_string(m.heights[t]);
    line(l);
  }
  line("#");
  return s;
}

// Builds one slot's battle data in a buffer of the fixed file size. Names and briefings longer
// than their fields are cut by snprintf and stay terminated.
std::vector<uint8_t> kitmaps_BattleData(const KitMap& m, int slot, const std::string& name) {
  BattleData bd;
  bd.header = 1;
  bd.map_index = uint8_t(slot);
  std::copy(std::begin(m.points), std::end(m.points), std::begin(bd.points));
  std::snprintf(bd.map_name, sizeof bd.map_name, "%s", name.c_str());
  for (int s = 0; s < 2; ++s) std::snprintf(bd.briefing[s], sizeof bd.briefing[s], "%s", m.briefing[s].c_str());
  std::vector<uint8_t> out(kBtdFileSize);
  map_EncodeBattleData(bd, out.data());
  return out;
}

// Works on the map held in the game's globals, so the map must be loaded, and the offset and angle
// tables set up, before the call.
std::vector<uint8_t> kitmaps_SightTable() {
  // Every pair of blocks on several threads (each trace keeps its state per thread), then the table.
  const int blocks = (g_mapHeader.rows / 3) * (g_mapHeader.columns / 3);
  std::vector<uint8_t> masks(size_t(blocks) * size_t(blocks), 0);
  // hardware_concurrency may return 0 when the number is unknown; the outer max still leaves one
  // worker.
  const unsigned workers = std::max(1u, std::min(8u, std::thread::hardware_concurrency()));
  std::vector<std::thread> pool;
  for (unsigned w = 0; w < workers; ++w)
    pool.emplace_back([&, w] {
      // Low origins have the most targets, so each worker takes every workers-th origin to even
      // out the load: of 4 workers, number 1 takes 1, 5, 9 and so on. Each pair belongs to one
      // worker, so no byte is written by two threads and no lock is needed.
      for (int o = int(w); o < blocks; o += int(workers))
        for (int t = o + 1; t < blocks; ++t) masks[size_t(o) * size_t(blocks) + size_t(t)] = los_PairMask(o, t);
    });
  // Every worker must finish before masks is read, and before the locals it refers to go away.
  for (std::thread& t : pool) t.join();
  return los_TableFromMasks(masks);
}

namespace {

void WriteMaps(const kit::Context& ctx) {
  const auto src = ctx.source / "maps";
  const auto types = kitmaps_ReadElementTable(kit::ReadText(src / "elements.txt"));
  const auto kdb = kitmaps_EncodeElements(types);
  kit::WriteFile(ctx.install / "Data" / "Base" / kElementsFile, kdb.data(), kdb.size());

  std::stringstream index(kit::ReadText(src / "index.txt"));
  // Nine zeroed bytes per slot: a name of up to 8 characters always keeps a terminating zero.
  std::vector<uint8_t> mpi(kMapIndexSlots * 9, 0);
  std::map<std::string, KitMap> sources;
  std::map<std::string, std::vector<uint8_t>> sightTables;
  // The sight tables are computed from each map as the game reads it, with the game's own trace.
  g_elementTypes = types;
  g_mapHeader.elementTypeCount = int16_t(types.size());
  map_InitOffsetTables();
  map_InitAngleTables();
  std::string line;
  int slots = 0;
  while (std::getline(index, line)) {
    int slot = 0;
    std::string name, source, links;
    if (!kitmaps_ReadIndexLine(line, &slot, &name, &source, &links)) continue;
    // Slots must be listed as 0, 1, 2 and so on without gaps or repeats, since slots counts the
    // lines accepted so far.
    if (slot != slots || slot >= kMapIndexSlots || name.size() > 8) throw Failure("bad index line: " + line);
    std::memcpy(&mpi[size_t(slot) * 9], name.data(), name.size());
    if (!sources.count(source)) sources[source] = kitmaps_ReadMapSource(kit::ReadText(src / source));
    const KitMap& m = sources[source];
    // Made from the source before the slot's links are applied, so links change neither the text
    // nor the key.
    const std::string text = kitmaps_MapText(m);
    // The key covers the map text and the encoded element table, and a change in either discards
    // the stored table. It does not cover the trace code: after changing that, remove the .loskey
    // files to have the tables computed again.
    const std::string key = std::to_string(std::hash<std::string>{}(text + std::string(kdb.begin(), kdb.end())));
    kit::WriteText(ctx.install / "Maps" / (name + ".txt"), text);
    if (!sightTables.count(source)) {
      // Parsed even when a stored table exists, because the expected table size below comes from
      // the loaded map's header.
      if (map_ParseMapText(text).result != 1) throw Failure("map source does not load: " + source);
      // The table of an unchanged map and element table is taken from the last run of the kit.
      const auto cached = ctx.install / "Maps" / (name + ".los");
      const auto keyFile = ctx.install / "Maps" / (name + ".loskey");
      std::vector<uint8_t> los;
      if (std::filesystem::exists(keyFile) && kit::ReadText(keyFile) == key && std::filesystem::exists(cached)) {
        std::ifstream in(cached, std::ios::binary);
        los.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
      }
      // Without a usable stored table los is empty, so this one size test covers both a missing
      // table and one of the wrong length.
      if (los.size() != los_TableBytes(g_mapHeader.rows / 3, g_mapHeader.columns / 3)) los = kitmaps_SightTable();
      sightTables[source] = los;
      // The table is now kept by source, so the loaded map can go before the next one is parsed.
      map_FreeMap();
    }
    const auto& los = sightTables[source];
    kit::WriteFile(ctx.install / "Maps" / (name + ".los"), los.data(), los.size());
    // Written after the table, so a table that fails to write is not left beside a new key.
    kit::WriteText(ctx.install / "Maps" / (name + ".loskey"), key);
    // "POINT:MAP" words after the source link the slot's entry points to the maps they lead to.
    KitMap linked = m;
    std::stringstream ls(links);
    // "3:17" sets the link of point 3 to 17, replacing the one from the source's point line. The
    // change is made on a copy, as other slots may share the source. A word without a colon gives
    // -1 and is rejected.
    for (std::string word; ls >> word;) {
      const size_t colon = word.find(':');
      const int point = colon == std::string::npos ? -1 : std::atoi(word.substr(0, colon).c_str());
      const int map = colon == std::string::npos ? -1 : std::atoi(word.substr(colon + 1).c_str());
      if (point < 0 || point >= kMapPoints || map < 0 || map > 255) throw Failure("bad link in index line: " + line);
      linked.points[point].link = uint8_t(map);
    }
    const auto btd = kitmaps_BattleData(linked, slot, name);
    kit::WriteFile(ctx.install / "Maps" / (name + ".btd"), btd.data(), btd.size());
    ++slots;
  }
  // Too many lines already fail inside the loop, so this catches an index that ends early.
  if (slots != kMapIndexSlots) throw Failure("the map index needs 44 slots");
  kit::WriteFile(ctx.install / "Maps" / "Index.mpi", mpi.data(), mpi.size());
}

// Order 40 places the maps before the lessons step, which has 45.
kit::Step step("maps", 40, &WriteMaps);

}  // namespace
