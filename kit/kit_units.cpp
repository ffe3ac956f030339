// Sample data kit: compiles the unit tables of gamedata/units into the four unit databases.
#include <cstdlib>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "data/db.h"
#include "data/kdb.h"
#include "kit/kit.h"

namespace {

using Args = std::vector<std::string>;

// One "[kind N]" record as read, before any typing. A repeated key keeps each of its entries,
// which is how several "ammo" or "slot" lines can fill one record. The line is that of the header
// and serves only the error messages in Compile.
struct Block {
  int index = -1;
  int line = 0;
  std::vector<std::pair<std::string, Args>> fields;  // key and values, in file order
};

// Reads "[kind N]" blocks of "key values..." lines; '#' starts a comment.
std::vector<Block> ParseBlocks(const std::filesystem::path& path, const std::string& kind) {
  // Each line goes one of three ways: nothing left after the comment is cut, so it is skipped; a
  // word starting with '[' opens a new block; anything else becomes a field of the latest block.
  std::istringstream in(kit::ReadText(path));
  std::vector<Block> blocks;
  std::string line;
  int n = 0;
  while (std::getline(in, line)) {
    // Counted before any line is skipped, so the numbers in error messages match the file with its
    // blank and comment lines.
    ++n;
    // The cut comes before any splitting, so a '#' ends a name too and cannot be part of one.
    if (auto hash = line.find('#'); hash != std::string::npos) line.erase(hash);
    std::istringstream ls(line);
    std::string key;
    if (!(ls >> key)) continue;
    if (key.front() == '[') {
      // Splitting on blanks turns "[weapon 126]" into "[weapon" and "126]". The bracket must
      // therefore touch the number: "[weapon 126 ]" leaves "126" without its bracket and is
      // refused.
      std::string word = key.substr(1), num;
      ls >> num;
      if (word != kind || num.empty() || num.back() != ']')
        throw kit::Failure(path.string() + ":" + std::to_string(n) + ": expected [" + kind + " N]");
      num.pop_back();
      blocks.push_back({std::stoi(num), n, {}});
      continue;
    }
    if (blocks.empty()) throw kit::Failure(path.string() + ":" + std::to_string(n) + ": field outside a record");
    Args args;
    // These three keys take the rest of the line as a single value, so a text may contain spaces.
    // A key with nothing after it still yields one value, an empty string, and so passes the count
    // check of 1.
    if (key == "name" || key == "hull" || key == "turret") {
      std::string rest;
      std::getline(ls, rest);
      // On a blank rest both searches find nothing: the first erase then clears the string, and
      // the second starts at 0 because npos + 1 wraps round.
      rest.erase(0, rest.find_first_not_of(" \t"));
      rest.erase(rest.find_last_not_of(" \t\r") + 1);
      args.push_back(rest);
    } else {
      for (std::string v; ls >> v;) args.push_back(v);
    }
    blocks.back().fields.emplace_back(key, args);
  }
  return blocks;
}

// Base 0 lets the tables mix notations: "0x10" is 16, but a leading zero means octal, so "010" is
// 8 and not 10.
int32_t Num(const std::string& s) { return int32_t(std::strtol(s.c_str(), nullptr, 0)); }

// Stores one field's values in a record. The tables below pair each setter with the number of
// values it expects, and Compile looks the pair up by key.
template <class T>
using Setter = std::function<void(T&, const Args&)>;

// The count must match exactly. Compile calls this before the setter, which is why setters index
// their values without looking at the size.
void Need(const Args& a, size_t n, const std::string& key) {
  if (a.size() != n) throw kit::Failure("field " + key + " wants " + std::to_string(n) + " values");
}

// Converts n values starting at position from, casting each to E. Leading values that select an
// array row are skipped this way: "rounds 2 10 20 30 40 50" uses from = 1 and fills rounds[2] with
// the last five. A setter's value count must equal from + n.
template <class T, class E>
void Ints(const Args& a, T* dst, size_t n, size_t from = 0) {
  for (size_t i = 0; i < n; ++i) dst[i] = E(Num(a[from + i]));
}

// N is deduced from the destination array, so the limit follows the field's declaration. The
// longest text accepted is N - 1 characters, leaving room for the terminating zero; a longer one
// fails rather than being cut.
template <size_t N>
void Text(char (&dst)[N], const std::string& s) {
  if (s.size() > N - 1) throw kit::Failure("text too long: " + s);
  std::snprintf(dst, N, "%s", s.c_str());
}

// Accepts 0 to limit - 1. The message holds only the offending text, since Compile adds the path
// and record line when it catches the failure.
int Index(const Args& a, size_t i, int limit) {
  int v = Num(a[i]);
  if (v < 0 || v >= limit) throw kit::Failure("index out of range: " + a[i]);
  return v;
}

// Fills a table from its blocks; indexes not given get the default record.
template <class T>
std::vector<T> Compile(const std::filesystem::path& path, const std::string& kind,
                       const std::map<std::string, std::pair<size_t, Setter<T>>>& setters, T blank = T{}) {
  std::vector<T> table;
  for (const Block& b : ParseBlocks(path, kind)) {
    // Tested while still signed, because a negative index would become huge once cast to size_t;
    // the upper bound keeps a mistyped number from growing the table without limit.
    if (b.index < 0 || b.index > 4000) throw kit::Failure(path.string() + ": bad index");
    // The table ends at the highest index given: blocks 0 and 5 make six records, with 1 to 4 left
    // blank. Blocks may come in any order, and a second block with the same index continues the
    // same record, its later values replacing earlier ones.
    if (table.size() <= size_t(b.index)) table.resize(size_t(b.index) + 1, blank);
    // The reference holds for the whole field loop because the table is resized only between
    // blocks.
    T& rec = table[size_t(b.index)];
    for (const auto& [key, args] : b.fields) {
      auto it = setters.find(key);
      if (it == setters.end())
        throw kit::Failure(path.string() + ": record at line " + std::to_string(b.line) + ": unknown field " + key);
      // A count of 0 would switch the check off and leave the counting to the setter.
      if (it->second.first) Need(args, it->second.first, key);
      try {
        it->second.second(rec, args);
      } catch (const kit::Failure& f) {
        throw kit::Failure(path.string() + ": record at line " + std::to_string(b.line) + ": " + f.what());
      }
    }
  }
  return table;
}

// A "rounds" line starts with the row it fills, 0 to 3, followed by five numbers, so a soldier
// needs one line per row. Rows without a line keep the defaults of SoldierType.
std::vector<SoldierType> Soldiers(const std::filesystem::path& p) {
  std::map<std::string, std::pair<size_t, Setter<SoldierType>>> s = {
      {"weapons", {3, [](SoldierType& t, const Args& a) { Ints<int32_t, int32_t>(a, t.weapon, 3); }}},
      {"rounds", {6, [](SoldierType& t, const Args& a) { Ints<int16_t, int16_t>(a, t.rounds[Index(a, 0, 4)], 5, 1); }}},
      {"protection", {2, [](SoldierType& t, const Args& a) { Ints<int32_t, int32_t>(a, t.protection, 2); }}},
      {"weight", {2, [](SoldierType& t, const Args& a) { Ints<int32_t, int32_t>(a, t.protectionWeight, 2); }}},
      {"load", {1, [](SoldierType& t, const Args& a) { t.baseLoad = int16_t(Num(a[0])); }}},
      {"value", {1, [](SoldierType& t, const Args& a) { t.baseValue = int16_t(Num(a[0])); }}},
  };
  return Compile<SoldierType>(p, "soldier", s);
}

std::vector<TeamType> Teams(const std::filesystem::path& p) {
  std::map<std::string, std::pair<size_t, Setter<TeamType>>> s = {
      {"name", {1, [](TeamType& t, const Args& a) { Text(t.name, a[0]); }}},
      {"nation", {1, [](TeamType& t, const Args& a) { t.nation = uint8_t(Num(a[0])); }}},
      {"class", {1, [](TeamType& t, const Args& a) { t.teamClass = Num(a[0]); }}},
      {"value", {1, [](TeamType& t, const Args& a) { t.value = int16_t(Num(a[0])); }}},
      {"morale", {1, [](TeamType& t, const Args& a) { t.moraleLevel = uint8_t(Num(a[0])); }}},
      {"experience", {1, [](TeamType& t, const Args& a) { t.experienceLevel = uint8_t(Num(a[0])); }}},
      {"quality", {1, [](TeamType& t, const Args& a) { t.quality = Num(a[0]); }}},
      {"concealment", {1, [](TeamType& t, const Args& a) { t.concealment = uint8_t(Num(a[0])); }}},
      {"precedence", {1, [](TeamType& t, const Args& a) { t.precedence = Num(a[0]); }}},
      {"ai", {1, [](TeamType& t, const Args& a) { t.aiKind = uint8_t(Num(a[0])); }}},
      {"hazard", {1, [](TeamType& t, const Args& a) { t.hazardClearing = uint8_t(Num(a[0])); }}},
      {"strength", {1, [](TeamType& t, const Args& a) { t.fullStrength = int16_t(Num(a[0])); }}},
      {"vehicle", {1, [](TeamType& t, const Args& a) { t.vehicleType = uint8_t(Num(a[0])); }}},
      {"slot",
       {3,
        [](TeamType& t, const Args& a) {
          // One checked index serves both parallel arrays, so a slot's type and kind stay
          // together.
          int j = Index(a, 0, kTeamMemberSlots);
          t.slotType[j] = uint8_t(Num(a[1]));
          t.slotKind[j] = Num(a[2]);
        }}},
  };
  return Compile<TeamType>(p, "team", s);
}

// Fields kept per mount start with the mount, 0 or 1, and mostly a second index: "ammo 1 0 20 10 0
// 0 0" fills the five rounds of mount 1, weapon 0. "secondary" has indexes but no value, as its
// presence sets the mark.
std::vector<VehicleType> Vehicles(const std::filesystem::path& p) {
  std::map<std::string, std::pair<size_t, Setter<VehicleType>>> s = {
      {"name", {1, [](VehicleType& t, const Args& a) { Text(t.name, a[0]); }}},
      {"hull", {1, [](VehicleType& t, const Args& a) { Text(t.hullPicture, a[0]); }}},
      {"turret", {1, [](VehicleType& t, const Args& a) { Text(t.turretPicture, a[0]); }}},
      {"kind", {1, [](VehicleType& t, const Args& a) { t.kind = Num(a[0]); }}},
      {"nation", {1, [](VehicleType& t, const Args& a) { t.nation = Num(a[0]); }}},
      {"mounts", {1, [](VehicleType& t, const Args& a) { t.mounts = uint8_t(Index(a, 0, 3)); }}},
      {"gun", {3, [](VehicleType& t, const Args& a) { t.mount[Index(a, 0, 2)].weapon[Index(a, 1, 3)] = Num(a[2]); }}},
      {"ammo",
       {7, [](VehicleType& t,
              const Args& a) { Ints<int16_t, int16_t>(a, t.mount[Index(a, 0, 2)].rounds[Index(a, 1, 3)], 5, 2); }}},
      {"secondary", {2, [](VehicleType& t, const Args& a) { t.mount[Index(a, 0, 2)].secondary[Index(a, 1, 3)] = 1; }}},
      {"armour",
       {5, [](VehicleType& t,
              const Args& a) { Ints<int32_t, int32_t>(a, t.mount[Index(a, 0, 2)].armour[Index(a, 1, 7)], 3, 2); }}},
      {"exposure",
       {8, [](VehicleType& t, const Args& a) { Ints<int32_t, int32_t>(a, t.mount[Index(a, 0, 2)].exposure, 7, 1); }}},
      {"hitweight", {2, [](VehicleType& t, const Args& a) { Ints<int32_t, int32_t>(a, t.hitWeight, 2); }}},
      {"mobility", {1, [](VehicleType& t, const Args& a) { t.mobility = int16_t(Num(a[0])); }}},
      {"speed", {1, [](VehicleType& t, const Args& a) { t.topSpeed = int16_t(Num(a[0])); }}},
      {"moveclass", {1, [](VehicleType& t, const Args& a) { t.movementClass = uint8_t(Index(a, 0, 5)); }}},
      {"size", {1, [](VehicleType& t, const Args& a) { t.size = int16_t(Num(a[0])); }}},
      {"footprint", {1, [](VehicleType& t, const Args& a) { t.footprint = Num(a[0]); }}},
      {"toughness", {1, [](VehicleType& t, const Args& a) { t.toughness = Num(a[0]); }}},
      {"explosion", {1, [](VehicleType& t, const Args& a) { t.explosionWeapon = Num(a[0]); }}},
      {"main",
       {2,
        [](VehicleType& t, const Args& a) {
          t.mainMount = uint8_t(Index(a, 0, 2));
          t.mainGun = uint8_t(Index(a, 1, 3));
        }}},
      {"shield", {1, [](VehicleType& t, const Args& a) { t.htShield = uint8_t(Num(a[0])); }}},
      {"bog", {1, [](VehicleType& t, const Args& a) { t.bogResistance = Num(a[0]); }}},
      {"value", {1, [](VehicleType& t, const Args& a) { t.baseValue = int16_t(Num(a[0])); }}},
  };
  return Compile<VehicleType>(p, "vehicle", s);
}

std::vector<WeaponType> Weapons(const std::filesystem::path& p) {
  // Builds the table entry for a plain one-value field from a pointer to member. The pointer is
  // captured by copy, since the setter outlives this call.
  auto i32 = [](int32_t WeaponType::*f) {
    return std::pair<size_t, Setter<WeaponType>>{1, [f](WeaponType& t, const Args& a) { t.*f = Num(a[0]); }};
  };
  auto i16 = [](int16_t WeaponType::*f) {
    return std::pair<size_t, Setter<WeaponType>>{1, [f](WeaponType& t, const Args& a) { t.*f = int16_t(Num(a[0])); }};
  };
  std::map<std::string, std::pair<size_t, Setter<WeaponType>>> s = {
      {"class",
       {1,
        [](WeaponType& t, const Args& a) {
          // A negative result from the keyword lookup means the word is unknown, and the failure
          // ends the compile before the record is used.
          t.weaponClass = db_WeaponClassFromKeyword(a[0].c_str());
          if (t.weaponClass < 0) throw kit::Failure("unknown weapon class " + a[0]);
        }}},
      {"range", i32(&WeaponType::rangeTable)},
      {"flash", i32(&WeaponType::effectClass)},
      {"sound", i32(&WeaponType::fireSound)},
      {"antivehicle", i32(&WeaponType::antiVehicle)},
      {"needsetup", i32(&WeaponType::needsSetup)},
      {"cooldown", i32(&WeaponType::coolDown)},
      {"heat", i32(&WeaponType::heatPerBurst)},
      {"reliability", i32(&WeaponType::reliability)},
      {"clip", i16(&WeaponType::clipSize)},
      {"burst", i16(&WeaponType::roundsPerBurst)},
      {"weight", i16(&WeaponType::weight)},
      {"unitweight", i16(&WeaponType::unitWeight)},
      {"time", {3, [](WeaponType& t, const Args& a) { Ints<int32_t, int32_t>(a, t.time, 3); }}},
      {"flags", {1, [](WeaponType& t, const Args& a) { t.flags = uint8_t(Num(a[0])); }}},
      {"effect", {5, [](WeaponType& t, const Args& a) { Ints<int32_t, int32_t>(a, t.tileEffect, 5); }}},
      {"radius", {5, [](WeaponType& t, const Args& a) { Ints<int16_t, int16_t>(a, t.blastRadius, 5); }}},
      {"blastrange", {5, [](WeaponType& t, const Args& a) { Ints<int16_t, int16_t>(a, t.blastRange, 5); }}},
      {"blastclass", {5, [](WeaponType& t, const Args& a) { Ints<int32_t, int32_t>(a, t.blastClass, 5); }}},
      {"suppression", {5, [](WeaponType& t, const Args& a) { Ints<int32_t, int32_t>(a, t.suppression, 5); }}},
      {"firepower", {5, [](WeaponType& t, const Args& a) { Ints<int16_t, int16_t>(a, t.firepower, 5); }}},
      {"bands",
       {9,
        [](WeaponType& t, const Args& a) {
          // The nine values are the ammunition kind, four limits and four band values. Band 2, for
          // example, reads a[3] and a[7]. The offsets 1 and 5 and the count 9 all rest on four
          // bands, so they must change together with kRangeBands.
          const int k = Index(a, 0, kAmmoKinds);
          for (int b = 0; b < kRangeBands; ++b) {
            t.bandLimit[b][k] = int16_t(Num(a[1 + size_t(b)]));
            t.bandValue[b][k] = Num(a[5 + size_t(b)]);
          }
        }}},
  };
  // Indexes no weapon uses hold an inert record that fires one round at a time.
  WeaponType blank;
  // The blank is also the starting point of records that do have a block, so a weapon without a
  // "clip" or "burst" line gets 1 for it.
  blank.weaponClass = kWeapClass12;
  blank.clipSize = 1;
  blank.roundsPerBurst = 1;
  for (auto& e : blank.tileEffect) e = -1;
  return Compile<WeaponType>(p, "weapon", s, blank);
}

// Lays the records end to end, each encoded at its index times the layout's record size, so
// position in the table is the record's number in the database. The encoder must stay within
// recordSize bytes.
template <class T>
std::vector<uint8_t> Pack(const KdbLayout& layout, const std::vector<T>& table, void (*encode)(const T&, uint8_t*)) {
  KdbFile f;
  f.count = int32_t(table.size());
  f.records.resize(table.size() * layout.recordSize);
  for (size_t i = 0; i < table.size(); ++i) encode(table[i], f.records.data() + i * layout.recordSize);
  // Layouts with an extra part get it zero-filled, one piece per record.
  if (layout.extraSize) f.extra.assign(table.size() * layout.extraSize, 0);
  // A table of exactly maxCount records still passes.
  if (f.count > layout.maxCount) throw kit::Failure("too many records for the table");
  return kdb_Encode(layout, f);
}

void WriteUnits(const kit::Context& ctx) {
  const auto src = ctx.source / "units";
  const auto dst = ctx.install / "Data" / "Base";
  auto put = [&](const char* name, const std::vector<uint8_t>& bytes) {
    kit::WriteFile(dst / name, bytes.data(), bytes.size());
  };
  auto weapons = Weapons(src / "weapons.txt");
  // The size is the highest index plus one, so reaching weapon 126 takes at least 127 records. The
  // test comes before the first write, so a short table leaves no unit file changed.
  if (weapons.size() <= 126) throw kit::Failure("the weapon table must reach the heavy barrage weapon 126");
  put(kWeaponsFile, Pack(db_WeaponLayout(), weapons, db_EncodeWeaponType));
  put(kSoldiersFile, Pack(db_SoldierLayout(), Soldiers(src / "soldiers.txt"), db_EncodeSoldierType));
  put(kVehiclesFile, Pack(db_VehicleLayout(), Vehicles(src / "vehicles.txt"), db_EncodeVehicleType));
  // The order must match kTeamSidePrefix, because the same side number picks both the source and
  // the output name.
  const char* teamSources[2] = {"teams_allied.txt", "teams_axis.txt"};
  for (int side = 0; side < 2; ++side)
    put((std::string(kTeamSidePrefix[side]) + kTeamsFile).c_str(),
        Pack(db_TeamLayout(), Teams(src / teamSources[side]), db_EncodeTeamType));
}

// WriteUnits has internal linkage, so this object, constructed at start-up, is what hands it to
// the rest of the kit.
kit::Step step("units", 30, &WriteUnits);

}  // namespace
