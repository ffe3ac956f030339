/*
 * Turns soldiers, teams, vehicles and weapons into battle messages and back, driven by tables that
 * pair a wire offset with a getter and a setter. The server keeps a shadow of what the one client
 * was last told. Comparing a soldier or team with its shadow yields masks and a payload length,
 * the packers write the named fields, and the receiving side checks masks and length before it
 * applies them in the same table order. That comparison already overwrites the shadow, so its
 * result has to be sent. Since one table serves both directions, changing its order or widths
 * changes the wire format at both ends.
 */
#include "net/net_delta.h"

#include <cstring>
#include <type_traits>
#include <utility>
#include <vector>

#include "base/bytes.h"
#include "data/db.h"
#include "data/setup.h"
#include "net/net.h"
#include "net/net_link.h"
#include "shell/colour.h"
#include "sim/sim.h"

namespace {
// One carried field: its offset in the full image, its width (1, 2 or 4; a text field has its own
// width), the delta mask (1..3, 0 none) and bit that name it, and how it is read and written.
template <class T>
struct Field {
  // Counted from the start of the message, whose first four bytes are the id, so the first field
  // of a table sits at 4. Shadows of soldiers and teams use the same offsets; a delta payload does
  // not, as its fields are packed without gaps.
  uint16_t at;
  // Being a uint8_t it cannot exceed 255, which is what lets CompareFields use a fixed 256-byte
  // buffer.
  uint8_t width;
  // A field with mask 0 travels in full images alone: comparing, packing and applying a delta all
  // skip it.
  uint8_t mask;
  // Names the field within its mask but says nothing of its place in the payload, which follows
  // the table's order.
  uint8_t bit;
  // Both get and set are null for a text field, so PutField and TakeField test the text accessors
  // before they call these.
  int32_t (*get)(const T&);
  void (*set)(T&, int32_t);
  char* (*text)(T&);  // text fields: the instance's buffer
  const char* (*ctext)(const T&);
  uint8_t capacity;  // the instance buffer's size
  // Read by TakeField alone. The writing side sends the member's value as it stands, so the
  // server's instance has to hold the palette index.
  bool colour;       // a palette index on the wire, a 16-bit colour on the client
};

// An explicit cast, so that one setter macro can store an int32_t in narrower integers, in bools
// and in enum members, which take no implicit conversion from an integer.
template <class M>
constexpr M Narrow(int32_t v) {
  return static_cast<M>(v);
}

// EXPR is pasted behind "u.", so it may name a nested member or an array element. T is whatever
// the enclosing namespace declares, which is why each table lives in a namespace of its own. The
// lambdas capture nothing and so convert to the plain function pointers of Field.
#define NUM(AT, W, MASK, BIT, EXPR)                                                                                  \
  Field<T> {                                                                                                         \
    AT, W, MASK, BIT, [](const T& u) -> int32_t { return int32_t(u.EXPR); },                                         \
        [](T& u, int32_t v) { u.EXPR = Narrow<std::remove_reference_t<decltype(u.EXPR)>>(v); }, nullptr, nullptr, 0, \
        false                                                                                                        \
  }
// Differs from NUM in the fixed width of 2 and the colour flag. The setter stores what it is
// given; the palette lookup has already happened in TakeField.
#define COLOUR(AT, MASK, BIT, EXPR)                                                                                  \
  Field<T> {                                                                                                         \
    AT, 2, MASK, BIT, [](const T& u) -> int32_t { return int32_t(u.EXPR); },                                         \
        [](T& u, int32_t v) { u.EXPR = Narrow<std::remove_reference_t<decltype(u.EXPR)>>(v); }, nullptr, nullptr, 0, \
        true                                                                                                         \
  }
// EXPR must be a true char array, since sizeof on a pointer would give the pointer's size as the
// capacity. The capacity is kept in a uint8_t, so the buffer has to be smaller than 256 bytes.
#define TEXT(AT, W, MASK, BIT, EXPR)                                                                      \
  Field<T> {                                                                                              \
    AT, W, MASK, BIT, nullptr, nullptr, [](T& u) -> char* { return u.EXPR; },                             \
        [](const T& u) -> const char* { return u.EXPR; }, uint8_t(sizeof(std::declval<T&>().EXPR)), false \
  }

// The soldier image, in the delta payload's order (statusCode last); index and side lead.
namespace SoldierInstance_table {
using T = SoldierInstance;
// Row order is payload order: statusCode has bit 18 but stands last, so it is packed after the
// fields of mask 2. Index and side have no mask because the delta header carries them. Offset 80
// is absent here, as net_WriteSoldierImage fills it by hand, and bit 24 of mask 1 is kept for the
// changed action slot. Reading the weapon slot at 116 sets both fire.slot and syncWeaponSlot, so
// the two agree after a message.
const Field<T> kSoldierFields[] = {
    NUM(4, 2, 0, 0, index),
    NUM(6, 1, 0, 0, side),
    NUM(8, 4, 1, 0, state),
    NUM(12, 2, 1, 1, team),
    TEXT(14, 26, 1, 2, body.name),
    NUM(40, 1, 1, 3, body.rank),
    NUM(44, 4, 1, 4, value),
    NUM(48, 2, 1, 5, stock[0][kAmmoSM]),
    NUM(50, 2, 1, 6, stock[1][kAmmoSM]),
    NUM(52, 2, 1, 7, stock[2][kAmmoSM]),
    NUM(54, 2, 1, 8, stock[3][kAmmoSM]),
    NUM(56, 2, 1, 9, stock[4][kAmmoSM]),
    NUM(58, 2, 1, 10, weapons[0]),
    NUM(60, 2, 1, 11, weapons[1]),
    NUM(62, 2, 1, 12, weapons[2]),
    NUM(64, 2, 1, 13, weapons[3]),
    NUM(66, 2, 1, 14, weapons[4]),
    NUM(68, 4, 1, 15, health),
    NUM(72, 1, 1, 16, condition),
    NUM(73, 1, 1, 17, moraleState),
    NUM(74, 1, 1, 19, stance),
    NUM(76, 2, 1, 20, tile),
    NUM(78, 1, 1, 21, element),
    NUM(79, 1, 1, 22, facing),
    NUM(84, 4, 1, 25, slots[0].code),
    NUM(88, 4, 1, 26, slots[0].elapsed),
    NUM(92, 2, 1, 27, slots[0].targetTile),
    NUM(94, 1, 1, 28, slots[0].targetElement),
    NUM(96, 2, 1, 29, slots[0].steps),
    NUM(100, 4, 1, 30, slots[1].code),
    NUM(104, 4, 1, 31, slots[1].elapsed),
    NUM(108, 2, 2, 0, slots[1].targetTile),
    NUM(110, 1, 2, 1, slots[1].targetElement),
    NUM(112, 2, 2, 2, slots[1].steps),
    Field<T>{116, 1, 2, 3, [](const T& u) -> int32_t { return u.fire.slot; },
             [](T& u, int32_t v) { u.fire.slot = u.syncWeaponSlot = uint8_t(v); }, nullptr, nullptr, 0, false},
    NUM(117, 1, 2, 4, visibility),
    NUM(118, 1, 2, 5, scanMask),
    NUM(120, 2, 2, 6, syncWeaponValue),
    NUM(122, 2, 2, 7, statusIcon),
    NUM(124, 2, 2, 8, syncRounds),
    COLOUR(126, 2, 9, outlineColour),
    NUM(132, 2, 2, 10, waypoint),
    NUM(128, 4, 1, 18, statusCode),
};
}  // namespace SoldierInstance_table
using SoldierInstance_table::kSoldierFields;

// The team image, in payload order.
namespace TeamInstance_table {
using T = TeamInstance;
// Needs all three masks; the third holds just markerColour and fireKind8. Some bits of mask 1,
// such as 16, 18 and 23, name no field, and a delta that sets one of them is refused by
// MasksKnown.
const Field<T> kTeamFields[] = {
    NUM(4, 2, 0, 0, index),
    NUM(6, 1, 0, 0, side),
    TEXT(7, 25, 1, 0, body.name),
    NUM(32, 2, 1, 1, body.teamType),
    NUM(34, 2, 1, 2, body.members[0]),
    NUM(36, 2, 1, 3, body.members[1]),
    NUM(38, 2, 1, 4, body.members[2]),
    NUM(40, 2, 1, 5, body.members[3]),
    NUM(42, 2, 1, 6, body.members[4]),
    NUM(44, 2, 1, 7, body.members[5]),
    NUM(46, 2, 1, 8, body.members[6]),
    NUM(48, 2, 1, 9, body.members[7]),
    NUM(50, 2, 1, 10, body.members[8]),
    NUM(52, 2, 1, 11, body.members[9]),
    NUM(54, 1, 1, 12, body.vehicle),
    NUM(55, 1, 1, 13, body.keptOut),
    NUM(56, 4, 1, 14, teamClass),
    NUM(60, 4, 1, 15, status),
    NUM(64, 2, 1, 17, membersPresent),
    NUM(66, 1, 1, 19, commanderRank),
    NUM(68, 2, 1, 20, commandLevel),
    NUM(70, 2, 1, 21, roles[0]),
    NUM(72, 2, 1, 22, leadership),
    NUM(74, 1, 1, 24, facing),
    NUM(76, 2, 1, 25, tile),
    NUM(78, 1, 1, 26, element),
    NUM(80, 4, 1, 29, morale),
    NUM(84, 4, 1, 30, experience),
    NUM(88, 1, 2, 0, scanMask),
    NUM(92, 4, 2, 1, cohesion),
    NUM(96, 1, 2, 2, stressed),
    NUM(97, 1, 2, 3, visibility),
    NUM(98, 2, 2, 4, formerMembers[0]),
    NUM(100, 2, 2, 5, formerMembers[1]),
    NUM(102, 2, 2, 6, formerMembers[2]),
    NUM(104, 2, 2, 7, formerMembers[3]),
    NUM(106, 2, 2, 8, formerMembers[4]),
    NUM(108, 2, 2, 9, formerMembers[5]),
    NUM(110, 2, 2, 10, formerMembers[6]),
    NUM(112, 2, 2, 11, formerMembers[7]),
    NUM(114, 2, 2, 12, formerMembers[8]),
    NUM(116, 2, 2, 13, formerMembers[9]),
    NUM(118, 2, 2, 14, roles[1]),
    NUM(120, 2, 2, 15, roles[2]),
    NUM(122, 2, 2, 16, roles[3]),
    NUM(124, 2, 2, 17, roles[4]),
    NUM(126, 2, 2, 18, destTile),
    NUM(128, 2, 2, 19, mergePartner),
    NUM(130, 2, 2, 20, parentTeam),
    NUM(132, 2, 2, 21, servedTeam),
    NUM(134, 2, 2, 22, waypointCount),
    NUM(136, 2, 2, 23, waypointIndex),
    NUM(138, 2, 2, 24, arrivedCount),
    NUM(140, 2, 2, 25, boundingCount),
    NUM(144, 4, 2, 26, shownGoalType),
    NUM(148, 4, 2, 27, ordered),
    NUM(152, 4, 2, 28, speed),
    NUM(156, 2, 2, 29, netStatusIcon),
    NUM(158, 1, 2, 30, hasAmmunition),
    NUM(159, 1, 2, 31, mark),
    COLOUR(160, 3, 0, markerColour),
    NUM(162, 1, 3, 1, fireKind8),
};
}  // namespace TeamInstance_table
using TeamInstance_table::kTeamFields;

namespace VehicleInstance_table {
using T = VehicleInstance;
// Lays out one mount as 20 two-byte values: three weapons, fifteen stock counts and two
// directions. That makes 40 bytes, so mount 0 at 26 ends just before mount 1 at 66, and mount 1
// ends just before speed at 106.
#define MOUNT(BASE, M)                                                                                \
  NUM(BASE + 0, 2, 0, 0, mounts[M].weapons[0]), NUM(BASE + 2, 2, 0, 0, mounts[M].weapons[1]),         \
      NUM(BASE + 4, 2, 0, 0, mounts[M].weapons[2]), NUM(BASE + 6, 2, 0, 0, mounts[M].stock[0][0]),    \
      NUM(BASE + 8, 2, 0, 0, mounts[M].stock[0][1]), NUM(BASE + 10, 2, 0, 0, mounts[M].stock[0][2]),  \
      NUM(BASE + 12, 2, 0, 0, mounts[M].stock[0][3]), NUM(BASE + 14, 2, 0, 0, mounts[M].stock[0][4]), \
      NUM(BASE + 16, 2, 0, 0, mounts[M].stock[1][0]), NUM(BASE + 18, 2, 0, 0, mounts[M].stock[1][1]), \
      NUM(BASE + 20, 2, 0, 0, mounts[M].stock[1][2]), NUM(BASE + 22, 2, 0, 0, mounts[M].stock[1][3]), \
      NUM(BASE + 24, 2, 0, 0, mounts[M].stock[1][4]), NUM(BASE + 26, 2, 0, 0, mounts[M].stock[2][0]), \
      NUM(BASE + 28, 2, 0, 0, mounts[M].stock[2][1]), NUM(BASE + 30, 2, 0, 0, mounts[M].stock[2][2]), \
      NUM(BASE + 32, 2, 0, 0, mounts[M].stock[2][3]), NUM(BASE + 34, 2, 0, 0, mounts[M].stock[2][4]), \
      NUM(BASE + 36, 2, 0, 0, mounts[M].direction), NUM(BASE + 38, 2, 0, 0, mounts[M].wantedDirection)
// Nine single bytes, one for each ground level. At 128 they end at 136 in the 140-byte full image,
// at 44 they end at 52 in the 56-byte update, and the three bytes left over stay zero.
#define DIRECTIONS(BASE)                                                                \
  NUM(BASE + 0, 1, 0, 0, groundLevels[0]), NUM(BASE + 1, 1, 0, 0, groundLevels[1]),     \
      NUM(BASE + 2, 1, 0, 0, groundLevels[2]), NUM(BASE + 3, 1, 0, 0, groundLevels[3]), \
      NUM(BASE + 4, 1, 0, 0, groundLevels[4]), NUM(BASE + 5, 1, 0, 0, groundLevels[5]), \
      NUM(BASE + 6, 1, 0, 0, groundLevels[6]), NUM(BASE + 7, 1, 0, 0, groundLevels[7]), \
      NUM(BASE + 8, 1, 0, 0, groundLevels[8])
// All masks are 0 because vehicles have no delta message: they go out as this full image or as the
// shorter update below.
const Field<T> kVehicleFields[] = {
    NUM(4, 1, 0, 0, destElement),
    NUM(5, 1, 0, 0, index),
    NUM(6, 2, 0, 0, team),
    NUM(8, 1, 0, 0, side),
    NUM(9, 1, 0, 0, condition),
    NUM(10, 1, 0, 0, body.vehicleType),
    NUM(12, 2, 0, 0, crew[0]),
    NUM(14, 2, 0, 0, crew[1]),
    NUM(16, 2, 0, 0, crew[2]),
    NUM(18, 2, 0, 0, crew[3]),
    NUM(20, 2, 0, 0, crew[4]),
    NUM(22, 2, 0, 0, crew[5]),
    NUM(24, 2, 0, 0, crew[6]),
    MOUNT(26, 0),
    MOUNT(66, 1),
    NUM(106, 2, 0, 0, speed),
    NUM(108, 4, 0, 0, driveState),
    NUM(112, 1, 0, 0, element),
    NUM(114, 2, 0, 0, tile),
    NUM(116, 2, 0, 0, destTile),
    NUM(120, 4, 0, 0, stateValue),
    NUM(124, 1, 0, 0, sub[0]),
    NUM(125, 1, 0, 0, sub[1]),
    NUM(126, 1, 0, 0, turretSettled),
    NUM(127, 1, 0, 0, identified),
    DIRECTIONS(128),
};
// Matches the full image up to vehicleType, then leaves out crew, mount weapons and stock and
// moves the rest up. A change of crew or mount weapons is therefore not visible in an update;
// net_VehicleLayoutChanged is the test for those.
const Field<T> kVehicleUpdateFields[] = {
    NUM(4, 1, 0, 0, destElement),
    NUM(5, 1, 0, 0, index),
    NUM(6, 2, 0, 0, team),
    NUM(8, 1, 0, 0, side),
    NUM(9, 1, 0, 0, condition),
    NUM(10, 1, 0, 0, body.vehicleType),
    NUM(12, 2, 0, 0, mounts[0].direction),
    NUM(14, 2, 0, 0, mounts[1].direction),
    NUM(16, 2, 0, 0, mounts[0].wantedDirection),
    NUM(18, 2, 0, 0, mounts[1].wantedDirection),
    NUM(20, 2, 0, 0, speed),
    NUM(24, 4, 0, 0, driveState),
    NUM(28, 1, 0, 0, element),
    NUM(30, 2, 0, 0, tile),
    NUM(32, 2, 0, 0, destTile),
    NUM(36, 4, 0, 0, stateValue),
    NUM(40, 1, 0, 0, sub[0]),
    NUM(41, 1, 0, 0, sub[1]),
    NUM(42, 1, 0, 0, turretSettled),
    NUM(43, 1, 0, 0, identified),
    DIRECTIONS(44),
};
#undef MOUNT
#undef DIRECTIONS
}  // namespace VehicleInstance_table
using VehicleInstance_table::kVehicleFields;
using VehicleInstance_table::kVehicleUpdateFields;

namespace WeaponInstance_table {
using T = WeaponInstance;
// The field at 16 carries bits 1 to 3 of flags moved down to 0..7. With flags 0xB the getter gives
// (0xB >> 1) & 7 = 5, and the setter puts 5 << 1 = 0xA back while bit 0 and the bits above 3 keep
// their local values. Masking with 7 also drops the extra bit 0x8 that the image may carry there.
const Field<T> kWeaponFields[] = {
    NUM(4, 2, 0, 0, index),
    NUM(8, 4, 0, 0, weaponType),
    NUM(12, 1, 0, 0, vehicle),
    NUM(13, 1, 0, 0, mount),
    NUM(14, 1, 0, 0, gun),
    Field<T>{16, 4, 0, 0, [](const T& u) -> int32_t { return int32_t((u.flags >> 1) & 7u); },
             [](T& u, int32_t v) { u.flags = (u.flags & ~0xEu) | ((uint32_t(v) & 7u) << 1); }, nullptr, nullptr, 0,
             false},
    NUM(20, 1, 0, 0, ammoLoaded),
    NUM(22, 2, 0, 0, ammoInClip),
};
}  // namespace WeaponInstance_table
using WeaponInstance_table::kWeaponFields;
#undef NUM
#undef COLOUR
#undef TEXT

// One byte comes back unsigned and two bytes signed: 0xFF reads as 255, 0xFFFF as -1. The setter's
// cast then restores the member, so a signed one-byte member holding -1 goes out as 0xFF, is read
// as 255 and becomes -1 again.
int32_t ReadWidth(const uint8_t* p, int32_t width) {
  switch (width) {
    case 1:
      return p[0];
    case 2:
      return le::I16(p);
    default:
      return le::I32(p);
  }
}
// Keeps the low bytes without a range check: 300 in a one-byte field goes out as 44.
void PutWidth(uint8_t* p, int32_t width, int32_t v) {
  switch (width) {
    case 1:
      p[0] = uint8_t(v);
      break;
    case 2:
      le::PutI16(p, int16_t(v));
      break;
    default:
      le::PutI32(p, v);
      break;
  }
}

// A text goes out cut to the field's width and zero-padded (not terminated when it fills it).
template <class T>
void PutField(const Field<T>& f, const T& u, uint8_t* p) {
  // strnlen stops at the buffer's end even when no terminator is found. Filling with zeros first
  // keeps bytes behind the terminator off the wire, so two equal names compare equal in the shadow
  // whatever follows them in their buffers.
  if (f.ctext) {
    const char* s = f.ctext(u);
    const size_t n = strnlen(s, f.capacity);
    std::memset(p, 0, f.width);
    std::memcpy(p, s, n < f.width ? n : f.width);
  } else {
    PutWidth(p, f.width, f.get(u));
  }
}

// An index outside 0..255 gives colour 0 and never reaches the palette. A wire value of 0xFFFF
// arrives here as -1 after ReadWidth's sign extension and takes that path.
uint16_t ColourOf(int32_t index) { return index >= 0 && index < 256 ? qd_PaletteColor16(index) : 0; }

// A received text keeps at most capacity - 1 characters and is always terminated.
template <class T>
void TakeField(const Field<T>& f, T& u, const uint8_t* p) {
  // The loop tests the width before it reads p[n], so a name that fills its field without a
  // terminator does not run on into the next one.
  if (f.text) {
    char* s = f.text(u);
    size_t n = 0;
    while (n < f.width && n + 1 < f.capacity && p[n]) ++n;
    std::memcpy(s, p, n);
    s[n] = 0;
  } else if (f.colour) {
    f.set(u, ColourOf(ReadWidth(p, f.width)));
  } else {
    f.set(u, ReadWidth(p, f.width));
  }
}

// Touches just the bytes of the listed fields. The callers clear the image first, so gaps are zero
// and whole images can be compared with memcmp.
template <class T, size_t N>
void WriteImage(const Field<T> (&fields)[N], const T& u, uint8_t* image) {
  for (const Field<T>& f : fields) PutField(f, u, image + f.at);
}
// Checks no length: the image must hold the full size for its type before this is called.
template <class T, size_t N>
void ReadImage(const Field<T> (&fields)[N], const uint8_t* image, T& u) {
  for (const Field<T>& f : fields) TakeField(f, u, image + f.at);
}

// Per-client shadows.
struct Shadows {
  // Set as the last step of building the shadow buffers; until then Of answers null and callers
  // behave as if the client had no shadow.
  bool made = false;
  std::vector<uint8_t> soldiers[2];            // kSoldierImageBytes per entry
  std::vector<std::vector<uint8_t>> teams[2];  // an entry is empty until the team's first full image
  std::vector<int16_t> vehicles[2];            // kVehicleLayoutWords per entry
  std::vector<uint8_t> vehicleUpdates[2];      // kVehicleUpdateBytes per entry: the last update swept
  std::vector<uint8_t> weapons;                // kWeaponImageBytes per entry
  // For soldiers, teams and vehicles the larger of the two sides' pools, so one bound serves both
  // sides. An index may therefore have an entry here and yet lie outside its own side's pool.
  int32_t soldierCapacity = 0, teamCapacity = 0, vehicleCapacity = 0, weaponCapacity = 0;
  // The peer record points straight into this buffer, so it must not be resized while the record
  // is in use.
  std::vector<uint8_t> bundle;
};
Shadows g_shadows;
// Changed by net_SetUnitCountsSent alone; creating or freeing the shadows leaves it as it is.
bool g_unitCountsSent = false;

// The one gate to the shadows: a null result stands for both a wrong peer index and shadows not
// yet made.
Shadows* Of(int32_t peerIndex) { return peerIndex == 0 && g_shadows.made ? &g_shadows : nullptr; }

bool ServerOfNetworkGame() { return net_IsServer(); }

// The pointer stays good until the shadows are created anew or freed. Null means no entry, which
// the comparer turns into a request for a full image.
uint8_t* SoldierEntry(Shadows& s, uint8_t side, int32_t index) {
  if (side > 1 || index < 0 || index >= s.soldierCapacity) return nullptr;
  return s.soldiers[side].data() + size_t(index) * kSoldierImageBytes;
}
// A result that is not null may still be an empty vector, so the caller has to test both before it
// reads the bytes.
std::vector<uint8_t>* TeamEntry(Shadows& s, uint8_t side, int32_t index) {
  if (side > 1 || index < 0 || index >= s.teamCapacity) return nullptr;
  return &s.teams[side][size_t(index)];
}

// Formats each masked field as it would go on the wire and compares those bytes with the shadow,
// so a change that the width cuts off does not count. For a soldier whose state and weapon slot
// changed, the masks become {0x1, 0x8} and n is 4 + 1 = 5. The masks are only added to, so the
// caller clears them first.
template <class T, size_t N>
int32_t CompareFields(const Field<T> (&fields)[N], const T& u, uint8_t* entry, uint32_t* masks,
                      bool (*forced)(const Field<T>&, const uint8_t*)) {
  int32_t n = 0;
  uint8_t now[256];
  for (const Field<T>& f : fields) {
    if (f.mask == 0) continue;
    PutField(f, u, now);
    uint8_t* old = entry + f.at;
    const bool differs = std::memcmp(now, old, f.width) != 0 || (forced && forced(f, now));
    if (!differs) continue;
    masks[f.mask - 1] |= 1u << f.bit;
    n += f.width;
    // Taking the value now means the next comparison no longer reports it; if the delta is not
    // sent, the client keeps the old value until the field changes again or a full image goes out.
    std::memcpy(old, now, f.width);
  }
  return n;
}

// A driving or rotating soldier's action code goes out on every comparison.
bool ForcedActionCode(const Field<SoldierInstance>& f, const uint8_t* now) {
  // Bits 25 and 30 of mask 1 are the codes of the two action slots, both four bytes wide, so
  // reading an I32 from the buffer is valid here.
  if (f.mask != 1 || (f.bit != 25 && f.bit != 30)) return false;
  const int32_t code = le::I32(now);
  return code == 17 || code == 18;
}

// Copies the fields named by the masks one behind the other. A non-null slotByteAt asks for the
// slot byte as well and is set to 1 once that is written.
template <class T, size_t N>
void PackPayload(const Field<T> (&fields)[N], const T& u, uint32_t const* masks, uint8_t* out, int32_t* used,
                 int32_t slotBefore, uint8_t slot, uint8_t* slotByteAt) {
  int32_t at = 0;
  for (const Field<T>& f : fields) {
    if (f.mask == 0) continue;
    // Tested before the mask check below, so the slot byte is written even when the code of action
    // slot 0 has not changed itself. Clearing the pointer afterwards keeps it to one byte.
    if (slotByteAt && f.mask == 1 && f.bit == slotBefore) {
      // The changed action slot rides between bit 22 and bit 25, in the slack, outside n.
      *slotByteAt = 1;
      out[at] = slot;
      slotByteAt = nullptr;
      ++at;
    }
    if (!(masks[f.mask - 1] & (1u << f.bit))) continue;
    PutField(f, u, out + at);
    at += f.width;
  }
  *used = at;
}

// Walks the payload; false (nothing written) when a field would lie beyond the n bytes given.
template <class T, size_t N>
bool ApplyPayload(const Field<T> (&fields)[N], T& u, uint32_t const* masks, const uint8_t* payload, int32_t n,
                  bool withSlot, int32_t slotBefore, uint8_t* slot, int32_t room) {
  int32_t at = 0, counted = 0;
  // The first pass checks every bound and the total, the second walks the same path and writes.
  // Without the split, a message that fails halfway would leave the instance partly updated.
  for (int pass = 0; pass < 2; ++pass) {
    at = 0;
    counted = 0;
    bool slotTaken = false;
    for (const Field<T>& f : fields) {
      if (f.mask == 0) continue;
      // Mirrors PackPayload: the slot byte has the same place in the walk, moves the read position
      // and is left out of counted, so n stays the sum of the field widths.
      if (withSlot && !slotTaken && f.mask == 1 && f.bit == slotBefore) {
        slotTaken = true;
        if (at + 1 > room) return false;
        if (pass == 1) *slot = payload[at];
        ++at;
      }
      if (!(masks[f.mask - 1] & (1u << f.bit))) continue;
      // Two limits apply: n bounds the fields alone, room bounds the fields and the slot byte
      // together. A negative n fails here, or at the total below when no field is named.
      if (counted + f.width > n || at + f.width > room) return false;
      if (pass == 1) TakeField(f, u, payload + at);
      at += f.width;
      counted += f.width;
    }
    if (counted != n) return false;
  }
  return true;
}

// Mask bits that name no field may not be set.
template <class T, size_t N>
bool MasksKnown(const Field<T> (&fields)[N], uint32_t const* masks, int32_t count, uint32_t extra1) {
  // The extra bits belong to mask 1 and stand for something other than a table field, such as bit
  // 24 for the soldier's slot byte. Other unnamed bits have no width, so ApplyPayload would pass
  // over them without noticing.
  uint32_t known[3] = {extra1, 0, 0};
  for (const Field<T>& f : fields)
    if (f.mask) known[f.mask - 1] |= 1u << f.bit;
  for (int i = 0; i < count; ++i)
    if (masks[i] & ~known[i]) return false;
  return true;
}
}  // namespace

void net_WriteSoldierImage(const SoldierInstance& soldier, uint8_t changedSlot, uint8_t* image) {
  std::memset(image, 0, kSoldierImageBytes);
  le::PutU32(image, SM_SOLDIER_FULL);
  WriteImage(kSoldierFields, soldier, image);
  // Written after the table's fields and not read back by net_ReadSoldierImage; a receiver that
  // wants the slot takes it from the image itself.
  image[80] = changedSlot;
}
void net_ReadSoldierImage(const uint8_t* image, SoldierInstance& soldier) { ReadImage(kSoldierFields, image, soldier); }
void net_WriteTeamImage(const TeamInstance& team, uint8_t* image) {
  std::memset(image, 0, kTeamImageBytes);
  le::PutU32(image, SM_TEAM_FULL);
  WriteImage(kTeamFields, team, image);
}
void net_ReadTeamImage(const uint8_t* image, TeamInstance& team) { ReadImage(kTeamFields, image, team); }
void net_WriteVehicleImage(const VehicleInstance& vehicle, uint8_t* image) {
  std::memset(image, 0, kVehicleImageBytes);
  le::PutU32(image, SM_VEHICLE_FULL);
  WriteImage(kVehicleFields, vehicle, image);
}
void net_ReadVehicleImage(const uint8_t* image, VehicleInstance& vehicle) { ReadImage(kVehicleFields, image, vehicle); }
void net_WriteVehicleUpdate(const VehicleInstance& vehicle, uint8_t* image) {
  std::memset(image, 0, kVehicleUpdateBytes);
  le::PutU32(image, SM_VEHICLE_UPDATE);
  WriteImage(kVehicleUpdateFields, vehicle, image);
}
void net_ReadVehicleUpdate(const uint8_t* image, VehicleInstance& vehicle) {
  ReadImage(kVehicleUpdateFields, image, vehicle);
}
namespace {
// The state field fills the values 0..7 there, so this is the first free bit: state 5 with a
// cleared index goes out as 0xD.
constexpr uint8_t kIndexClearedBit = 0x8;  // in the state bits at +16
}  // namespace
// Goes by address, so a copy of a pool weapon is not found and falls back to its own index field,
// which may be -1.
int32_t net_WeaponSlot(const WeaponInstance& weapon) {
  const std::vector<WeaponInstance>& pool = g_units.weapons;
  if (!pool.empty() && &weapon >= pool.data() && &weapon < pool.data() + pool.size())
    return int32_t(&weapon - pool.data());
  return weapon.index;
}
void net_WriteWeaponImage(const WeaponInstance& weapon, uint8_t* image) {
  std::memset(image, 0, kWeaponImageBytes);
  le::PutU32(image, SM_WEAPON);
  WriteImage(kWeaponFields, weapon, image);
  // Has to follow WriteImage, which has just put the weapon's own index at this place.
  le::PutI16(image + 4, int16_t(net_WeaponSlot(weapon)));
  if (weapon.index < 0) image[16] |= kIndexClearedBit;
}
void net_ReadWeaponImage(const uint8_t* image, WeaponInstance& weapon) {
  ReadImage(kWeaponFields, image, weapon);
  // Comes after ReadImage because that has stored the pool place in index. The caller needs that
  // place to find the weapon, so it should take it from the image and not from the weapon
  // afterwards.
  if (image[16] & kIndexClearedBit) weapon.index = -1;
}

// Takes its sizes from g_units, so the unit pools must be filled beforehand. A unit that later
// lies beyond these capacities has no entry: the comparers then report it as needing to be sent in
// full each time.
void net_CreateShadows(int32_t peerIndex) {
  net_FreeShadows(peerIndex);
  if (peerIndex != 0) return;
  Shadows& s = g_shadows;
  auto larger = [](size_t a, size_t b) { return int32_t(a > b ? a : b); };
  s.soldierCapacity = larger(g_units.soldiers[0].size(), g_units.soldiers[1].size());
  s.teamCapacity = larger(g_units.teams[0].size(), g_units.teams[1].size());
  s.vehicleCapacity = larger(g_units.vehicles[0].size(), g_units.vehicles[1].size());
  s.weaponCapacity = int32_t(g_units.weapons.size());
  // Zeroed entries: a unit whose full image was never sent compares as changed in every field.
  for (int side = 0; side < 2; ++side) {
    s.soldiers[side].assign(size_t(s.soldierCapacity) * kSoldierImageBytes, 0);
    s.teams[side].assign(size_t(s.teamCapacity), {});
    s.vehicles[side].assign(size_t(s.vehicleCapacity) * kVehicleLayoutWords, 0);
    s.vehicleUpdates[side].assign(size_t(s.vehicleCapacity) * kVehicleUpdateBytes, 0);
  }
  s.weapons.assign(size_t(s.weaponCapacity) * kWeaponImageBytes, 0);
  s.bundle.assign(kBundleCapacity, 0);
  s.made = true;
  // The record gets a pointer into the bundle buffer, hence after the assign above. Length 0 and
  // the write position at the start belong together; net_QueueOrSend moves both by the same
  // amount.
  PeerRecord* peer = net_Peer();
  peer->teamShadowCapacity = int16_t(s.teamCapacity);
  peer->bundle = reinterpret_cast<MessageBundle*>(s.bundle.data());
  peer->bundleLength = 0;
  peer->bundleWrite = s.bundle.data();
}

void net_FreeShadows(int32_t peerIndex) {
  if (peerIndex != 0) return;
  // Releases the bundle buffer along with the shadows, so the record's pointers are cleared below.
  // Messages still queued are dropped, not sent.
  g_shadows = Shadows{};
  PeerRecord* peer = net_Peer();
  peer->vehicleShadow = peer->teamShadow = peer->soldierShadow = peer->weaponShadow = nullptr;
  peer->teamShadowCapacity = 0;
  peer->bundle = nullptr;
  peer->bundleLength = 0;
  peer->bundleWrite = nullptr;
}

bool net_HasShadows(int32_t peerIndex) { return Of(peerIndex) != nullptr; }

// Compares whole images, gaps included, which works because net_WriteVehicleUpdate clears them. A
// true answer stores the new image at once, so asking twice without sending loses the change.
bool net_VehicleUpdateChanged(const VehicleInstance& vehicle, int32_t peerIndex) {
  Shadows* s = Of(peerIndex);
  const int32_t index = vehicle.index;
  if (!s || vehicle.side > 1 || index >= s->vehicleCapacity) return true;
  uint8_t now[kVehicleUpdateBytes];
  net_WriteVehicleUpdate(vehicle, now);
  uint8_t* entry = s->vehicleUpdates[vehicle.side].data() + size_t(index) * kVehicleUpdateBytes;
  if (std::memcmp(entry, now, kVehicleUpdateBytes) == 0) return false;
  std::memcpy(entry, now, kVehicleUpdateBytes);
  return true;
}

// Finds the entry from the side at +6 and the index at +4 of the image itself. Meant for the bytes
// of a full image that goes out, so that later deltas start from what the client has. An image
// without an entry is ignored.
void net_StoreSoldierShadow(const uint8_t* image, int32_t peerIndex) {
  Shadows* s = Of(peerIndex);
  if (!s) return;
  if (uint8_t* e = SoldierEntry(*s, image[6], le::I16(image + 4))) std::memcpy(e, image, kSoldierImageBytes);
}
void net_StoreTeamShadow(const uint8_t* image, int32_t peerIndex) {
  Shadows* s = Of(peerIndex);
  if (!s) return;
  // The first store gives the entry its size, and from then on net_CompareTeam can answer with a
  // delta instead of -1.
  if (std::vector<uint8_t>* e = TeamEntry(*s, image[6], le::I16(image + 4))) e->assign(image, image + kTeamImageBytes);
}
void net_StoreWeaponShadow(const uint8_t* image, int32_t peerIndex) {
  Shadows* s = Of(peerIndex);
  const int32_t index = le::I16(image + 4);
  if (!s || index < 0 || index >= s->weaponCapacity) return;
  std::memcpy(s->weapons.data() + size_t(index) * kWeaponImageBytes, image, kWeaponImageBytes);
}

int32_t net_CompareSoldier(const SoldierInstance& soldier, int32_t peerIndex, uint32_t masks[2]) {
  masks[0] = masks[1] = 0;
  Shadows* s = Of(peerIndex);
  if (!ServerOfNetworkGame() || !s) return -1;
  uint8_t* entry = SoldierEntry(*s, soldier.side, soldier.index);
  if (!entry) return -1;
  // Three words although soldiers use two, since CompareFields picks the word by the field's mask
  // number; the third stays 0.
  uint32_t all[3] = {0, 0, 0};
  const int32_t n = CompareFields(kSoldierFields, soldier, entry, all, &ForcedActionCode);
  masks[0] = all[0];
  masks[1] = all[1];
  return n;
}

int32_t net_CompareTeam(const TeamInstance& team, int32_t peerIndex, uint32_t masks[3]) {
  masks[0] = masks[1] = masks[2] = 0;
  Shadows* s = Of(peerIndex);
  if (!ServerOfNetworkGame() || !s) return -1;
  std::vector<uint8_t>* entry = TeamEntry(*s, team.side, team.index);
  // An empty entry means no full image of this team has been stored, so there is nothing a delta
  // could build on.
  if (!entry || entry->empty()) return -1;
  return CompareFields<TeamInstance>(kTeamFields, team, entry->data(), masks, nullptr);
}

int32_t net_CompareWeapon(const WeaponInstance& weapon, int32_t peerIndex) {
  Shadows* s = Of(peerIndex);
  const int32_t slot = net_WeaponSlot(weapon);
  if (!net_IsServer() || !s || slot < 0 || slot >= s->weaponCapacity) return 2;
  uint8_t now[kWeaponImageBytes];
  net_WriteWeaponImage(weapon, now);
  const uint8_t* old = s->weapons.data() + size_t(slot) * kWeaponImageBytes;
  // Skips the id and the index, as the entry was already chosen by slot. The cleared-index bit at
  // +16 lies in the compared part, so losing the index counts as a change. The shadow is left
  // alone here; net_StoreWeaponShadow updates it.
  return std::memcmp(now + 8, old + 8, kWeaponImageBytes - 8) != 0 ? 2 : 0;
}

namespace {
// Seven crew entries, then three weapons for each of two mounts: weapon 2 of mount 1 lands at 7 +
// 3 + 2 = 12, the last of the 13 words.
void LayoutOf(const VehicleInstance& v, int16_t out[kVehicleLayoutWords]) {
  for (int i = 0; i < 7; ++i) out[i] = v.crew[i];
  for (int m = 0; m < 2; ++m)
    for (int w = 0; w < 3; ++w) out[7 + 3 * m + w] = v.mounts[m].weapons[w];
}
int16_t* VehicleEntry(int32_t peerIndex, uint8_t side, int32_t index) {
  Shadows* s = Of(peerIndex);
  if (!s || side > 1 || index < 0 || index >= s->vehicleCapacity) return nullptr;
  return s->vehicles[side].data() + size_t(index) * kVehicleLayoutWords;
}
// Needs its own bound beside VehicleEntry's, because the shadow capacity follows the larger side
// and can exceed this side's pool.
const VehicleInstance* VehicleAt(uint8_t side, int32_t index) {
  if (side > 1 || index < 0 || size_t(index) >= g_units.vehicles[side].size()) return nullptr;
  return &g_units.vehicles[side][size_t(index)];
}
}  // namespace

// Only asks; the shadow changes through net_CopyVehicleLayout, to be called once the client has
// been sent the layout. A missing entry or vehicle counts as changed.
int32_t net_VehicleLayoutChanged(int32_t peerIndex, uint8_t side, int32_t index) {
  const int16_t* entry = VehicleEntry(peerIndex, side, index);
  const VehicleInstance* v = VehicleAt(side, index);
  if (!entry || !v) return 1;
  int16_t now[kVehicleLayoutWords];
  LayoutOf(*v, now);
  return std::memcmp(now, entry, sizeof now) != 0 ? 1 : 0;
}

void net_CopyVehicleLayout(int32_t peerIndex, uint8_t side, int32_t index) {
  int16_t* entry = VehicleEntry(peerIndex, side, index);
  const VehicleInstance* v = VehicleAt(side, index);
  if (entry && v) LayoutOf(*v, entry);
}

// Expects n and the masks just as net_CompareSoldier returned them, since the receiver rejects a
// message whose named widths do not add up to n. Values are read from the soldier again here, not
// from the shadow. A changedSlot of 255 means none.
NetPacket net_PackSoldierDelta(const SoldierInstance& soldier, uint8_t changedSlot, int32_t n, uint32_t mask1,
                               uint32_t mask2) {
  if (n <= 0) return NetPacket{};
  NetPacket p = net_Packet(SM_SOLDIER_DELTA, 0);
  le::PutI16(p.data + 4, soldier.index);
  p.data[6] = soldier.side;
  // Bit 24 is dropped from the caller's mask and set again below only if the slot byte was really
  // written, so bit and byte cannot disagree.
  uint32_t masks[2] = {mask1 & ~(1u << 24), mask2};
  uint8_t slotPresent = 0;
  int32_t used = 0;
  PackPayload(kSoldierFields, soldier, masks, p.data + 20, &used, 25, changedSlot,
              changedSlot != 255 ? &slotPresent : nullptr);
  if (slotPresent) masks[0] |= 1u << 24;
  le::PutU32(p.data + 8, masks[0]);
  le::PutU32(p.data + 12, masks[1]);
  le::PutI32(p.data + 16, n);
  // 20 bytes of header, n of fields and 4 of slack, from which the slot byte takes one. With state
  // and tile changed, n is 4 + 2 = 6 and the length 30; a slot byte makes the used payload 7 bytes
  // of the 10 there.
  p.length = 24 + n;
  return p;
}

NetPacket net_PackTeamDelta(const TeamInstance& team, int32_t n, uint32_t mask1, uint32_t mask2, uint32_t mask3) {
  if (n <= 0) return NetPacket{};
  NetPacket p = net_Packet(SM_TEAM_DELTA, 0);
  le::PutI16(p.data + 4, team.index);
  p.data[6] = team.side;
  const uint32_t masks[3] = {mask1, mask2, mask3};
  le::PutU32(p.data + 8, mask1);
  le::PutU32(p.data + 12, mask2);
  le::PutU32(p.data + 16, mask3);
  le::PutI32(p.data + 20, n);
  int32_t used = 0;
  PackPayload(kTeamFields, team, masks, p.data + 24, &used, -1, 255, nullptr);
  // The third mask makes the header 24 bytes; the 4 bytes of slack are kept although a team has no
  // slot byte.
  p.length = 28 + n;
  return p;
}

// Does not look at the index and side in the header, so the caller must have picked the matching
// soldier. The length has to cover the 20 header bytes, which are read before any check. On
// failure slot stays 255.
bool net_ApplySoldierDelta(const uint8_t* msg, int32_t length, SoldierInstance& soldier, uint8_t* slot) {
  *slot = 255;
  const uint32_t masks[2] = {le::U32(msg + 8), le::U32(msg + 12)};
  const int32_t n = le::I32(msg + 16);
  if (!MasksKnown(kSoldierFields, masks, 2, 1u << 24)) return false;
  const bool withSlot = (masks[0] >> 24) & 1;
  // The slot byte lies in the slack: the room is the message's whole length from +20.
  return ApplyPayload(kSoldierFields, soldier, masks, msg + 20, n, withSlot, 25, slot, length - 20);
}

// Follows the soldier version with a 24-byte header and no slot byte, so the extra mask bits are 0
// and a set bit 24 is read as the team's facing.
bool net_ApplyTeamDelta(const uint8_t* msg, int32_t length, TeamInstance& team) {
  const uint32_t masks[3] = {le::U32(msg + 8), le::U32(msg + 12), le::U32(msg + 16)};
  const int32_t n = le::I32(msg + 20);
  if (!MasksKnown(kTeamFields, masks, 3, 0)) return false;
  uint8_t unused = 255;
  return ApplyPayload(kTeamFields, team, masks, msg + 24, n, false, -1, &unused, length - 24);
}

// Answers false when there is no setup. net_QueueOrSend does not ask this itself.
bool net_BundlingApplies() {
  const GameSetup* s = game_Setup();
  return s && s->battleStarted && net_State()->otherSideBegan && !sim_LeaveBattleRequested();
}

int32_t net_BundleLength() { return net_Peer()->bundle ? net_Peer()->bundleLength : 0; }

bool net_QueueOrSend(int32_t peerIndex, const uint8_t* msg, int32_t length) {
  if (!net_IsServer() || peerIndex != 0) return false;
  PeerRecord* peer = net_Peer();
  // A negative length asks for the size to be worked out from the message.
  if (length < 0) length = net_ServerMessageSize(msg);
  // With 10,000 bytes queued, a message of 239 still fits, while one of 240 would reach the
  // capacity and goes out directly; what is queued stays in the bundle.
  if (peer->bundle && peer->bundleWrite && peer->bundleLength + length < kBundleCapacity) {
    std::memcpy(peer->bundleWrite, msg, size_t(length));
    peer->bundleWrite += length;
    peer->bundleLength += length;
    return true;
  }
  return net_ServerSend(peer, msg, length, true);
}

bool net_GetUnitCountsSent() { return g_unitCountsSent; }
void net_SetUnitCountsSent(bool sent) { g_unitCountsSent = sent; }
