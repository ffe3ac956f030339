// The exposure table. Every rise and fall passes through the blend, so each term is damped by
// how close the value already is to the end it moves toward.
#include "sim/sol_exposure.h"

#include "data/db.h"
#include "map/map.h"
#include "base/com.h"
#include "sim/team_state.h"
#include "sim/veh.h"

namespace {

// Works out how well a soldier is protected toward each direction and keeps the result in his
// record for other code to read. sol_UpdateExposure fills the table from the vehicle for crews and
// from the ground element for everyone else, then smooths the eight facings. sol_ArcProtection
// condenses the finished table into one number. The table is a snapshot: it must be rebuilt when
// the position, stance, condition or another input changes.
const TeamInstance* TeamOf(const SoldierInstance& s) {
  if (s.side > 1 || s.team < 0 || size_t(s.team) >= g_units.teams[s.side].size()) return nullptr;
  return &g_units.teams[s.side][size_t(s.team)];
}

bool NearFacing(int d, int facing) {
  // The facing wraps at 8, so facing 0 matches 7, 0 and 1. Directions 8 and 9 match no facing.
  facing &= 7;
  return d == facing || d == ((facing + 1) & 7) || d == ((facing + 7) & 7);
}

// A diagonal entry is at least four fifths of each of its neighbours.
void Smooth(int32_t* row) {
  // Odd facings are the diagonals, and facing 7 wraps to 0 for its right neighbour. An entry of
  // 100 between 500 and 200 rises to 400. Entries 8 and 9 stay as they are.
  for (int f = 1; f < 8; f += 2) {
    const int32_t left = row[f - 1] * 4 / 5, right = row[(f + 1) & 7] * 4 / 5;
    if (left > row[f]) row[f] = left;
    if (right > row[f]) row[f] = right;
  }
}

}  // namespace

void sol_ElementProtection(const SoldierInstance& soldier, int16_t tile, uint8_t element, uint8_t stance,
                           uint8_t direction, int32_t kind, int32_t& protection, int32_t& cover) {
  // Both results are zeroed first, so an unknown element, or one that does not admit the stance,
  // counts as no protection at all.
  protection = cover = 0;
  const ElementType* type = map_ElementTypeOf(map_ElementTypeAt(tile, element));
  if (!type || stance > 2 || type->stance_move[stance] == 0) return;
  const int32_t g = map_ElementCover(tile, int8_t(element), int8_t(stance), int8_t(direction), int8_t(soldier.side),
                                     kind, protection, cover);
  if (type->flags2 & kElem2Concealing) {
    // The team types carry no terrain bonus, so concealing ground always costs the fixed amount.
    protection = COM_BlendValue(protection, -50);
  }
  // From above and without direction, only the ground counts; the soldier's own terms below apply
  // to the eight facings.
  if (direction >= 8) return;
  protection = COM_BlendValue(protection, 30 * soldier.condition);
  if (soldier.fireStatus == 15) protection = COM_BlendValue(protection, 150);
  if (stance == 0 && soldier.slots[0].code == 1 && NearFacing(direction, soldier.facing))
    protection = COM_BlendValue(protection, 100);
  // Experience 256 is neutral: 400 adds 72 and 100 takes off 78.
  protection = COM_BlendValue(protection, soldier.body.experience / 2 - 128);
  if (soldier.moraleState > kMoraleNormal) protection = COM_BlendValue(protection, 102 * (soldier.moraleState - 4));
  // Lower stances gain more from g: with g at 1, the term is 600 prone, 400 crouched and 200
  // standing.
  protection = COM_BlendValue(protection, 200 * (3 - stance) * g);
  cover += 50 * g;
}

void sol_CrewProtection(const SoldierInstance& soldier, uint8_t direction, int32_t& protection, int32_t& cover) {
  protection = cover = 0;
  const TeamInstance* team = TeamOf(soldier);
  const VehicleInstance* vehicle = team ? team_VehicleOf(*team) : nullptr;
  const VehicleType* type = vehicle ? veh_TypeOf(*vehicle) : nullptr;
  // The direction also indexes the vehicle's own tables below, so it must stay under ten. A crew
  // without a known vehicle type keeps zeros.
  if (!type || direction >= kExposureDirections) return;
  const uint8_t station = veh_CrewStation(soldier, *vehicle);
  // The commander's, gunner's and loader's stations sit in the turret when there is one.
  const bool turret = (station == 0 || station == 2 || station == 3) && type->mounts > 1;
  const int mount = turret ? 1 : 0;
  const int aspect = veh_FacingClass(*vehicle, mount, direction);
  if (aspect < 0 || aspect > 6) return;
  constexpr int kCrewArmourColumn = 1;
  cover = type->mount[mount].armour[aspect][kCrewArmourColumn];
  protection = station < kCrewStations && vehicle->crewExposed[station] ? type->mount[mount].exposure[aspect] : 511;
  cover = COM_BlendValue(cover, vehicle->extraProtection[direction]);
  protection = COM_BlendValue(protection, vehicle->cover[direction]);
}

void sol_UpdateExposure(SoldierInstance& soldier) {
  const TeamInstance* team = TeamOf(soldier);
  const bool crew = team && team_IsVehicleOrGunTeam(*team);
  for (uint8_t d = 0; d < kExposureDirections; ++d) {
    if (crew)
      sol_CrewProtection(soldier, d, soldier.cover[d], soldier.protection[d]);
    else
      sol_ElementProtection(soldier, soldier.tile, soldier.element, soldier.stance, d, 0, soldier.cover[d],
                            soldier.protection[d]);
  }
  // Smoothing has to wait until the loop is done, because a diagonal reads both of its neighbours.
  Smooth(soldier.cover);
  Smooth(soldier.protection);
}

int32_t sol_ArcProtection(const SoldierInstance& soldier) {
  const TeamInstance* team = TeamOf(soldier);
  if (!team) return 0;
  int32_t sum = 0, count = 0;
  for (int f = 0; f < 8; ++f) {
    // With an empty watch mask and the team facing 0, facings 7, 0 and 1 are counted.
    if (!((team->scanMask >> f) & 1) && !NearFacing(f, team->facing)) continue;
    sum += map_ScaleByCurve(soldier.protection[f], soldier.cover[f]);
    ++count;
  }
  return count < 2 ? sum : sum / count;
}
