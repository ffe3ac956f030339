// Codecs of the unit type records and the container layouts of the four unit databases.
#include <cstring>
#include <iterator>

#include "data/db.h"

namespace {
// Turns the raw bytes of the unit databases into record tables and single records into bytes and
// back. A table decoder walks the container in steps of the fixed record size and calls the record
// decoder for each step, replacing whatever the output held. Decoding and encoding of a record
// kind run the same field list from db_types.h, once with a reader and once with a writer, so the
// two directions cannot drift apart in their offsets.
template <class T, class Decode>
void DecodeTable(const KdbFile& f, size_t size, std::vector<T>& out, Decode decode) {
  out.clear();
  out.reserve(size_t(f.count));
  for (int32_t i = 0; i < f.count; ++i) out.push_back(decode(f.records.data() + size_t(i) * size));
}
}  // namespace

KdbLayout db_SoldierLayout() { return {KdbCount::U8, kSoldierTypeSize, 0, kMaxSoldierTypes}; }
// Team types alone have a second record of kTeamTypeExtraSize bytes each; the other three layouts
// give 0 there.
KdbLayout db_TeamLayout() { return {KdbCount::I16, kTeamTypeSize, kTeamTypeExtraSize, kMaxTeamTypes}; }
KdbLayout db_VehicleLayout() { return {KdbCount::U8, kVehicleTypeSize, 0, kMaxVehicleTypes}; }
// The count field is four bytes wide here, yet the limit is still 32767.
KdbLayout db_WeaponLayout() { return {KdbCount::I32, kWeaponTypeSize, 0, kMaxWeaponTypes}; }

void db_DecodeSoldierTable(const KdbFile& f, std::vector<SoldierType>& out) {
  DecodeTable(f, kSoldierTypeSize, out, db_DecodeSoldierType);
}
void db_DecodeVehicleTable(const KdbFile& f, std::vector<VehicleType>& out) {
  DecodeTable(f, kVehicleTypeSize, out, db_DecodeVehicleType);
}
void db_DecodeWeaponTable(const KdbFile& f, std::vector<WeaponType>& out) {
  DecodeTable(f, kWeaponTypeSize, out, db_DecodeWeaponType);
}
void db_DecodeTeamTable(const KdbFile& f, std::vector<TeamType>& out, std::vector<TeamTypeExtra>& extra) {
  DecodeTable(f, kTeamTypeSize, out, db_DecodeTeamType);
  // The number of extra records comes from the byte length, not from f.count: 510 bytes give 2
  // records, and a remainder shorter than 255 bytes is dropped.
  extra.assign(f.extra.size() / kTeamTypeExtraSize, TeamTypeExtra{});
  for (size_t i = 0; i < extra.size(); ++i)
    std::memcpy(extra[i].bytes, f.extra.data() + i * kTeamTypeExtraSize, kTeamTypeExtraSize);
}

int32_t db_WeaponClassFromKeyword(const char* word) {
  // A word's position is its WeaponClass value, so the order must not change. The null entry holds
  // place 12, which has no keyword, and keeps WEAP_TYPE_LT_MG at 13, kWeapLightMg.
  static const char* const words[] = {"WEAP_TYPE_QV",
                                      "WEAP_TYPE_RIFLE",
                                      "WEAP_TYPE_SEMIAUTO",
                                      "WEAP_TYPE_SUBMG",
                                      "WEAP_TYPE_ANTI_TANK",
                                      "WEAP_TYPE_FLAME_THROWER",
                                      "WEAP_TYPE_DEMO_CHARGE",
                                      "WEAP_TYPE_MG",
                                      "WEAP_TYPE_MORTAR",
                                      "WEAP_TYPE_GUN",
                                      "WEAP_TYPE_GRENADE",
                                      "WEAP_TYPE_PISTOL",
                                      nullptr,
                                      "WEAP_TYPE_LT_MG"};
  if (!word) return -1;
  // The null entry must be skipped before strcmp; the comparison is exact, including case.
  for (int i = 0; i < int(std::size(words)); ++i)
    if (words[i] && std::strcmp(words[i], word) == 0) return i;
  return -1;
}

const char* db_AmmoKindWord(int kind) {
  static const char* const words[kAmmoKinds] = {"AP", "HE", "HT", "SM", "SP"};
  // A kind outside 0..4, such as kAmmoNone (255), gives an empty string rather than null, so the
  // result can be printed directly.
  return kind >= 0 && kind < kAmmoKinds ? words[kind] : "";
}

SoldierType db_DecodeSoldierType(const uint8_t* p) {
  SoldierType t;
  // Bytes that the field list does not name are lost here, so decoding a record and encoding it
  // again need not reproduce the file's bytes.
  db_SoldierTypeFields(le::FieldIn{p, kSoldierTypeSize}, t);
  return t;
}
void db_EncodeSoldierType(const SoldierType& t, uint8_t* p) {
  // The field list leaves gaps, for instance bytes 0..27 of a soldier record, so the buffer is
  // cleared first; otherwise the gaps would keep whatever the caller's memory held. The caller
  // must provide the full record size.
  std::memset(p, 0, kSoldierTypeSize);
  db_SoldierTypeFields(le::FieldOut{p, kSoldierTypeSize}, t);
}
TeamType db_DecodeTeamType(const uint8_t* p) {
  TeamType t;
  db_TeamTypeFields(le::FieldIn{p, kTeamTypeSize}, t);
  return t;
}
void db_EncodeTeamType(const TeamType& t, uint8_t* p) {
  std::memset(p, 0, kTeamTypeSize);
  db_TeamTypeFields(le::FieldOut{p, kTeamTypeSize}, t);
}
VehicleType db_DecodeVehicleType(const uint8_t* p) {
  VehicleType t;
  db_VehicleTypeFields(le::FieldIn{p, kVehicleTypeSize}, t);
  return t;
}
void db_EncodeVehicleType(const VehicleType& t, uint8_t* p) {
  std::memset(p, 0, kVehicleTypeSize);
  db_VehicleTypeFields(le::FieldOut{p, kVehicleTypeSize}, t);
}
WeaponType db_DecodeWeaponType(const uint8_t* p) {
  WeaponType t;
  db_WeaponTypeFields(le::FieldIn{p, kWeaponTypeSize}, t);
  return t;
}
void db_EncodeWeaponType(const WeaponType& t, uint8_t* p) {
  std::memset(p, 0, kWeaponTypeSize);
  db_WeaponTypeFields(le::FieldOut{p, kWeaponTypeSize}, t);
}
