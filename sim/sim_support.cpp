// Off-map support requests, the air strike's run and its hits, and the status icons.
#include "gen/ids.h"
#include "sim/sim_support.h"

#include <algorithm>
#include <cmath>

#include "base/net_role.h"
#include "data/db.h"
#include "data/game.h"
#include "data/game_types.h"
#include "data/instance_types.h"
#include "data/setup.h"
#include "map/map.h"
#include "shell/rnd.h"
#include "shell/snd.h"
#include "base/com.h"
#include "sim/com_contest.h"
#include "sim/fire.h"
#include "sim/sim_hook.h"
#include "sim/sim_queue.h"
#include "sim/readout.h"
#include "sim/sim_tick.h"
#include "sim/sol.h"
#include "sim/sol_think.h"
#include "sim/sol_weapon.h"
#include "sim/team_order.h"
#include "sim/team_status.h"
#include "sim/sol_eval.h"
#include "sim/team_state.h"
#include "sim/veh.h"
#include "sim/wpn.h"

namespace {

// Map pixels along one side of a tile, which holds 4 by 4 elements of 10 pixels each; the literal
// 10 and 4 in the conversions below depend on this value.
constexpr int32_t kTilePixels = 40;
constexpr int32_t kAmmoAp = 0;
constexpr int32_t kAmmoHeatKind = 4;
constexpr int32_t kWeaponClassGun = 9;
// Steps 0..20 come due two per tick, so the last one falls 10 ticks after the run starts.
constexpr int32_t kStrafeSteps = 21;
// The middle strafing step: the gun lines start 5 steps out, so step 10 is level with the bombs'
// start at 15 steps.
constexpr int32_t kBombStep = 10;

// Without a game setup the local side counts as 0.
uint8_t LocalSide() {
  const GameSetup* setup = game_Setup();
  return setup ? setup->localSide : 0;
}

bool IsTutorial() {
  const GameSetup* setup = game_Setup();
  return setup && setup->gameKind == kGameTutorial;
}

bool OnMap(int32_t x, int32_t y) {
  return x >= 0 && y >= 0 && x < g_mapHeader.columns * kTilePixels && y < g_mapHeader.rows * kTilePixels;
}

// The tile under map pixel (x, y); -1 off the map.
int16_t TileAt(int32_t x, int32_t y) {
  // The test has to come before the division: integer division truncates toward zero, so x = -5
  // would otherwise land in column 0.
  if (!OnMap(x, y)) return -1;
  // Tiles are numbered row by row. On a map 30 columns wide, pixel (85, 130) is column 2, row 3,
  // so tile 92.
  return int16_t((y / kTilePixels) * g_mapHeader.columns + x / kTilePixels);
}

// The element 0..15 under the pixel: four rows of four 10-pixel squares.
uint8_t ElementAt(int32_t x, int32_t y) { return uint8_t(4 * ((y % kTilePixels) / 10) + (x % kTilePixels) / 10); }

// The map pixel of an element's centre.
void PixelOf(int16_t tile, uint8_t element, int32_t& x, int32_t& y) {
  // A map header without columns would otherwise divide by zero here.
  const int32_t columns = g_mapHeader.columns > 0 ? g_mapHeader.columns : 1;
  // The 5 moves from the element's corner to its centre. Element 6 is column 2, row 1 of its tile,
  // so it adds 25 to x and 15 to y.
  x = (tile % columns) * kTilePixels + (element % 4) * 10 + 5;
  y = (tile / columns) * kTilePixels + (element / 4) * 10 + 5;
}

// Rounds toward zero, so offsets in opposite directions are shortened alike.
int32_t Trunc(float v) { return int32_t(v); }

// The x part of an offset in map pixels; SinAt gives the y part. Callers add fixed amounts to the
// heading without wrapping it, as the cosine repeats by itself.
int32_t CosAt(int32_t heading, int32_t distance) {
  return Trunc(std::cos(float(heading) * kAirHeadingStep) * float(distance));
}
int32_t SinAt(int32_t heading, int32_t distance) {
  return Trunc(std::sin(float(heading) * kAirHeadingStep) * float(distance));
}

// Whether a strike on (x, y) with this heading has its approach point on the map. The request
// tests headings with it before it stores one.
bool ApproachOnMap(int32_t heading, int32_t x, int32_t y) {
  return OnMap(x + CosAt(heading + 160, kAirApproachDistance), y + SinAt(heading + 160, kAirApproachDistance));
}

// A barrage request: targets the tile when the kind is available and not aimed yet.
void RequestBarrage(uint8_t available, int16_t& target, int32_t& requestTick, int32_t x, int32_t y) {
  // The target doubles as the "already aimed" mark: anything but -1 refuses a second request. A
  // request off the map changes nothing, so it can be made again.
  if (!available || target != -1) return;
  const int16_t tile = TileAt(x, y);
  if (tile < 0) return;
  target = tile;
  requestTick = sim_BattleClock();
}

// Null for an index outside the weapon list, which includes -1 for an empty gun slot.
const WeaponInstance* WeaponEntry(int16_t index) {
  return index >= 0 && size_t(index) < g_units.weapons.size() ? &g_units.weapons[size_t(index)] : nullptr;
}

// The first AmmoKind with rounds above 0; kAmmoKinds when none.
int32_t FirstLoadedKind(const int16_t (&rounds)[kAmmoKinds]) {
  for (int32_t k = 0; k < kAmmoKinds; ++k)
    if (rounds[k] > 0) return k;
  // One past the last valid kind: callers must test for it before indexing by kind, or pass it to
  // sim_AirStrikeHitTile, which rejects it.
  return kAmmoKinds;
}

bool InBattle(const SoldierInstance& s) { return s.state >= 0 && s.state <= 5 && s.health < kDead; }

// Soldiers count only while in battle, but a vehicle counts in any condition, so an abandoned one
// still lets the tile's ground effect happen.
bool TileOccupied(int16_t tile) {
  for (uint8_t side = 0; side < 2; ++side) {
    for (const SoldierInstance& s : g_units.soldiers[side])
      if (s.tile == tile && InBattle(s)) return true;
    for (const VehicleInstance& v : g_units.vehicles[side])
      if (v.tile == tile) return true;
  }
  return false;
}

// Decides one soldier's fate now. A wound or death waits in the hit queue until dueTick, while the
// stress of a near miss is applied at once.
void HitSoldier(SoldierInstance& s, uint8_t element, int32_t dueTick, int32_t value) {
  // A strike on the soldier's own element passes hit kind 4 to the hit test, one elsewhere on the
  // tile passes 3.
  const int32_t hitKind = s.element == element ? 4 : 3;
  int32_t cover = s.exposure;
  int32_t r = rnd_Next() % 128;
  for (int c = 0; c < 2; ++c) {
    if (r < s.personalWeight[c]) {
      cover = COM_BlendValue(cover, s.personalProtection[c]);
      break;
    }
    r += s.personalWeight[c];
  }
  int32_t outcome = 0;
  // A roll below 256 skips the hit test altogether; the outcome stays 0 and the soldier only takes
  // stress.
  const bool tested = COM_Roll1To511() >= 256;
  if (tested) outcome = fire_HitTest(value, cover, s.body.physical / 32 + 1, false, hitKind);
  if (tested && outcome >= 1 && outcome <= 3) {
    // Outcomes 1..3 become the HealthState values 2..4 that the queue carries, so outcome 2 queues
    // 3.
    sim_QueueDelayedHit(kDelayedSoldierHit, s.index, s.side, dueTick, outcome + 1);
    return;
  }
  s.stress = COM_BlendValue(s.stress, value);
  sol_UpdateCondition(s, 0);
}

// Resolves one strike on a vehicle in stages: the hit test against protection plus armour, the
// corrections for kAmmoAp, then the queued damage. A strike that gets no damage from the test may
// still cause some by chance, or just a sound.
void HitVehicle(VehicleInstance& vehicle, uint8_t element, int32_t dueTick, int32_t value, int32_t kind,
                const WeaponType* weaponType) {
  const VehicleType* type = g_units.Vehicle(vehicle.body.vehicleType);
  if (!type) return;
  // Hit kind 4 needs the same element and a one in five draw; the draw is made only when the
  // elements match.
  const int32_t hitKind = vehicle.element == element && rnd_Next() % 5 == 0 ? 4 : 3;
  // Struck from above: the ground's protection of the vehicle and its own armour from above.
  const int32_t protection = vehicle.cover[8];
  int32_t armour = veh_ArmourToward(vehicle, 8, 0);
  // A reading of 10000 or more counts as no armour, which leaves only the ground's protection in
  // the sum and also rules out the ringing sound below.
  if (armour >= 10000) armour = 0;
  const int32_t m = protection + armour;
  if (!(vehicle.condition & kVehAbandoned)) {
    const SoldierInstance* driver = team_SoldierAt(vehicle.side, vehicle.crew[1]);
    // The more experienced the driver, the likelier the value is halved: experience 200 needs a
    // roll below 100. The halved value also feeds every threshold further down.
    if (driver && COM_Roll1To511() < driver->body.experience / 2) value /= 2;
  }
  int32_t outcome = fire_HitTest(value, m, type->size, true, hitKind);
  if (kind == kAmmoAp) {
    // Weak hits are toned down in two steps. With value 20 against type kind 1, outcome 3 becomes
    // 1 and the next line leaves it. With value 40, outcome 3 skips this line and becomes 2 on the
    // next.
    if (value <= 25 && type->kind == 1) outcome = outcome >= 2 ? 1 : 0;
    if (value <= 50 && outcome > 1) --outcome;
  }
  // A team index out of range gives null, and the vehicle is then treated as not belonging to a
  // gun team.
  const TeamInstance* team = vehicle.team >= 0 && size_t(vehicle.team) < g_units.teams[vehicle.side].size()
                                 ? &g_units.teams[vehicle.side][size_t(vehicle.team)]
                                 : nullptr;
  const bool gunTeam = team && team_HasGunClass(team->teamClass);
  switch (outcome) {
    case 1:
      sim_QueueDelayedHit(kDelayedVehicleHit, vehicle.index, vehicle.side, dueTick, kVehMinorDamage);
      return;
    case 2:
      sim_QueueDelayedHit(kDelayedVehicleHitTwice, vehicle.index, vehicle.side, dueTick, kVehMinorDamage);
      return;
    case 3:
      sim_QueueDelayedHit(kDelayedVehicleHit, vehicle.index, vehicle.side, dueTick,
                          gunTeam ? kVehDestroyed : kVehBurning);
      return;
    default:
      break;
  }
  // Reached only when the hit test gave no damage. Leaving here for values up to 30 also keeps the
  // remainder by value below from dividing by zero.
  if (value <= 30) return;
  // A one in ten draw, then a second that grows with the value: at 40, 20 of the 40 remainders
  // pass, so about 5 percent overall.
  if (rnd_Next() % 10 == 0 && rnd_Next() % value >= 20) {
    sim_QueueDelayedHit(kDelayedVehicleHitTwice, vehicle.index, vehicle.side, dueTick, kVehMinorDamage);
    return;
  }
  const bool piercing =
      kind == kAmmoAp || (kind == kAmmoHeatKind && weaponType && weaponType->weaponClass == kWeaponClassGun);
  // Rings only when the armour is more than three times the ground's protection: with protection
  // 10, armour 31 rings and 30 does not.
  if (piercing && protection * 3 < armour)
    sim_QueueDelayedSound(kSoundArmourRing, dueTick, vehicle.tile, vehicle.element);
}

}  // namespace

// Returns the chosen heading, or -1 when refused. Every refusal comes before the first write, so a
// refused request leaves the battle data as it was.
int32_t COM_RequestAirStrike(BattleData& battle, uint8_t side, int32_t x, int32_t y) {
  if (side > 1 || !battle.air_available[side] || battle.air_field1[side] != -1) return -1;
  const int16_t tile = TileAt(x, y);
  if (tile < 0) return -1;
  bool any = false;
  // Proves that at least one heading works before the random search below, which would otherwise
  // never end.
  for (int32_t e = 0; e < kAirHeadings && !any; ++e) any = ApproachOnMap(e, x, y);
  if (!any) return -1;
  battle.air_field1[side] = tile;
  // Draws again until a heading fits, so the choice falls among the usable headings only.
  int32_t e = rnd_Next() % kAirHeadings;
  while (!ApproachOnMap(e, x, y)) e = rnd_Next() % kAirHeadings;
  // sim_AirStrikeRun reads this heading back to lay out its lines, so the request has to come
  // before the run.
  battle.air_field2[side] = int16_t(e);
  battle.air_available[side] = 0;
  return e;
}

int32_t COM_RequestAirStrike(uint8_t side, int32_t x, int32_t y) {
  GameRecord* record = game_Current();
  return record ? COM_RequestAirStrike(record->battle, side, x, y) : -1;
}

// Works on the barrage fields; COM_RequestSupport3 does the same on the heavy ones. The side is
// tested first because it indexes the two-entry arrays.
void COM_RequestSupport2(BattleData& battle, uint8_t side, int32_t x, int32_t y) {
  if (side > 1) return;
  RequestBarrage(battle.barrage_available[side], battle.barrage_target[side], battle.barrage_last_volley[side], x, y);
}

void COM_RequestSupport3(BattleData& battle, uint8_t side, int32_t x, int32_t y) {
  if (side > 1) return;
  RequestBarrage(battle.heavy_available[side], battle.heavy_target[side], battle.heavy_last_volley[side], x, y);
}

void COM_RequestSupport2(uint8_t side, int32_t x, int32_t y) {
  if (GameRecord* record = game_Current()) COM_RequestSupport2(record->battle, side, x, y);
}

void COM_RequestSupport3(uint8_t side, int32_t x, int32_t y) {
  if (GameRecord* record = game_Current()) COM_RequestSupport3(record->battle, side, x, y);
}

void sim_StampAirStrike(uint8_t side) {
  GameRecord* record = game_Current();
  if (record && side <= 1) record->battle.air_arrival_tick[side] = sim_BattleClock();
}

void sim_StampSupport2(uint8_t side) {
  GameRecord* record = game_Current();
  if (record && side <= 1) record->battle.barrage_arrival_tick[side] = sim_BattleClock();
}

// Works out the whole pass in one call: two parallel gun lines are walked step by step, with the
// bombs dropped at the middle step. Hits on men and vehicles are queued with due ticks, so they
// take effect over the following ticks. A network client skips it.
void sim_AirStrikeRun(BattleData& battle, uint8_t side, int32_t x, int32_t y) {
  if (side > 1 || net_IsClient()) return;
  const int32_t u = battle.air_field2[side];
  // One step forward along the flight line, about 30 pixels; (sx, sy) shifts the two gun lines to
  // either side of it.
  const int32_t fx = CosAt(u + 96, 30), fy = SinAt(u + 96, 30);
  const int32_t sx = CosAt(u + 64, 30), sy = SinAt(u + 64, 30);
  const uint8_t local = LocalSide();
  // Only the side under attack gets this warning, and it sounds even if the aircraft's record
  // turns out to be missing below.
  if (side != local) snd_PlaySideAt(kSoundEnemyAircraft, local, x, y);
  const uint8_t row = battle.aircraft[side];
  if (row >= g_units.vehicles[side].size()) return;
  const VehicleInstance& aircraft = g_units.vehicles[side][row];
  const VehicleType* type = g_units.Vehicle(aircraft.body.vehicleType);
  if (!type) return;
  // Strafing guns are the first mount's; the bomb is the second mount's first gun.
  const VehicleMount& guns = type->mount[0];
  // Guns are counted up to the first empty slot, three at most; a gun behind an empty slot does
  // not fire.
  const int32_t n = guns.weapon[0] == -1 ? 0 : guns.weapon[1] == -1 ? 1 : guns.weapon[2] == -1 ? 2 : 3;
  const int32_t clock = sim_BattleClock();
  const int32_t startX[2] = {x + 5 * fx + sx, x + 5 * fx - sx};
  const int32_t startY[2] = {y + 5 * fy + sy, y + 5 * fy - sy};
  for (int32_t j = 0; j < kStrafeSteps; ++j) {
    for (int line = 0; line < 2; ++line) {
      const int32_t px = startX[line] + j * fx, py = startY[line] + j * fy;
      const int16_t tile = TileAt(px, py);
      // Only this point is skipped: a line that starts off the map can still enter it at a later
      // step.
      if (tile < 0) continue;
      const uint8_t element = ElementAt(px, py);
      for (int32_t i = 0; i < n; ++i) {
        const WeaponInstance* weapon = WeaponEntry(aircraft.mounts[0].weapons[i]);
        if (!weapon) continue;
        // Read from the vehicle type's load, not from a count on the aircraft. Nothing is used up,
        // so each step fires the same kind.
        const int32_t kind = FirstLoadedKind(guns.rounds[i]);
        sim_AirStrikeHitTile(tile, element, clock + j / 2, *weapon, kind);
        // One line and every second step give 11 sounds per gun, one for each tick. Three guns
        // make 33, which fits the 49 entries the sound queue can hold.
        if (line == 0 && j % 2 == 0) {
          const int32_t sound = wpn_FireSound(guns.weapon[i]);
          if (sound >= 0) sim_QueueDelayedSound(sound, clock + j / 2, tile, element);
        }
      }
    }
    if (j != kBombStep || type->mount[1].weapon[0] == -1) continue;
    const int32_t kind = FirstLoadedKind(type->mount[1].rounds[0]);
    if (kind >= kAmmoKinds) continue;
    const WeaponInstance* bomb = WeaponEntry(aircraft.mounts[1].weapons[0]);
    const int16_t start = TileAt(x + 15 * fx, y + 15 * fy);
    const int32_t columns = g_mapHeader.columns;
    // With the start off the map these zeros are mere placeholders, as the test on start below
    // rejects every bomb.
    int32_t col = start >= 0 ? start % columns : 0, rowAt = start >= 0 ? start / columns : 0;
    int16_t lastTile = start;
    // Negative pixels are raised to 0 because the remainder of a negative number is negative and
    // would give no valid element.
    uint8_t lastElement = ElementAt(std::max(0, x + 15 * fx), std::max(0, y + 15 * fy));
    for (int32_t b = 0; b < type->mount[1].rounds[0][kind]; ++b) {
      // Each bomb moves at most one tile per axis from the previous one, not from the start, so a
      // long stick wanders. A bomb off the map is skipped, but the walk goes on from there and may
      // come back.
      col += rnd_Next() % 3 - 1;
      rowAt += rnd_Next() % 3 - 1;
      const uint8_t element = uint8_t(rnd_Next() % 16);
      const bool on = start >= 0 && col >= 0 && rowAt >= 0 && col < columns && rowAt < g_mapHeader.rows;
      if (!on) continue;
      lastTile = int16_t(rowAt * columns + col);
      lastElement = element;
      // Bombs fall one tick apart; the first is due at clock + 5, together with the gunfire of
      // step 10.
      if (bomb) sim_AirStrikeHitTile(lastTile, element, clock + b + 5, *bomb, kind);
    }
    int32_t bx = x + 15 * fx, by = y + 15 * fy;
    // The bomb sounds are centred on the last bomb that fell on the map, or on the planned start
    // when there was none. They play at once instead of going through the queue.
    if (lastTile >= 0) PixelOf(lastTile, lastElement, bx, by);
    if (side == local) snd_PlaySideAt(kSoundOwnBombs, local, bx, by);
    const int32_t sound = wpn_FireSound(type->mount[1].weapon[0]);
    if (sound >= 0) snd_PlayAt(sound, bx, by);
  }
  // The tutorial's notice is set 60 ticks after the run began: 10 until the last gun step, then 50
  // more.
  if (IsTutorial()) battle.tutorial_notice_tick = clock + (kStrafeSteps - 1) / 2 + 50;
}

void sim_AirStrikeRun(uint8_t side, int32_t x, int32_t y) {
  if (GameRecord* record = game_Current()) sim_AirStrikeRun(record->battle, side, x, y);
}

// Strikes everything on one tile, whichever side it belongs to, and then applies the ammunition's
// ground effect. An empty tile is left untouched, ground effect included.
void sim_AirStrikeHitTile(int16_t tile, uint8_t element, int32_t dueTick, const WeaponInstance& weapon,
                          int32_t ammoKind) {
  if (tile < 0 || tile >= g_mapHeader.columns * g_mapHeader.rows || ammoKind < 0 || ammoKind >= kAmmoKinds) return;
  if (!TileOccupied(tile)) return;
  const WeaponType* type = g_units.Weapon(weapon.weaponType);
  // The value is taken at range 1000, the same range the impact below is given.
  const int32_t value = wpn_BandValue(weapon.weaponType, ammoKind, 1000);
  for (uint8_t side = 0; side < 2; ++side) {
    for (SoldierInstance& s : g_units.soldiers[side]) {
      if (s.tile != tile || !InBattle(s)) continue;
      const TeamInstance* team = sim_TeamAt(side, s.team);
      // Members of a team with a vehicle are not hit one by one; 255 means the team has none.
      if (team && team->body.vehicle != 255) continue;
      HitSoldier(s, element, dueTick, value);
    }
    for (VehicleInstance& v : g_units.vehicles[side])
      if (v.tile == tile && v.condition < kVehAbandoned) HitVehicle(v, element, dueTick, value, ammoKind, type);
  }
  if (type && type->tileEffect[ammoKind] != -1) {
    BarrageImpact impact;
    impact.weapon = weapon.index;
    impact.range = 1000;
    impact.ammoKind = ammoKind;
    impact.tile = tile;
    impact.element = element;
    impact.time = dueTick;
    int32_t accumulator = 0;
    // Points to a local variable, so the impact must not be kept after this call.
    impact.accumulator = &accumulator;
    fire_Impact(impact);
  }
}

// ---- Status icons ----

namespace {

constexpr uint32_t kWeaponMalfunctioned = 0x02;

bool AimFireOrLoad(int32_t action) { return action == kActionAim || action == kActionFire || action == kActionLoad; }

// The icon of a FireStatus at rest (rule 7).
int32_t FireStatusIcon(const SoldierInstance& s, int32_t weaponAction) {
  switch (s.fireStatus) {
    case kFsAiming:
      return 4;
    case kFsLoading:
      // A reload, or a loading action with more than 8 steps, gets its own icon; shorter loading
      // looks the same as aiming.
      return weaponAction == kActionReload || s.slots[kWeaponSlot].steps > 8 ? 55 : 4;
    case kFsAssisting:
      return 56;
    case kFsNoAmmo:
      return sol_AmmoLeft(s) == 0 ? 27 : 24;
    case kFsRepairing:
      return 40;
    default:
      break;
  }
  // FireStatus 4..19 give 5, 7, 6, 8 .. 20; 21..25 give 22..26; 27..29 give 28..30.
  static constexpr int8_t kFrom4[16] = {5, 7, 6, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20};
  // The table is needed because 5 and 6 are swapped: status 5 gives icon 7 and status 6 gives icon
  // 6, so no fixed offset fits.
  if (s.fireStatus >= kFsFiring && s.fireStatus <= kFsNoWeapon) return kFrom4[s.fireStatus - kFsFiring];
  if (s.fireStatus >= kFsOpenGround && s.fireStatus <= kFsWeaponLost) return s.fireStatus + 1;
  if (s.fireStatus >= kFsSettingUp && s.fireStatus <= kFsCollecting) return s.fireStatus + 1;
  return 42;
}

}  // namespace

// The first matching test wins, so the order is the priority: health, surrender and rout come
// before movement, and movement before the weapon. shownTeam is the team whose own icon is being
// worked out, or null.
int32_t COM_SoldierStatusIcon(const SoldierInstance& s, const TeamInstance* shownTeam) {
  if (s.health == kDead) return 1;
  if (s.health == kIncapacitated || s.condition == kCondStunned) return 0;
  if (s.state == 7) return s.moraleState < kMoraleBroken ? 39 : 38;
  const int32_t body = s.slots[kBodySlot].code, weapon = s.slots[kWeaponSlot].code;
  if (weapon == kActionSurrender) return 3;
  if (s.moraleState == kMoraleRouted) return 2;
  const TeamInstance* team = sim_TeamAt(s.side, s.team);
  // Compares addresses, so shownTeam must be the stored team record itself; a copy would not
  // match.
  if (team && team->status == kTeamActive1 && team != shownTeam) return 57;
  if (s.moraleState <= kMoralePanicky) return 13;
  if (body != kActionRest) {
    // Tested only while the body is busy: a soldier at this morale who is resting goes on to the
    // weapon tests.
    if (s.moraleState <= kMoraleBroken) return 16;
    const bool moving = body == kActionSneak || body == kActionMove || body == kActionRun;
    if (moving && s.stance == 0) return 34;
    // Without a team the code is -1, which takes the default icon 31.
    const int32_t activity = team ? team->currentOrder.code : -1;
    switch (activity) {
      case kOrderRunTo:
        return AimFireOrLoad(weapon) ? 34 : team->underFire ? 33 : 32;
      case kOrderMoveTo:
        return AimFireOrLoad(weapon) ? 34 : 18;
      case kOrderSneakTo:
        return s.stance != 0 ? 18 : 12;
      default:
        return 31;
    }
  }
  if (s.fire.ammoKind == kAmmoSmoke && (weapon == kActionAim || weapon == kActionFire)) return 35;
  if (weapon == kActionDrive) return 36;
  if (weapon == kActionRotate) return 37;
  // The slot is checked before it indexes the weapons. If the weapon is missing or marked with the
  // malfunction bit, the soldier falls through to the fire status icon.
  if (weapon == kActionRepair && s.fire.slot < kSoldierWeaponSlots) {
    const WeaponInstance* w = sol_Weapon(s.weapons[s.fire.slot]);
    if (w && w->weaponType >= 0 && !(w->flags & kWeaponMalfunctioned)) return 21;
  }
  return FireStatusIcon(s, weapon);
}

namespace {

// The team's icon before its gunner is looked at (rules 1 to 5).
int32_t TeamIcon(const TeamInstance& t, bool crewedWeapon, uint8_t issued, uint8_t reaction) {
  // A status of 2 to 5 settles the icon by itself; the orders are looked at only for the others.
  switch (t.status) {
    case 2:
      return 53;
    case 4:
      return team_CanRoutOffMapAt(t, t.destTile) && !reaction ? 38 : 39;
    case 5:
      return crewedWeapon ? 59 : 54;
    case 3:
      return 58;
    default:
      break;
  }
  const int32_t c = t.executingOrder.code, b = t.currentOrder.code;
  if (b == kOrderRestAt) return 8;
  if (b == kOrderRoutTo || b == kOrderBreak || b == kOrderTakeCoverAt) return 16;
  if (b == kOrderAssault) return 34;
  // Must stay ahead of the general hiding test, which would also match this pair and return 41 or
  // the icons for an issued order.
  if (c == kOrderHideAt && b == kOrderDefendAt) return 45;
  if (c == kOrderHideAt || c == 12 || b == kOrderHideAt || b == 12) {
    if (issued == 1 && (c == kOrderHideAt || c == 12)) return reaction ? 16 : 15;
    return 41;
  }
  if (c == kOrderDefendAt || b == kOrderDefendAt) {
    if (issued == 1 && c == kOrderDefendAt) return reaction ? 44 : 43;
    return 42;
  }
  // True when the team acts on its own reaction or without an issued order; each order below then
  // shows its second icon.
  const bool own = reaction || issued != 1;
  switch (c) {
    case kOrderSmokeAt:
      return own ? 47 : 35;
    case kOrderSneakTo:
      return own ? 52 : 51;
    case kOrderMoveTo:
      return own ? 48 : 18;
    case kOrderAttack:
      return own ? 46 : 5;
    case kOrderRunTo:
      return own ? 50 : 49;
    default:
      return issued != 1 ? 42 : reaction ? 44 : 43;
  }
}

// The gunner icons that tell more than the team's own. Others, such as 42, leave the team icon in
// place.
bool GunnerIconShown(int32_t icon) {
  switch (icon) {
    case 4:
    case 9:
    case 10:
    case 13:
    case 14:
    case 17:
    case 19:
    case 21:
    case 22:
    case 23:
    case 24:
    case 25:
    case 26:
    case 27:
    case 28:
    case 29:
    case 31:
    case 37:
    case 40:
    case 55:
      return true;
    default:
      return false;
  }
}

}  // namespace

// Starts from the team's icon and lets the gunner's replace it when the team icon is one of the
// four general ones tested below and the gunner has something specific to show, such as 27 for no
// ammunition left.
int32_t COM_TeamStatusIcon(const TeamInstance& t) {
  const TeamStateExtra* extra = team_Extra(t);
  const uint8_t issued = extra ? extra->orderIssued : 0;
  const uint8_t reaction = extra ? extra->ownReaction : 0;
  const bool crewedWeapon = team_IsVehicleOrGunTeam(t);
  const int32_t icon = TeamIcon(t, crewedWeapon, issued, reaction);
  // In a larger team without a vehicle or gun, one man's state does not speak for the whole.
  if (!crewedWeapon && t.membersPresent > 4) return icon;
  if (icon != 5 && icon != 42 && icon != 43 && icon != 46) return icon;
  const SoldierInstance* gunner = team_SoldierAt(t.side, t.roles[1]);
  if (!gunner || gunner->health > kWounded || (gunner->state >= 6 && gunner->state <= 8)) return icon;
  // Passing the team keeps the gunner from getting icon 57, which is not in the shown list and
  // would hide what he is doing.
  const int32_t own = COM_SoldierStatusIcon(*gunner, &t);
  return GunnerIconShown(own) ? own : icon;
}
