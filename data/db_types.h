// Unit type records of the packed databases (soldier, team, vehicle and weapon types) and their codecs.
#pragma once
#include <cstddef>
#include <cstdint>

#include "base/bytes.h"

// Weapon classes as stored in WeaponType (i32).
enum WeaponClass : int32_t {
  kWeapHandToHand = 0,
  kWeapRifle = 1,
  kWeapSemiAuto = 2,
  kWeapSubMg = 3,
  kWeapAntiTank = 4,
  kWeapFlameThrower = 5,
  kWeapDemoCharge = 6,
  kWeapMg = 7,
  kWeapMortar = 8,
  kWeapGun = 9,
  kWeapGrenade = 10,
  kWeapPistol = 11,
  kWeapClass12 = 12,
  kWeapLightMg = 13,
};
// The keyword by which the sprite action file names a weapon class; -1 for a word not in the list.
int32_t db_WeaponClassFromKeyword(const char* word);

// Ammunition kinds: index 0..4 of every per-kind array; 255 = none where stored alone.
enum AmmoKind : uint8_t { kAmmoAP = 0, kAmmoHE = 1, kAmmoHT = 2, kAmmoSM = 3, kAmmoSP = 4, kAmmoNone = 255 };
inline constexpr int kAmmoKinds = 5;
// "AP", "HE", "HT", "SM", "SP".
const char* db_AmmoKindWord(int kind);

inline constexpr size_t kSoldierTypeSize = 124;
inline constexpr size_t kTeamTypeSize = 260;
inline constexpr size_t kTeamTypeExtraSize = 255;
inline constexpr size_t kVehicleTypeSize = 468;
inline constexpr size_t kWeaponTypeSize = 384;

// The soldier database record (fields the program reads; the rest of the 124 bytes is not kept).
struct SoldierType {
  int32_t protection[2] = {};          // +28 personal protection amounts
  int32_t protectionWeight[2] = {};    // +36 their weights out of 128
  int16_t baseLoad = 0;                // +44 encumbrance before weapons and stock
  int32_t weapon[3] = {-1, -1, -1};    // +48 weapon types of slots 0..2 (-1 none); slot 0 is the main weapon
  int16_t rounds[4][kAmmoKinds] = {};  // +68 stock per weapon slot 0..3 and AmmoKind; slot 3 loose items
  int16_t baseValue = 0;               // +118 base value (team value)
};

template <class IO, class T>
void db_SoldierTypeFields(const IO& io, T& t) {
  static_assert(68 + 4 * kAmmoKinds * 2 <= 118 && 118 + 2 <= kSoldierTypeSize);
  for (int i = 0; i < 2; ++i) io.I32(28 + 4 * i, t.protection[i]);
  for (int i = 0; i < 2; ++i) io.I32(36 + 4 * i, t.protectionWeight[i]);
  io.I16(44, t.baseLoad);
  for (int i = 0; i < 3; ++i) io.I32(48 + 4 * i, t.weapon[i]);
  for (int s = 0; s < 4; ++s)
    for (int k = 0; k < kAmmoKinds; ++k) io.I16(68 + 10 * s + 2 * k, t.rounds[s][k]);
  io.I16(118, t.baseValue);
}

// The record of a kind of team, one table per side.
struct TeamType {
  char name[25] = {};           // +0 24 characters
  uint8_t nation = 0;           // +102 Nation of its soldiers
  int32_t teamClass = 0;        // +104 TeamClass
  int16_t value = 0;            // +108 requisition rating
  uint8_t moraleLevel = 0;      // +110 0..5, other values random
  uint8_t experienceLevel = 0;  // +111 0..5, other values random; also the concealment value in battle
  int32_t quality = 0;          // +112 1 raises the team value by a tenth; the surrender tendency in battle
  uint8_t concealment = 0;      // +120 0 lowers the team value to 85 %
  int32_t precedence = 0;       // +124 smaller sorts first in a roster
  uint8_t aiKind = 0;           // +128 AI team kind
  uint8_t slotType[10] = {255, 255, 255, 255, 255, 255, 255, 255, 255, 255};  // +129 soldier type per slot
  int32_t slotKind[10] = {};   // +140 crew role per member slot (1..5 crewed)
  int16_t fullStrength = 0;    // +180 member slots that may be filled
  uint8_t vehicleType = 255;   // +182 255 none
  uint8_t hazardClearing = 0;  // +254
};

template <class IO, class T>
void db_TeamTypeFields(const IO& io, T& t) {
  static_assert(254 < kTeamTypeSize);
  io.Text(0, t.name);
  io.U8(102, t.nation);
  io.I32(104, t.teamClass);
  io.I16(108, t.value);
  io.U8(110, t.moraleLevel);
  io.U8(111, t.experienceLevel);
  io.I32(112, t.quality);
  io.U8(120, t.concealment);
  io.I32(124, t.precedence);
  io.U8(128, t.aiKind);
  for (int i = 0; i < 10; ++i) io.U8(129 + i, t.slotType[i]);
  for (int i = 0; i < 10; ++i) io.I32(140 + 4 * i, t.slotKind[i]);
  io.I16(180, t.fullStrength);
  io.U8(182, t.vehicleType);
  io.U8(254, t.hazardClearing);
}

// The second record of a team type: opaque, kept and sent to the other machine of a network game.
struct TeamTypeExtra {
  uint8_t bytes[kTeamTypeExtraSize] = {};
};

// One weapon mount of a vehicle (0 hull, 1 turret).
struct VehicleMount {
  int32_t weapon[3] = {-1, -1, -1};    // +80 weapon type of gun 0..2 (-1 none)
  int16_t rounds[3][kAmmoKinds] = {};  // +92 rounds per gun and AmmoKind
  uint8_t secondary[3] = {};           // +122 1 = a secondary gun
  int32_t armour[7][3] = {};           // +128 armour of this hit location by aspect 0..6 and level 0..2
  int32_t exposure[7] = {};            // +212 crew exposure chance by aspect
};
inline constexpr size_t kVehicleMountStride = 168;

// Vehicle kinds the program tests by number.
inline constexpr int32_t kVehicleKindAircraft = 6;

struct VehicleType {
  char name[30] = {};           // +0 29 characters
  int32_t kind = 0;             // +32 vehicle kind (6 = support aircraft)
  int32_t nation = 0;           // +36 Nation, stored as i16 (0..3 side 0, others side 1)
  char hullPicture[15] = {};    // +38 14 bytes
  char turretPicture[29] = {};  // +52 28 bytes
  VehicleMount mount[2];        // +80 + 168 m
  int32_t hitWeight[2] = {};    // +416 hit-location weights out of 128
  uint8_t mounts = 0;           // +424 mounts in use 0..2
  int16_t mobility = 0;         // +426 0 = cannot move
  int16_t topSpeed = 0;         // +428
  uint8_t movementClass = 0;    // +430 0..4
  int16_t size = 0;             // +432
  int32_t footprint = 0;        // +436 above 1: a wreck covers three elements across
  int32_t toughness = 0;        // +440
  int32_t explosionWeapon = 0;  // +448
  uint8_t mainMount = 0;        // +452
  uint8_t mainGun = 0;          // +453
  uint8_t htShield = 0;         // +455
  int32_t bogResistance = 0;    // +460
  int16_t baseValue = 0;        // +464
};

template <class IO, class T>
void db_VehicleTypeFields(const IO& io, T& t) {
  static_assert(212 + 7 * 4 <= 80 + kVehicleMountStride && 212 + kVehicleMountStride + 28 <= 416);
  static_assert(464 + 2 <= kVehicleTypeSize);
  io.Text(0, t.name);
  io.I32(32, t.kind);
  io.I16as32(36, t.nation);
  io.Text(38, t.hullPicture);
  io.Text(52, t.turretPicture);
  for (int m = 0; m < 2; ++m) {
    auto& mt = t.mount[m];
    const size_t b = kVehicleMountStride * m;
    for (int g = 0; g < 3; ++g) io.I32(b + 80 + 4 * g, mt.weapon[g]);
    for (int g = 0; g < 3; ++g)
      for (int k = 0; k < kAmmoKinds; ++k) io.I16(b + 92 + 10 * g + 2 * k, mt.rounds[g][k]);
    for (int g = 0; g < 3; ++g) io.U8(b + 122 + g, mt.secondary[g]);
    for (int a = 0; a < 7; ++a)
      for (int l = 0; l < 3; ++l) io.I32(b + 128 + 12 * a + 4 * l, mt.armour[a][l]);
    for (int a = 0; a < 7; ++a) io.I32(b + 212 + 4 * a, mt.exposure[a]);
  }
  for (int i = 0; i < 2; ++i) io.I32(416 + 4 * i, t.hitWeight[i]);
  io.U8(424, t.mounts);
  io.I16(426, t.mobility);
  io.I16(428, t.topSpeed);
  io.U8(430, t.movementClass);
  io.I16(432, t.size);
  io.I32(436, t.footprint);
  io.I32(440, t.toughness);
  io.I32(448, t.explosionWeapon);
  io.U8(452, t.mainMount);
  io.U8(453, t.mainGun);
  io.U8(455, t.htShield);
  io.I32(460, t.bogResistance);
  io.I16(464, t.baseValue);
}

// Weapon flag bits (WeaponType +80).
enum : uint8_t {
  kWeapFlagHitChance = 0x01,
  kWeapFlagHandToHand = 0x02,
  kWeapFlagFireFirst = 0x04,
  kWeapFlagSmokeBurst = 0x08,
  kWeapFlagLoadSingly = 0x10,
  kWeapFlagAntiTankMsg = 0x20,
  kWeapFlagSpSpread = 0x40,
};

inline constexpr int kRangeBands = 4;

struct WeaponType {
  int32_t rangeTable = 0;                           // +20 range table index
  int32_t effectClass = -1;                         // +24 which firing flash and tracer a shot shows (0..3)
  int32_t fireSound = -1;                           // +28 the sound of one shot (-1 none)
  int32_t weaponClass = 0;                          // +32 WeaponClass
  int32_t antiVehicle = 0;                          // +36
  int32_t time[3] = {};                             // +44 first, second and third time values (fire rate)
  int32_t needsSetup = 0;                           // +56
  int16_t clipSize = 0;                             // +60
  int16_t roundsPerBurst = 0;                       // +62
  int16_t weight = 0;                               // +64 the weapon itself
  int16_t unitWeight = 0;                           // +66 one unit (clip) of carried stock
  int32_t coolDown = 0;                             // +68 per evaluation
  int32_t heatPerBurst = 0;                         // +72
  int32_t reliability = 0;                          // +76
  uint8_t flags = 0;                                // +80 kWeapFlag*
  int32_t tileEffect[kAmmoKinds] = {};              // +84 -1 = no blast
  int16_t blastRadius[kAmmoKinds] = {};             // +104 half-elements
  int16_t blastRange[kAmmoKinds] = {};              // +114
  int32_t blastClass[kAmmoKinds] = {};              // +124
  int16_t bandLimit[kRangeBands][kAmmoKinds] = {};  // +164 upper range limit of bands 0..3 (half-elements)
  int32_t bandValue[kRangeBands][kAmmoKinds] = {};  // +204 value of the ammunition in bands 0..3
  int32_t suppression[kAmmoKinds] = {};             // +284
  int16_t firepower[kAmmoKinds] = {};               // +372 firepower rating
};

template <class IO, class T>
void db_WeaponTypeFields(const IO& io, T& t) {
  static_assert(164 + 2 * kRangeBands * kAmmoKinds == 204 && 204 + 4 * kRangeBands * kAmmoKinds == 284);
  static_assert(372 + 10 <= kWeaponTypeSize);
  io.I32(20, t.rangeTable);
  io.I32(24, t.effectClass);
  io.I32(28, t.fireSound);
  io.I32(32, t.weaponClass);
  io.I32(36, t.antiVehicle);
  for (int i = 0; i < 3; ++i) io.I32(44 + 4 * i, t.time[i]);
  io.I32(56, t.needsSetup);
  io.I16(60, t.clipSize);
  io.I16(62, t.roundsPerBurst);
  io.I16(64, t.weight);
  io.I16(66, t.unitWeight);
  io.I32(68, t.coolDown);
  io.I32(72, t.heatPerBurst);
  io.I32(76, t.reliability);
  io.U8(80, t.flags);
  for (int k = 0; k < kAmmoKinds; ++k) io.I32(84 + 4 * k, t.tileEffect[k]);
  for (int k = 0; k < kAmmoKinds; ++k) io.I16(104 + 2 * k, t.blastRadius[k]);
  for (int k = 0; k < kAmmoKinds; ++k) io.I16(114 + 2 * k, t.blastRange[k]);
  for (int k = 0; k < kAmmoKinds; ++k) io.I32(124 + 4 * k, t.blastClass[k]);
  for (int b = 0; b < kRangeBands; ++b)
    for (int k = 0; k < kAmmoKinds; ++k) {
      io.I16(164 + 10 * b + 2 * k, t.bandLimit[b][k]);
      io.I32(204 + 20 * b + 4 * k, t.bandValue[b][k]);
    }
  for (int k = 0; k < kAmmoKinds; ++k) io.I32(284 + 4 * k, t.suppression[k]);
  for (int k = 0; k < kAmmoKinds; ++k) io.I16(372 + 2 * k, t.firepower[k]);
}

// Decoding and encoding of one record from / into its file bytes (exactly the record's size).
SoldierType db_DecodeSoldierType(const uint8_t* p);
void db_EncodeSoldierType(const SoldierType& t, uint8_t* p);
TeamType db_DecodeTeamType(const uint8_t* p);
void db_EncodeTeamType(const TeamType& t, uint8_t* p);
VehicleType db_DecodeVehicleType(const uint8_t* p);
void db_EncodeVehicleType(const VehicleType& t, uint8_t* p);
WeaponType db_DecodeWeaponType(const uint8_t* p);
void db_EncodeWeaponType(const WeaponType& t, uint8_t* p);
