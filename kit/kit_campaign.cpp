// Sample data kit: the battle-group types "BGroups.kdb", the force pools "FPools.kdb", the soldier name
// lists per nation and the operation files, compiled from gamedata/campaign/.
#include <cmath>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "data/bgroup.h"
#include "data/fpool.h"
#include "data/names.h"
#include "data/op.h"
#include "kit/kit.h"
#include "kit/kit_markers.h"

namespace {

using Args = std::vector<std::string>;

// Fields keep file order and repeated keys, which the "row", "slot" and "entry" lines rely on.
// Errors raised while reading a field carry the header's line, since a field's own line is not
// kept.
struct Record {
  std::string tag;                                          // the text after the kind in "[kind tag]"
  std::string where;                                        // file:line of the header
  std::vector<std::pair<std::string, std::string>> fields;  // key and the rest of the line
};

// "[kind tag]" records of "key rest-of-line" fields; '#' at the start of a line is a comment.
std::vector<Record> ParseRecords(const std::filesystem::path& path, const std::string& kind) {
  std::istringstream in(kit::ReadText(path));
  std::vector<Record> records;
  std::string line;
  for (int n = 1; std::getline(in, line); ++n) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const size_t start = line.find_first_not_of(" \t");
    if (start == std::string::npos || line[start] == '#') continue;
    // Indentation goes first, so headers and fields may be indented. Trailing blanks stay in the
    // value, and Num then refuses a number such as "3 ".
    line.erase(0, start);
    const std::string where = path.string() + ":" + std::to_string(n);
    if (line[0] == '[') {
      const size_t close = line.find(']');
      // For "[group 12]" the bracket closes at 9, so head is "group 12" and the tag becomes "12".
      // Text after the bracket is ignored.
      const std::string head = line.substr(1, close == std::string::npos ? std::string::npos : close - 1);
      // A header of another kind is an error, not a record to skip, so one file holds one kind.
      // "[group ]" passes with an empty tag, which the callers must refuse themselves.
      if (close == std::string::npos || head.rfind(kind + " ", 0) != 0)
        throw kit::Failure(where + ": expected [" + kind + " ...]");
      records.push_back({head.substr(kind.size() + 1), where, {}});
      continue;
    }
    if (records.empty()) throw kit::Failure(where + ": field outside a record");
    const size_t sp = line.find_first_of(" \t");
    std::string key = line.substr(0, sp), rest = sp == std::string::npos ? "" : line.substr(sp + 1);
    // When the value is only blanks the search returns npos and the erase empties it, so a key
    // without a value gives "".
    rest.erase(0, rest.find_first_not_of(" \t"));
    records.back().fields.emplace_back(key, rest);
  }
  return records;
}

Args Words(const std::string& s) {
  std::istringstream in(s);
  Args out;
  for (std::string w; in >> w;) out.push_back(w);
  return out;
}

// The whole string must be a decimal number: "12x" and "" throw, a leading sign is accepted. No
// range is checked here; callers that index an array with the result use Span instead.
int32_t Num(const std::string& where, const std::string& s) {
  char* end = nullptr;
  const long v = std::strtol(s.c_str(), &end, 10);
  if (s.empty() || *end) throw kit::Failure(where + ": not a number: " + s);
  return int32_t(v);
}

// "a" or "a-b", inclusive, within lo..hi.
std::pair<int32_t, int32_t> Span(const std::string& where, const std::string& s, int32_t lo, int32_t hi) {
  // The split is at the first '-', so "2-4" gives {2, 4} and "5" gives {5, 5}. "-1" leaves an
  // empty first half, which Num refuses, so a field that may be negative has to be read with Num.
  const size_t dash = s.find('-');
  const int32_t a = Num(where, s.substr(0, dash));
  const int32_t b = dash == std::string::npos ? a : Num(where, s.substr(dash + 1));
  if (a < lo || b > hi || a > b)
    throw kit::Failure(where + ": range out of " + std::to_string(lo) + ".." + std::to_string(hi));
  return {a, b};
}

template <size_t N>
void Text(const std::string& where, char (&out)[N], const std::string& s) {
  // N is the size of the destination array, and a text of exactly N bytes is refused to leave room
  // for the closing zero. The length counts bytes, not letters.
  if (s.size() >= N) throw kit::Failure(where + ": text too long: " + s);
  // Clearing the whole field first leaves zeros after the text instead of bytes of an earlier
  // value.
  std::memset(out, 0, N);
  std::memcpy(out, s.data(), s.size());
}

// Escapes \n, \t and \\ in the briefing texts.
std::string Unescape(const std::string& s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    // A backslash at the very end has nothing to escape and is kept as it is.
    if (s[i] != '\\' || i + 1 == s.size()) {
      out += s[i];
      continue;
    }
    // The escaped character is consumed here, so a doubled backslash followed by n gives one
    // backslash and the letter n, not a line break. An unknown escape just loses its backslash.
    const char c = s[++i];
    out += c == 'n' ? '\n' : c == 't' ? '\t' : c;
  }
  return out;
}

// Reads the battle-group table for both WriteCampaign and the pictures, so a row means the same
// group in each. Fields may come in any order, a repeated one overwrites the earlier, and an
// omitted one keeps the default of BattleGroupType.
std::vector<BattleGroupType> GroupTypes(const std::filesystem::path& path) {
  std::vector<BattleGroupType> out;
  for (const Record& r : ParseRecords(path, "group")) {
    BattleGroupType t;
    t.id = Num(r.where, r.tag);
    // The id must equal the position in the table, because later code finds a group by its row. A
    // gap, a duplicate or a changed order stops the kit.
    if (t.id != int32_t(out.size())) throw kit::Failure(r.where + ": groups must be numbered 0, 1, 2, ...");
    for (const auto& [key, rest] : r.fields) {
      if (key == "name")
        Text(r.where, t.name, rest);
      else if (key == "side")
        t.side = uint8_t(Span(r.where, rest, 0, 1).first);
      else if (key == "kind")
        t.groupKind = Num(r.where, rest);
      else if (key == "order")
        t.orderValue = Num(r.where, rest);
      else if (key == "pool")
        t.poolType = Num(r.where, rest);
      else if (key == "classes") {
        const Args w = Words(rest);
        // Checked before the loop, which writes one teamClass slot per word. Slots past the last
        // word are left alone.
        if (w.size() > size_t(kGroupClassSlots)) throw kit::Failure(r.where + ": more than 15 classes");
        for (size_t i = 0; i < w.size(); ++i) t.teamClass[i] = Span(r.where, w[i], 0, kTeamClasses - 1).first;
      } else {
        throw kit::Failure(r.where + ": unknown field " + key);
      }
    }
    out.push_back(t);
  }
  return out;
}

// Rows of the pool file: each "row LEVELS DAYS type:count..." line spreads over its level and day ranges.
KdbFile PoolRows(const std::filesystem::path& path) {
  KdbFile f;
  for (const Record& r : ParseRecords(path, "pool")) {
    // The fields are read twice: this pass fills the name and side shared by the pool, the next
    // expands the rows. A "row" line may therefore stand before the "name" or "side" line it
    // depends on.
    ForcePoolRow base;
    base.pool = Num(r.where, r.tag);
    if (base.pool != f.poolCount) throw kit::Failure(r.where + ": pools must be numbered 0, 1, 2, ...");
    ++f.poolCount;
    for (const auto& [key, rest] : r.fields) {
      if (key == "name")
        Text(r.where, base.name, rest);
      else if (key == "side")
        base.side = uint8_t(Span(r.where, rest, 0, 1).first);
      else if (key != "row")
        throw kit::Failure(r.where + ": unknown field " + key);
    }
    for (const auto& [key, rest] : r.fields) {
      if (key != "row") continue;
      const Args w = Words(rest);
      // The first two words are the level and day ranges, so slot i comes from word i + 2 and the
      // upper limit is two more than the slots of a row.
      if (w.size() < 3 || w.size() > 2 + size_t(kPoolSlots))
        throw kit::Failure(r.where + ": row needs levels, days, 1..20 slots");
      const auto levels = Span(r.where, w[0], 0, kPoolLevels - 1);
      const auto days = Span(r.where, w[1], 0, kPoolDays - 1);
      // A fresh copy for every "row" line keeps the slots of a longer line out of a shorter one
      // after it.
      ForcePoolRow row = base;
      for (size_t i = 2; i < w.size(); ++i) {
        const size_t colon = w[i].find(':');
        if (colon == std::string::npos) throw kit::Failure(r.where + ": slot must be type:count");
        row.slots[i - 2].teamType = int16_t(Num(r.where, w[i].substr(0, colon)));
        row.slots[i - 2].count = Num(r.where, w[i].substr(colon + 1));
      }
      // Levels run in the outer loop and days in the inner. "0-1 2-4 ..." gives six records with
      // the same slots: level 0 on days 2, 3, 4, then level 1 on the same days.
      for (int32_t level = levels.first; level <= levels.second; ++level)
        for (int32_t day = days.first; day <= days.second; ++day) {
          row.level = level;
          row.day = day;
          const size_t at = f.records.size();
          // The new record starts as zeros. Its address is taken only after the resize, which may
          // move the whole buffer.
          f.records.resize(at + kForcePoolRowSize, 0);
          fp_RowFields(le::FieldOut{f.records.data() + at, kForcePoolRowSize}, row);
          ++f.count;
        }
    }
  }
  return f;
}

// Name lists: the source holds one name per line; the installed list starts with the count.
void WriteNameLists(const kit::Context& ctx) {
  // The order is the nation's index, and the code names both files: "US.txt" in the source becomes
  // "USNames.txt" in the installation.
  static const char* codes[kNations] = {"US", "RU", "BR", "FR", "PO", "GE", "IT", "JA"};
  for (int nation = 0; nation < kNations; ++nation) {
    const auto src = ctx.source / "campaign" / "names" / (std::string(codes[nation]) + ".txt");
    std::istringstream in(kit::ReadText(src));
    std::vector<std::string> names;
    for (std::string line; std::getline(in, line);) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      // Unlike ParseRecords, this does not strip indentation, so a '#' after a blank is part of a
      // name.
      if (line.empty() || line[0] == '#') continue;
      if (line.size() > size_t(kSoldierNameLength) || line.find('\t') != std::string::npos)
        throw kit::Failure(src.string() + ": name longer than 25 characters or with a tab: " + line);
      names.push_back(line);
    }
    if (names.empty()) throw kit::Failure(src.string() + ": no names");
    // The count is taken after comments and empty lines are dropped, so it matches the lines that
    // follow: three names give "3" and then three lines.
    std::string text = std::to_string(names.size()) + "\n";
    for (const std::string& n : names) text += n + "\n";
    kit::WriteText(ctx.install / "Data" / "Base" / (std::string(codes[nation]) + "Names.txt"), text);
  }
}

// Operation files: "[operation Folder/Name]" records, checked as the scenario editor checks them.
void WriteOperations(const kit::Context& ctx) {
  for (const Record& r : ParseRecords(ctx.source / "campaign" / "operations.txt", "operation")) {
    // The tag is joined to the installation's path below. A leading '/' would replace that path
    // instead of extending it, and ".." could climb out of it; ".." is refused even inside a name.
    if (r.tag.find("..") != std::string::npos || r.tag.empty() || r.tag[0] == '/')
      throw kit::Failure(r.where + ": the file must lie inside the installation");
    OperationDef d;
    for (const auto& field : r.fields) {
      // Plain references instead of a structured binding, because the lambda below captures key
      // and C++17 does not let a lambda capture a structured binding.
      const std::string& key = field.first;
      const std::string& rest = field.second;
      const Args w = Words(rest);
      auto need = [&](size_t n) {
        if (w.size() != n) throw kit::Failure(r.where + ": " + key + " takes " + std::to_string(n) + " values");
      };
      if (key == "name")
        Text(r.where, d.name, rest);
      else if (key == "description")
        Text(r.where, d.description, rest);
      else if (key == "briefing0")
        Text(r.where, d.briefing[0], Unescape(rest));
      else if (key == "briefing1")
        Text(r.where, d.briefing[1], Unescape(rest));
      else if (key == "kind")
        d.gameKind = Num(r.where, rest);
      else if (key == "days")
        d.days = uint8_t(Num(r.where, rest));
      else if (key == "weather")
        d.weatherMode = Num(r.where, rest);
      else if (key == "maps")
        d.mapCount = uint8_t(Num(r.where, rest));
      else if (key == "startday")
        d.startDay = Num(r.where, rest);
      else if (key == "support")
        need(2), d.supportMode[0] = Num(r.where, w[0]), d.supportMode[1] = Num(r.where, w[1]);
      else if (key == "supply")
        need(2), d.initialSupply[0] = Num(r.where, w[0]), d.initialSupply[1] = Num(r.where, w[1]);
      else if (key == "slot") {
        // The count has to be checked before the words are indexed; the same holds for the other
        // fields with several values.
        need(3);
        // Span bounds the slot because it indexes the map arrays; the two values after it are only
        // converted.
        const int32_t slot = Span(r.where, w[0], 0, kMapSlots - 1).first;
        d.mapState[slot] = uint8_t(Num(r.where, w[1]));
        d.mapValue[slot] = uint8_t(Num(r.where, w[2]));
      } else if (key == "entry") {
        need(5);  // side, type row, map slot, day, other slot (-1 none)
        BattleGroupEntry e;
        const int32_t side = Span(r.where, w[0], 0, 1).first;
        e.typeRow = Num(r.where, w[1]);
        e.mapSlot = uint8_t(Span(r.where, w[2], 0, kMapSlots - 1).first);
        e.day = Num(r.where, w[3]);
        // Read with Num, since Span refuses a minus sign. The -1 for no other slot is stored as
        // 255 in the byte.
        e.otherSlot = uint8_t(Num(r.where, w[4]));
        d.entries[side].push_back(e);
      } else {
        throw kit::Failure(r.where + ": unknown field " + key);
      }
    }
    // Validation waits until the whole record is read, as fields may come in any order and depend
    // on each other. Nothing is written for an operation that fails.
    if (!op_Validate(d)) throw kit::Failure(r.where + ": the operation does not validate");
    std::vector<uint8_t> bytes;
    op_EncodeFile(d, bytes);
    kit::WriteFile(ctx.install / r.tag, bytes.data(), bytes.size());
  }
}

void WriteCampaign(const kit::Context& ctx) {
  const auto src = ctx.source / "campaign";
  const auto dst = ctx.install / "Data" / "Base";
  const std::vector<BattleGroupType> groups = GroupTypes(src / "bgroups.txt");
  // The scenario editor shows one icon per row: rows 0..26 are side 1's groups, 27..53 side 0's.
  constexpr size_t kEditorRows = 54, kSide1Rows = 27;
  // The size is checked before the sides, so the loop below runs over exactly 27 rows of each
  // side.
  if (groups.size() != kEditorRows) throw kit::Failure("campaign/bgroups.txt: the table needs 54 groups");
  for (size_t i = 0; i < groups.size(); ++i)
    if (groups[i].side != (i < kSide1Rows ? 1 : 0))
      throw kit::Failure(std::string(groups[i].name) + ": rows 0..26 are side 1's, 27..53 side 0's");
  KdbFile gf;
  gf.count = int32_t(groups.size());
  // Records have a fixed size and lie end to end, so group i starts at i * kBattleGroupTypeSize.
  gf.records.resize(groups.size() * kBattleGroupTypeSize, 0);
  for (size_t i = 0; i < groups.size(); ++i)
    bg_TypeFields(le::FieldOut{gf.records.data() + i * kBattleGroupTypeSize, kBattleGroupTypeSize}, groups[i]);
  const auto gbytes = kdb_Encode(bg_TypeLayout(), gf);
  kit::WriteFile(dst / kBattleGroupsFile, gbytes.data(), gbytes.size());

  // The pools are parsed before the group types' references are checked, because poolCount is
  // known only then. An empty pool file fails there, as no pool number is below 0.
  const KdbFile pools = PoolRows(src / "fpools.txt");
  for (const BattleGroupType& t : groups)
    if (t.poolType < 0 || t.poolType >= pools.poolCount) throw kit::Failure(std::string(t.name) + ": no such pool");
  const auto pbytes = kdb_Encode(fp_PoolLayout(), pools);
  kit::WriteFile(dst / kForcePoolsFile, pbytes.data(), pbytes.size());

  WriteNameLists(ctx);
  // The operations are checked against the battle-group types just written.
  g_battleGroupTypes = groups;
  // Needs g_battleGroupTypes filled first; the table is released again right after, so later steps
  // must not count on it.
  WriteOperations(ctx);
  bg_FreeBattleGroupTypes();
}

// Order 35 puts this step after the databases at 30 and before the maps at 40.
kit::Step step("campaign", 35, &WriteCampaign);

// A group's short mark: two letters of the word before its last ("Grenadier Company" -> "Gr") and
// its number (the leading ordinal, 1 without one).
std::string ShortMark(const std::string& name) {
  const Args w = Words(name);
  // "3rd Armoured Company" gives "Armoured" and so "Ar 3". A name of one word is used itself.
  const std::string word = w.size() >= 2 ? w[w.size() - 2] : name;
  // atoi stops at the first letter, so "3rd" reads as 3. The 'x' stands in for an empty name,
  // which then gets 1.
  const int number =
      std::isdigit(static_cast<unsigned char>(name.empty() ? 'x' : name[0])) ? std::atoi(name.c_str()) : 1;
  return word.substr(0, 2) + " " + std::to_string(number);
}

GdgImage GroupFace(int w, int h, uint8_t side, const std::string& text, KitLabel label) {
  // Packs a colour into 5-5-5 by dropping the low three bits of each part: (84, 104, 44) becomes
  // 10, 13, 5, which is 10661.
  auto rgb = [](int r, int g, int b) { return uint16_t((r >> 3) << 10 | (g >> 3) << 5 | (b >> 3)); };
  const uint16_t face = side == 0 ? rgb(84, 104, 44) : rgb(96, 100, 108), edge = rgb(24, 24, 24);
  std::vector<uint16_t> px(size_t(w) * size_t(h), face);
  for (int x = 0; x < w; ++x) px[size_t(x)] = px[size_t(h - 1) * size_t(w) + size_t(x)] = edge;
  for (int y = 0; y < h; ++y) px[size_t(y) * size_t(w)] = px[size_t(y) * size_t(w) + size_t(w - 1)] = edge;
  label(px, w, h, text, 48);
  return GdgImage{w, h, px};
}

// A group's insignia: a unit symbol on the side's colour (a cross for infantry, an oval for
// armour, a cross over a disc for heavy weapons), the company's bar above it and, below it, the
// band text or, without one, the group's number.
GdgImage GroupInsignia(int w, int h, uint8_t side, const std::string& name, KitLabel label,
                       const std::string& bandText = "") {
  GdgImage image = GroupFace(w, h, side, "", label);
  std::vector<uint16_t>& px = image.pixels;
  const uint16_t ink = uint16_t((24 >> 3) << 10 | (24 >> 3) << 5 | (24 >> 3));
  // Clips to the image, so the shapes below may run past its edges without writing outside the
  // pixels.
  auto dot = [&](int x, int y) {
    if (x >= 0 && y >= 0 && x < w && y < h) px[size_t(y) * size_t(w) + size_t(x)] = ink;
  };
  // At 64 by 48 the frame spans columns 16 to 47 and rows 12 to 32; at 42 by 56, columns 10 to 31
  // and rows 14 to 38.
  const int l = w / 4, r = w - w / 4 - 1, t = h / 4, b = h - h / 3;
  for (int k = 0; k < 2; ++k) {  // the symbol's frame, two pixels thick
    for (int x = l; x <= r; ++x) dot(x, t + k), dot(x, b - k);
    for (int y = t; y <= b; ++y) dot(l + k, y), dot(r - k, y);
  }
  for (int y = t - 6; y < t - 1; ++y) dot(w / 2, y), dot(w / 2 - 1, y);  // one bar: a company
  const bool armour = name.find("Armoured") != std::string::npos || name.find("Panzer") != std::string::npos;
  const bool weapons = name.find("Weapons") != std::string::npos;
  const double cx = (l + r) / 2.0, cy = (t + b) / 2.0, rx = (r - l) / 2.0 - 4, ry = (b - t) / 2.0 - 3;
  // Armour is tested first, so a name that also has "Weapons" gets the oval and no disc.
  if (armour) {
    for (int a = 0; a < 360; ++a) {
      const double rad = a * 3.14159265 / 180;
      dot(int(cx + rx * std::cos(rad) + 0.5), int(cy + ry * std::sin(rad) + 0.5));
      // A second oval one pixel smaller thickens the line.
      dot(int(cx + (rx - 1) * std::cos(rad) + 0.5), int(cy + (ry - 1) * std::sin(rad) + 0.5));
    }
  } else {
    for (int x = l; x <= r; ++x) {
      // Runs from the top left corner to the bottom right in whole numbers, and t + b - y mirrors
      // it for the other diagonal. At 64 by 48, x = 31 gives 21 and 23. The width must leave r
      // greater than l.
      const int y = t + (x - l) * (b - t) / (r - l);
      dot(x, y), dot(x, t + b - y);
    }
    if (weapons)
      for (int y = -3; y <= 3; ++y)
        for (int x = -3; x <= 3; ++x)
          if (x * x + y * y <= 9) dot(int(cx) + x, int(cy) + y);
  }
  // The number below the symbol, from the name's leading ordinal.
  const int number =
      std::isdigit(static_cast<unsigned char>(name.empty() ? 'x' : name[0])) ? std::atoi(name.c_str()) : 1;
  // The rows left under the symbol: 14 at a height of 48, 16 at 56.
  const int band = h - b - 2;
  GdgImage numeral = GroupFace(w, band, side, bandText.empty() ? std::to_string(number) : bandText, label);
  // Only the inside of the numeral's face is copied, leaving out its own border and keeping the
  // insignia's. At a height of 48 its rows 1 to 12 land on rows 34 to 45, clear of the frame that
  // ends at 32.
  for (int y = 1; y < band - 1; ++y)
    for (int x = 1; x < w - 1; ++x)
      px[size_t(b + 1 + y) * size_t(w) + size_t(x)] = numeral.pixels[size_t(y) * size_t(w) + size_t(x)];
  return image;
}

}  // namespace

// The pictures that show a battle-group type by its row: the strategic map's group icons (one set
// per row, 920 + row), the rows' names (set 974), the group screen's insignia (11) and group
// picture (1028), one image per row.
bool kit_GroupGadgetImages(const kit::Context& ctx, int set, KitLabel label, std::vector<GdgImage>* images) {
  // 920 to 973 is 54 sets, one for each row WriteCampaign demands.
  constexpr int kIcons = 920, kIconsEnd = 973, kNames = 974, kInsignia = 11, kPicture = 1028;
  // False tells the caller that the set is not one of these; images is then untouched.
  if (!(set >= kIcons && set <= kIconsEnd) && set != kNames && set != kInsignia && set != kPicture) return false;
  // Parsed anew from the source, so this does not depend on WriteCampaign having run, and a
  // malformed file throws from here too.
  const std::vector<BattleGroupType> groups = GroupTypes(ctx.source / "campaign" / "bgroups.txt");
  images->clear();
  if (set >= kIcons && set <= kIconsEnd) {
    const size_t row = size_t(set - kIcons);
    // The table's length is checked only in WriteCampaign, so a short table is caught here. Set
    // 947 is row 27, the first group of side 0.
    if (row >= groups.size()) return false;
    // The strategic map's icon: the group's insignia with its short mark below.
    images->push_back(GroupInsignia(42, 56, groups[row].side, groups[row].name, label, ShortMark(groups[row].name)));
    return true;
  }
  // Images are added in table order, so an image's index is the group's row.
  for (const BattleGroupType& t : groups) {
    if (set == kNames)
      images->push_back(GroupFace(165, 16, t.side, t.name, label));
    else
      images->push_back(GroupInsignia(64, 48, t.side, t.name, label));
  }
  return true;
}
