// A battle group's roster: soldier, vehicle and team rows with their bodies, and its byte codec.
#pragma once
#include <cstddef>
#include <cstdint>

#include "base/bytes.h"

inline constexpr int kRosterSoldiers = 150;
inline constexpr int kRosterVehicles = 15;
inline constexpr int kRosterTeams = 15;
inline constexpr int kTeamMemberSlots = 10;

inline constexpr size_t kSoldierBodySize = 144;
inline constexpr size_t kVehicleBodySize = 80;
inline constexpr size_t kTeamBodySize = 80;
inline constexpr size_t kRosterSoldierSize = 148;
inline constexpr size_t kRosterVehicleSize = 84;
inline constexpr size_t kRosterTeamSize = 88;
inline constexpr size_t kRosterSize = 24792;

// The soldier body: the same bytes in a roster row, a soldier instance and the soldier record table.
struct SoldierBody {
  char name[27] = {};            // +0 up to 25 characters and a zero; "Unknown" when cleared
  uint8_t soldierType = 255;     // +26 255 = none
  uint8_t memberSlot = 255;      // +27 slot in its team
  uint8_t rank = 255;            // +28 0..9
  int32_t leadership = 0;        // +32 0..511
  int32_t physical = 0;          // +36 0..511
  int32_t initiative = 0;        // +40 0..511
  int32_t experience = 0;        // +44 0..511
  int32_t baseMorale = 0;        // +48 0..511
  int32_t crewRole = 0;          // +52 the member kind of its team slot
  int16_t resultPoints = 0;      // +56
  int32_t awards[5] = {};        // +60 highest first
  int32_t wounds = 0;            // +80
  int32_t health = 0;            // +84 HealthState kept between battles
  int16_t career[7] = {};        // +88 career counters (the fifth is the kill tally)
  int16_t battlesSinceRest = 0;  // +102
  int32_t crewPosition = 0;      // +108
  uint8_t rest[32] = {};         // +112 cleared with the body
};

template <class IO, class T>
void roster_SoldierBodyFields(const IO& io, T& b) {
  static_assert(112 + 32 == kSoldierBodySize);
  io.Text(0, b.name);
  io.U8(26, b.soldierType);
  io.U8(27, b.memberSlot);
  io.U8(28, b.rank);
  io.I32(32, b.leadership);
  io.I32(36, b.physical);
  io.I32(40, b.initiative);
  io.I32(44, b.experience);
  io.I32(48, b.baseMorale);
  io.I32(52, b.crewRole);
  io.I16(56, b.resultPoints);
  for (int i = 0; i < 5; ++i) io.I32(60 + 4 * i, b.awards[i]);
  io.I32(80, b.wounds);
  io.I32(84, b.health);
  for (int i = 0; i < 7; ++i) io.I16(88 + 2 * i, b.career[i]);
  io.I16(102, b.battlesSinceRest);
  io.I32(108, b.crewPosition);
  io.Raw(112, b.rest, sizeof b.rest);
}

// The vehicle body: the same bytes in a roster row and a vehicle instance.
struct VehicleBody {
  char name[31] = {};             // +0 29 characters and a zero
  uint8_t vehicleType = 255;      // +30 255 = none
  uint8_t gunDamaged[2][3] = {};  // +31 by mount and gun, 1 = out of action
  uint8_t immobilised = 0;        // +37 immobilised by damage in the last battle
  uint8_t bogged = 0;             // +38 immobilised by terrain in the last battle
  uint8_t rest[41] = {};          // +39 set by the vehicle slot reset
};

template <class IO, class T>
void roster_VehicleBodyFields(const IO& io, T& b) {
  static_assert(39 + 41 == kVehicleBodySize);
  io.Text(0, b.name);
  io.U8(30, b.vehicleType);
  for (int m = 0; m < 2; ++m)
    for (int g = 0; g < 3; ++g) io.U8(31 + 3 * m + g, b.gunDamaged[m][g]);
  io.U8(37, b.immobilised);
  io.U8(38, b.bogged);
  io.Raw(39, b.rest, sizeof b.rest);
}

// The team body: the same bytes in a roster row and a team instance.
struct TeamBody {
  char name[26] = {};                                                            // +0 up to 24 characters and a zero
  int16_t teamType = -1;                                                         // +26 -1 = empty row
  int16_t members[kTeamMemberSlots] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1};  // +28 soldier row per slot
  uint8_t vehicle = 255;                                                         // +48 vehicle row, 255 none
  int32_t avgEffectiveMorale = 0;                                                // +52
  int32_t avgExperience = 0;                                                     // +56
  int16_t value = 0;                                                             // +60
  int32_t avgBaseMorale = 0;                                                     // +64
  uint8_t keptOut = 0;    // +68 1 while the team is kept out of the battle
  uint8_t small[7] = {};  // +69 further small fields, cleared with the body
  int32_t groupSlot = 0;  // +76 battle-group type slot it was requisitioned for
};

template <class IO, class T>
void roster_TeamBodyFields(const IO& io, T& b) {
  static_assert(76 + 4 == kTeamBodySize);
  io.Text(0, b.name);
  io.I16(26, b.teamType);
  for (int i = 0; i < kTeamMemberSlots; ++i) io.I16(28 + 2 * i, b.members[i]);
  io.U8(48, b.vehicle);
  io.I32(52, b.avgEffectiveMorale);
  io.I32(56, b.avgExperience);
  io.I16(60, b.value);
  io.I32(64, b.avgBaseMorale);
  io.U8(68, b.keptOut);
  io.Raw(69, b.small, sizeof b.small);
  io.I32(76, b.groupSlot);
}

struct RosterSoldier {
  int16_t index = 0;
  uint8_t side = 0;
  SoldierBody body;  // empty when body.soldierType is 255
};

struct RosterVehicle {
  uint8_t index = 0;
  uint8_t side = 0;
  VehicleBody body;
};

struct RosterTeam {
  int16_t index = 0;
  uint8_t side = 0;
  TeamBody body;
  uint8_t newlyRequisitioned = 0;  // 1 when added, 0 after the battle group is created
};

struct Roster {
  RosterSoldier soldiers[kRosterSoldiers];
  int16_t soldierCount = 0;  // last used row + 1
  RosterVehicle vehicles[kRosterVehicles];
  uint8_t vehicleCount = 0;
  RosterTeam teams[kRosterTeams];
  int16_t teamCount = 0;
};

// The stored form (saved games and network messages): exactly kRosterSize bytes, little-endian.
void roster_Encode(const Roster& r, uint8_t* out);
void roster_Decode(const uint8_t* in, Roster& r);
void roster_EncodeSoldierBody(const SoldierBody& b, uint8_t* out);
void roster_DecodeSoldierBody(const uint8_t* in, SoldierBody& b);
void roster_EncodeTeamBody(const TeamBody& b, uint8_t* out);
void roster_DecodeTeamBody(const uint8_t* in, TeamBody& b);
void roster_EncodeVehicleBody(const VehicleBody& b, uint8_t* out);
void roster_DecodeVehicleBody(const uint8_t* in, VehicleBody& b);

bool operator==(const SoldierBody& a, const SoldierBody& b);
bool operator==(const VehicleBody& a, const VehicleBody& b);
bool operator==(const TeamBody& a, const TeamBody& b);
bool operator==(const Roster& a, const Roster& b);

// True when the roster's counts and the indexes its rows hold fit its tables (a roster that came from a
// file or a peer is checked before use).
bool roster_IsConsistent(const Roster& r);
