// Byte codec of rosters and of the soldier, vehicle and team bodies.
#include "data/roster_types.h"

#include <cstring>
#include <vector>

// Turns rosters and their soldier, vehicle and team bodies into a fixed byte layout and back, and
// builds comparison on the same code. The header's field walkers hold each body's offsets once and
// run with a writer to encode and a reader to decode, so both directions share one layout. The
// roster functions add row headers and counts around the bodies. Equality encodes both operands
// and compares the bytes. Decoding accepts values as they come; roster_IsConsistent is the
// separate range check.
void roster_EncodeSoldierBody(const SoldierBody& b, uint8_t* out) {
  // Bytes between fields, such as 29..31 after rank, are written by no field. Without the fill
  // they would hold leftovers, and equal bodies could compare as different.
  std::memset(out, 0, kSoldierBodySize);
  roster_SoldierBodyFields(le::FieldOut{out, kSoldierBodySize}, b);
}
void roster_DecodeSoldierBody(const uint8_t* in, SoldierBody& b) {
  // Back to the defaults first, so a reused body keeps nothing of its earlier contents.
  b = SoldierBody{};
  roster_SoldierBodyFields(le::FieldIn{in, kSoldierBodySize}, b);
}
void roster_EncodeVehicleBody(const VehicleBody& b, uint8_t* out) {
  std::memset(out, 0, kVehicleBodySize);
  roster_VehicleBodyFields(le::FieldOut{out, kVehicleBodySize}, b);
}
void roster_DecodeVehicleBody(const uint8_t* in, VehicleBody& b) {
  b = VehicleBody{};
  roster_VehicleBodyFields(le::FieldIn{in, kVehicleBodySize}, b);
}
void roster_EncodeTeamBody(const TeamBody& b, uint8_t* out) {
  std::memset(out, 0, kTeamBodySize);
  roster_TeamBodyFields(le::FieldOut{out, kTeamBodySize}, b);
}
void roster_DecodeTeamBody(const uint8_t* in, TeamBody& b) {
  b = TeamBody{};
  roster_TeamBodyFields(le::FieldIn{in, kTeamBodySize}, b);
}

namespace {
constexpr size_t kSoldierCountAt = 22200;
constexpr size_t kVehiclesAt = 22204;
constexpr size_t kVehicleCountAt = 23464;
constexpr size_t kTeamsAt = 23468;
constexpr size_t kTeamCountAt = 24788;
// 150 rows of 148 bytes end at 22200, exactly where the count starts. Each count takes 4 bytes of
// the layout, so the vehicles start at 22204.
static_assert(kRosterSoldiers * kRosterSoldierSize == kSoldierCountAt);
static_assert(kVehiclesAt + kRosterVehicles * kRosterVehicleSize == kVehicleCountAt);
static_assert(kTeamsAt + kRosterTeams * kRosterTeamSize == kTeamCountAt);
static_assert(kTeamCountAt + 4 == kRosterSize);
// A row is a 4-byte header and its body; a team row has 4 more bytes behind the body for
// newlyRequisitioned: 4 + 80 + 4 = 88.
static_assert(4 + kSoldierBodySize == kRosterSoldierSize && 4 + kVehicleBodySize == kRosterVehicleSize &&
              4 + kTeamBodySize + 4 == kRosterTeamSize);
}  // namespace

void roster_Encode(const Roster& r, uint8_t* out) {
  // Covers the header and count bytes that are not written below, such as byte 3 of a soldier row.
  std::memset(out, 0, kRosterSize);
  for (int i = 0; i < kRosterSoldiers; ++i) {
    uint8_t* p = out + i * kRosterSoldierSize;
    le::PutI16(p, r.soldiers[i].index);
    p[2] = r.soldiers[i].side;
    roster_EncodeSoldierBody(r.soldiers[i].body, p + 4);
  }
  le::PutI16(out + kSoldierCountAt, r.soldierCount);
  for (int i = 0; i < kRosterVehicles; ++i) {
    uint8_t* p = out + kVehiclesAt + i * kRosterVehicleSize;
    p[0] = r.vehicles[i].index;
    // The vehicle index is a single byte, so the side sits at 1 here, but at 2 in soldier and team
    // rows.
    p[1] = r.vehicles[i].side;
    roster_EncodeVehicleBody(r.vehicles[i].body, p + 4);
  }
  out[kVehicleCountAt] = r.vehicleCount;
  for (int i = 0; i < kRosterTeams; ++i) {
    uint8_t* p = out + kTeamsAt + i * kRosterTeamSize;
    le::PutI16(p, r.teams[i].index);
    p[2] = r.teams[i].side;
    roster_EncodeTeamBody(r.teams[i].body, p + 4);
    p[4 + kTeamBodySize] = r.teams[i].newlyRequisitioned;
  }
  le::PutI16(out + kTeamCountAt, r.teamCount);
}

// Reads kRosterSize bytes from in and overwrites every row and count of r, used or not.
void roster_Decode(const uint8_t* in, Roster& r) {
  for (int i = 0; i < kRosterSoldiers; ++i) {
    const uint8_t* p = in + i * kRosterSoldierSize;
    r.soldiers[i].index = le::I16(p);
    r.soldiers[i].side = p[2];
    roster_DecodeSoldierBody(p + 4, r.soldiers[i].body);
  }
  r.soldierCount = le::I16(in + kSoldierCountAt);
  for (int i = 0; i < kRosterVehicles; ++i) {
    const uint8_t* p = in + kVehiclesAt + i * kRosterVehicleSize;
    r.vehicles[i].index = p[0];
    r.vehicles[i].side = p[1];
    roster_DecodeVehicleBody(p + 4, r.vehicles[i].body);
  }
  r.vehicleCount = in[kVehicleCountAt];
  for (int i = 0; i < kRosterTeams; ++i) {
    const uint8_t* p = in + kTeamsAt + i * kRosterTeamSize;
    r.teams[i].index = le::I16(p);
    r.teams[i].side = p[2];
    roster_DecodeTeamBody(p + 4, r.teams[i].body);
    r.teams[i].newlyRequisitioned = p[4 + kTeamBodySize];
  }
  r.teamCount = le::I16(in + kTeamCountAt);
}

namespace {
// N must be the exact size Enc writes, since it sizes both stack buffers. Enc must also set every
// byte, padding included, or the comparison would read uninitialised memory.
template <size_t N, class T, void (*Enc)(const T&, uint8_t*)>
bool SameBytes(const T& a, const T& b) {
  uint8_t x[N], y[N];
  Enc(a, x);
  Enc(b, y);
  return std::memcmp(x, y, N) == 0;
}
}  // namespace

bool operator==(const SoldierBody& a, const SoldierBody& b) {
  return SameBytes<kSoldierBodySize, SoldierBody, roster_EncodeSoldierBody>(a, b);
}
bool operator==(const VehicleBody& a, const VehicleBody& b) {
  return SameBytes<kVehicleBodySize, VehicleBody, roster_EncodeVehicleBody>(a, b);
}
bool operator==(const TeamBody& a, const TeamBody& b) {
  return SameBytes<kTeamBodySize, TeamBody, roster_EncodeTeamBody>(a, b);
}
bool operator==(const Roster& a, const Roster& b) {
  // Two images of 24792 bytes each, held on the heap instead of the stack.
  std::vector<uint8_t> x(kRosterSize), y(kRosterSize);
  roster_Encode(a, x.data());
  roster_Encode(b, y.data());
  return x == y;
}

bool roster_IsConsistent(const Roster& r) {
  // vehicleCount is unsigned, so it needs only the upper limit.
  if (r.soldierCount < 0 || r.soldierCount > kRosterSoldiers || r.vehicleCount > kRosterVehicles || r.teamCount < 0 ||
      r.teamCount > kRosterTeams)
    return false;
  // Rows with soldierType 255 are empty and their slot is ignored; in used rows the slot must be
  // 0..9, or 255.
  for (const RosterSoldier& s : r.soldiers)
    if (s.body.soldierType != 255 && s.body.memberSlot != 255 && s.body.memberSlot >= kTeamMemberSlots) return false;
  for (const RosterTeam& t : r.teams) {
    // -1 marks a free slot; otherwise the value must be a soldier row, 0..149. Empty team rows are
    // checked too.
    for (int16_t m : t.body.members)
      if (m < -1 || m >= kRosterSoldiers) return false;
    if (t.body.vehicle != 255 && t.body.vehicle >= kRosterVehicles) return false;
  }
  return true;
}
