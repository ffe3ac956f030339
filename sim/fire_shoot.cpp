// Aimed fire: one burst of the weapon in hand at a soldier, a vehicle or a position, graded round
// by round; hits are delivered with their bursts and suppression, misses placed elsewhere.
#include <algorithm>

#include "data/db.h"
#include "map/map.h"
#include "shell/rnd.h"
#include "base/com.h"
#include "sim/com_contest.h"
#include "sim/fire.h"
#include "sim/fire_lookup.h"
#include "sim/sim_hook.h"
#include "sim/sim_tick.h"
#include "sim/sol_plan.h"
#include "sim/team_position.h"
#include "sim/team_state.h"
#include "sim/team_status.h"
#include "sim/veh.h"
#include "sim/wpn.h"

namespace {

// These codes are compared with slots[0].code: rest makes a foot shooter a steady platform, while
// move and run lower the chance to hit a target.
constexpr int32_t kActionRest = 1, kActionMove = 20, kActionRun = 21;
constexpr uint8_t kHandToHandSlot = 4;
// Set by fire_Shoot before it looks for a weapon, so a call that ends without firing still moves
// it once the slot has been accepted.
int32_t g_lastShotTime = 0;

bool HandToHand(const SoldierInstance& s) { return s.fire.slot == kHandToHandSlot; }

// Each round is graded by its own fire_HitGrade rolls and the best grade stands for the whole
// burst, so more rounds raise the chance of a good one. Rounds graded 0, 2 and 1 give 2; zero
// rounds give 0, a miss.
int32_t BurstGrade(int32_t rounds, int32_t hit, int32_t cover, bool capAtThree) {
  int32_t grade = 0;
  for (int32_t k = 0; k < rounds; ++k) {
    int32_t g = fire_HitGrade(hit, cover);
    if (capAtThree && g == 4) g = 3;
    grade = std::max(grade, g);
  }
  return grade;
}

// Bursts every round of the weapon at the position, two ticks apart; true when the last did anything.
bool BurstRounds(const WeaponInstance& w, SoldierInstance& s, int32_t rounds, uint8_t facing, int16_t tile,
                 uint8_t element, int32_t targetKind) {
  bool last = false;
  // The clock is read once so that the rounds keep their spacing: at clock 100, three rounds are
  // stamped 100, 102 and 104.
  const int32_t clock = sim_BattleClock();
  for (int32_t k = 0; k < rounds; ++k) {
    BarrageImpact rec;
    rec.weapon = w.index;
    rec.range = s.fire.range;
    rec.ammoKind = s.fire.ammoKind;
    rec.facing = facing;
    rec.tile = tile;
    rec.element = element;
    rec.targetKind = targetKind;
    rec.shooter = &s;
    rec.time = clock + 2 * k;
    // Overwritten on purpose rather than accumulated: fire_DeliverAtPosition looks for a stray hit
    // when this final value is false, even if an earlier round had an effect.
    last = fire_Impact(rec);
  }
  return last;
}

// A missed burst lands elsewhere and bursts there; the result is where it went.
int16_t DeliverMiss(SoldierInstance& s, WeaponInstance& w, int32_t rounds, int32_t hit, int16_t tile, uint8_t element,
                    bool vehicleTarget) {
  // Clamped before narrowing, so that a very large count cannot wrap to a negative one and a
  // negative count becomes 0.
  int16_t left = int16_t(std::clamp<int32_t>(rounds, 0, INT16_MAX));
  fire_PlaceMiss(s, 0, tile, element, w, hit, left, vehicleTarget);
  if (left > 0) {
    fire_DeliverAtPosition(w, left, s, tile, element, 0);
    if (TeamInstance* t = fire_TeamOf(s)) sim_NotifyTeamAttacked(*t, nullptr, tile);
  }
  return tile;
}

}  // namespace

int32_t fire_LastShotTime() { return g_lastShotTime; }

// A round hits when its first roll is no greater than hit; the second roll, divided by cover, then
// sets how well. With hit 255 and rolls 64 and 200, x is 0.25. Cover 399 makes y 0.5, so x equals
// y / 2 and the grade is 3; cover 799 makes y 0.25, so x is not below y and the grade is 1.
int32_t fire_HitGrade(int32_t hit, int32_t cover) {
  const float x = float(COM_Roll1To511()) / float(hit + 1);
  // The floor of 100 makes every cover value up to 99 count the same, and keeps the divisor
  // positive when cover is zero or negative.
  const float y = float(COM_Roll1To511()) / float(std::max(cover + 1, 100));
  if (x >= 1.0f) return 0;
  if (x <= y / 4) return 4;
  if (x <= y / 2) return 3;
  return x < y ? 2 : 1;
}

// Settles the aim and the hit chance, then hands the burst to the position, vehicle or soldier
// routine according to the plan. The tile that routine returns is kept in the action slot, and
// only slots 0 and 1 are accepted.
void fire_Shoot(SoldierInstance& s, int32_t slot, int32_t rounds) {
  if (slot < 0 || slot > 1) return;
  TeamInstance* t = fire_TeamOf(s);
  FirePlan& plan = s.fire;
  g_lastShotTime = sim_BattleClock();
  WeaponInstance* w = fire_PlanWeapon(s);
  if (!w) return;
  const ElementType* et = map_ElementTypeOf(map_ElementTypeAt(s.tile, s.element));
  const int32_t ground = s.tile >= 0 && size_t(s.tile) < g_mapTiles.size() && s.element < 16
                             ? g_mapTiles[size_t(s.tile)].heights[s.element]
                             : 0;
  // Element level counts 12 per step, the ground height 1 and stance 2: level 2, ground 5 and
  // stance 2 give 24 + 5 + 4 = 33. Off the map the ground counts as 0.
  const uint8_t shooterHeight = uint8_t((et ? et->level : 0) * 12 + ground + s.stance * 2);
  if (plan.targetTeam != -1 && t && t->membersPresent == 0) return;

  // Shots in a row at the same target steady the aim.
  bool steadyPlatform = false;
  if (t) {
    const VehicleInstance* v = team_VehicleOf(*t);
    // A vehicle or gun team is steady only with driveState 2; for other teams the shooter himself
    // must be resting.
    steadyPlatform = team_IsVehicleOrGunTeam(*t) ? (v && v->driveState == 2) : s.slots[0].code == kActionRest;
  }
  // Either the same tile or the same target team continues a streak, but only for the soldier in
  // the team's gunner post, on a steady platform and not firing blind.
  const bool streak = (s.lastTargetTile == plan.aimTarget || s.targetTeam == plan.targetTeam) && t &&
                      t->roles[kPostGunner] == s.index && plan.blind == 0 && steadyPlatform;
  // The first shot sets the count to 0 and remembers the tile; further shots at that tile count 1,
  // 2, 3, 4 and stay at 4. A streak kept only by the target team, with another tile, holds the
  // count at 1 because aimTarget is not moved.
  if (streak)
    plan.aimCount = plan.aimTarget != s.lastTargetTile ? 1 : int16_t(std::min(plan.aimCount + 1, 4));
  else {
    plan.aimCount = 0;
    plan.aimTarget = s.lastTargetTile;
  }
  // Must follow the streak step, because the plan passed here carries the new aimCount.
  const int32_t hit = sol_ShotHitChance(s, plan);

  int16_t tile = -1;
  // Soldier -1 together with vehicle 255 means that no unit is targeted. This path returns early,
  // so no team is marked as fired upon.
  if (plan.targetSoldier == -1 && plan.targetVehicle == 255) {
    s.slots[slot].targetTile = fire_ShootAtPosition(s, *w, rounds, hit, int16_t(plan.targetTile), plan.targetElement);
    return;
  }
  // The vehicle is tested first, so a plan that names both a vehicle and a soldier fires at the
  // vehicle.
  if (plan.targetVehicle != 255) {
    VehicleInstance* v = fire_PlanVehicle(plan);
    if (plan.targetTeam == -1 || !v) return;
    if (v->team != plan.targetTeam) plan.targetTeam = v->team;
    tile = fire_ShootAtVehicle(s, *w, rounds, hit, shooterHeight);
  } else {
    SoldierInstance* x = fire_PlanSoldier(plan);
    if (plan.targetTeam == -1 || !x) return;
    // A target that has changed teams is followed to the new one only while he is on the map, no
    // worse than wounded and outside states 6 to 8; otherwise the burst is not fired.
    if (x->team != plan.targetTeam) {
      if (x->tile < 0 || x->health > kWounded || (x->state >= 6 && x->state <= 8)) return;
      plan.targetTeam = x->team;
    }
    tile = fire_ShootAtSoldier(s, *w, rounds, hit, shooterHeight);
  }
  s.slots[slot].targetTile = tile;
  // Looked up only now, because the branches above may have corrected plan.targetTeam.
  TeamInstance* target = fire_PlanTeam(plan);
  if (t && target) team_MarkFiredUpon(*t, *target, plan.direction);
}

// Folds range, elevation, movement and close combat into hit and cover, stores them in the plan,
// grades the burst and adjusts the grade. A grade above 0 is delivered to the soldier; 0 goes to
// DeliverMiss. The result is the tile struck, or -1 without a target.
int16_t fire_ShootAtSoldier(SoldierInstance& s, WeaponInstance& w, int32_t rounds, int32_t hit, uint8_t shooterHeight) {
  FirePlan& plan = s.fire;
  SoldierInstance* x = fire_PlanSoldier(plan);
  if (!x) return -1;
  TeamInstance* t = fire_TeamOf(s);
  TeamInstance* xt = fire_TeamOf(*x);
  const int32_t r = plan.range;
  // Directions of 10 and above become 8, the index for which the grade is later held to 1.
  const uint8_t f = plan.direction < 10 ? plan.direction : 8;
  if (xt) team_NoteFireFrom(*xt, &w, f, int8_t(plan.directionSpread));
  int16_t heightClass = 0;
  const int32_t elev =
      map_ElevationModifier(shooterHeight, x->tile, int8_t(x->stance), int8_t(x->element), int16_t(r), heightClass);
  int32_t cover = x->cover[f];
  // Below range 32 cover fades in proportion: cover 80 at range 8 counts as 20. From 32 on, hit
  // takes a modifier instead, -40 at range 64, unless the shooter's team has class 4.
  if (r < 32)
    cover = cover * r / 32;
  else if (!(t && t->teamClass == 4))
    hit = COM_BlendValue(hit, -20 * r / 32);
  int32_t coverValue = COM_BlendValue(cover, elev);
  // A negative elevation modifier is applied a second time against a target in stance 0.
  if (elev < 0 && x->stance == 0) coverValue = COM_BlendValue(coverValue, elev);
  // The modifier grows with range. At range 128 a running target gives -250 with no aim steadiness
  // and -125 with some, a moving one -25.
  if (x->slots[0].code == kActionRun)
    hit = COM_BlendValue(hit, plan.aimSteadiness == 0 ? -250 * r / 128 : -250 * r / 256);
  else if (x->slots[0].code == kActionMove)
    hit = COM_BlendValue(hit, -50 * r / 256);

  const bool h2h = HandToHand(s);
  if (h2h) {
    // Numbers decide close combat: 3 against 6 gives -100, 6 against 3 gives +100 and equal teams
    // +50. The shooter's side counts as at least 1 and n is tested before dividing, so neither
    // division can be by zero.
    const int32_t m = std::max<int32_t>(t ? t->membersPresent : 1, 1), n = xt ? xt->membersPresent : 0;
    if (m < n)
      hit = COM_BlendValue(hit, -50 * n / m);
    else if (n > 0)
      hit = COM_BlendValue(hit, 50 * m / n);
    coverValue = 1;
  } else {
    hit = COM_BlendValue(hit, -plan.lineObstruction);
  }
  // Stored before delivery because later steps read the plan: fire_DeliverAtSoldier takes its
  // protection from shotRecord2, and fire_DeliverAtPosition tests stray rounds against hitChance.
  plan.hitChance = hit;
  plan.shotRecord1 = coverValue;
  plan.shotRecord2 = x->protection[f];

  int32_t grade = BurstGrade(rounds, hit, coverValue, false);
  // Within range 8 a hit gains one grade, and this comes before the reductions below, so a 2
  // raised to 3 can still drop back to 2.
  if (r <= 8 && grade >= 1 && grade <= 3) ++grade;
  if (f == 8) {
    // At most one branch of this chain applies, so a target in fireStatus 12, 13 or 15 that loses
    // a grade does not lose another to the element's cover kind.
    if (grade > 0) grade = 1;
  } else if ((x->fireStatus == 12 || x->fireStatus == 13 || x->fireStatus == 15) && (grade == 2 || grade == 3)) {
    grade += h2h ? 1 : -1;
  } else if (grade >= 2 && !h2h) {
    const int16_t kind = map_ElementCoverKind(x->tile, int8_t(x->element));
    if (kind != 0 && kind != 256 && kind != 512) --grade;
  }
  sim_ReportArmourTargeted(s, plan.targetTeam);
  if (grade > 0) {
    fire_DeliverAtSoldier(w, grade, rounds, s);
    return x->tile;
  }
  return DeliverMiss(s, w, rounds, hit, x->tile, x->element, false);
}

// Works like fire_ShootAtSoldier, but size, speed and armour replace stance and movement, and
// heightClass is carried on to the delivery to choose the level struck.
int16_t fire_ShootAtVehicle(SoldierInstance& s, WeaponInstance& w, int32_t rounds, int32_t hit, uint8_t shooterHeight) {
  FirePlan& plan = s.fire;
  VehicleInstance* v = fire_PlanVehicle(plan);
  const VehicleType* vt = v ? veh_TypeOf(*v) : nullptr;
  if (!v || !vt) return -1;
  const int32_t r = plan.range;
  const uint8_t f = plan.direction < 10 ? plan.direction : 8;
  if (TeamInstance* team = veh_TeamOf(*v)) team_NoteFireFrom(*team, &w, f, int8_t(plan.directionSpread));
  int16_t heightClass = 0;
  const int32_t elev = map_ElevationModifier(shooterHeight, v->tile, 2, int8_t(v->element), int16_t(r), heightClass);
  // The vehicle keeps its protection per direction in `cover` and its cover in `extraProtection`.
  const int32_t vc = v->extraProtection[f];
  int32_t coverValue = 1;
  // Elevation that outweighs the cover removes it and turns the surplus into a hit bonus: cover 20
  // with elevation -50 leaves cover 1 and gives hit a modifier of +30.
  if (vc < -elev)
    hit = COM_BlendValue(hit, -(vc + elev));
  else
    coverValue = COM_BlendValue(vc, elev);
  // Size 10 is neutral. Size 12 gives hit +20 and cover -10, so a larger vehicle is both easier to
  // hit and less covered.
  hit = COM_BlendValue(hit, (vt->size - 10) * 10);
  coverValue = COM_BlendValue(coverValue, (10 - vt->size) * 5);
  // Speed does not count when the range is at most 100 and the fire's facing matches that of the
  // vehicle's first mount.
  if (!(r <= 100 && f == map_FacingOfDirection(v->mounts[0].direction))) hit = COM_BlendValue(hit, -v->speed);
  hit = COM_BlendValue(hit, -plan.lineObstruction);
  // Short range helps twice: at 64 the cover is halved and hit gets a modifier of +64.
  if (r < 128) {
    coverValue = coverValue * r / 128;
    hit = COM_BlendValue(hit, 128 - r);
  }
  plan.hitChance = hit;
  plan.shotRecord1 = coverValue;
  const int aspect = std::clamp<int32_t>(veh_FacingClass(*v, 0, f), 0, 6);
  plan.shotRecord2 = vt->mount[0].armour[aspect][1] + v->cover[f];

  // The cap applies to bursts of more than one round, so grade 4 against a vehicle needs a single
  // shot.
  int32_t grade = BurstGrade(rounds, hit, coverValue, rounds > 1);
  if (f == 8 && grade > 0) grade = 1;
  sim_ReportArmourTargeted(s, plan.targetTeam);
  if (grade > 0) {
    fire_DeliverAtVehicle(w, grade, rounds, heightClass, s);
    return v->tile;
  }
  return DeliverMiss(s, w, rounds, hit, v->tile, v->element, true);
}

// Blind fire and fire modes other than 0 skip the grading and reach fire_PlaceMiss with grade 0.
// Otherwise each step of aimCount adds 50 to the hit modifier, up to 200 at the count of 4 set by
// fire_Shoot, and the line obstruction stands in for cover.
int16_t fire_ShootAtPosition(SoldierInstance& s, WeaponInstance& w, int32_t rounds, int32_t hit, int16_t aimTile,
                             uint8_t aimElement) {
  FirePlan& plan = s.fire;
  int32_t grade = 0;
  if (plan.blind == 0 && plan.fireMode == 0) {
    hit = COM_BlendValue(hit, plan.aimCount * 50);
    plan.hitChance = hit;
    plan.shotRecord1 = plan.lineObstruction;
    plan.shotRecord2 = aimTile >= 0 && size_t(aimTile) < g_mapTiles.size() ? g_mapTiles[size_t(aimTile)].cover[0] : 0;
    grade = BurstGrade(rounds, hit, plan.lineObstruction, false);
  }
  int16_t tile = aimTile;
  uint8_t element = aimElement;
  int16_t left = int16_t(std::clamp<int32_t>(rounds, 0, INT16_MAX));
  fire_PlaceMiss(s, grade, tile, element, w, hit, left, false);
  if (left > 0) {
    fire_DeliverAtPosition(w, left, s, tile, element, 0);
    if (TeamInstance* t = fire_TeamOf(s)) sim_NotifyTeamAttacked(*t, nullptr, tile);
  }
  sim_ReportArmourTargeted(s, -1);
  return tile;
}

// Finds its target through the plan of the shooter, so the caller must have set targetSoldier and
// shotRecord2 first. Returns the damage, or 0 when the soldier, his team or the weapon type is not
// found.
int16_t fire_DeliverAtSoldier(WeaponInstance& w, int32_t grade, int32_t rounds, SoldierInstance& s) {
  FirePlan& plan = s.fire;
  SoldierInstance* x = fire_PlanSoldier(plan);
  const WeaponType* wt = g_units.Weapon(w.weaponType);
  if (!x || !wt || !fire_TeamOf(*x)) return 0;
  const int32_t r = plan.range;
  const uint8_t f = plan.direction < 10 ? plan.direction : 8;
  const bool h2h = HandToHand(s);
  int32_t power = wpn_BandValue(w.weaponType, plan.ammoKind, r);
  // Without a second weapon the power is halved, and with a second one flagged for hand-to-hand
  // use it is doubled: 40 becomes 20 or 80. Any other second weapon leaves it unchanged.
  if (wt->weaponClass == kWeapHandToHand) {
    const WeaponInstance* second = sol_Weapon(s.weapons[1]);
    const WeaponType* st = second ? g_units.Weapon(second->weaponType) : nullptr;
    if (!second)
      power /= 2;
    else if (st && (st->flags & kWeapFlagHandToHand))
      power *= 2;
  }
  plan.effect = power;
  // Against stance 0 close combat is always graded 4, while beyond range 80 a grade of 2 falls to
  // 1.
  if (x->stance == 0) {
    if (h2h)
      grade = 4;
    else if (r > 80 && grade == 2)
      grade = 1;
  }
  int32_t hitKind = wt->weaponClass == kWeapFlameThrower ? 2 : (plan.ammoKind != 0 && !h2h) ? 1 : 0;
  // A loaded flame thrower on the target's back is spent by the hit.
  WeaponInstance* flame = sol_Weapon(x->weapons[0]);
  const WeaponType* flameType = flame ? g_units.Weapon(flame->weaponType) : nullptr;
  const bool spent = flame && flameType && flameType->weaponClass == kWeapFlameThrower && (flame->flags & kWpnLoaded);
  if (spent) {
    flame->flags = (flame->flags | kWpnDestroyed) & ~kWpnLoaded;
    flame->index = -1;
    flame->ammoInClip = 0;
    x->flameCharge = 0;
    hitKind = 2;
  }
  int32_t protection = plan.shotRecord2;
  const int16_t damage = fire_HitSoldier(*x, &s, power, protection, f, grade, hitKind);
  // The random number is drawn only after a damaging hit on a loaded flame thrower; then one case
  // in three sets off an extra impact.
  if (damage > 0 && spent && rnd_Next() % 3 == 0) {
    BarrageImpact rec;
    // The weapon's own index was set to -1 above, so its number is worked out from its place in
    // the weapon array.
    rec.weapon = int32_t(flame - g_units.weapons.data());
    rec.range = r;
    rec.ammoKind = 4;
    rec.facing = 8;
    rec.tile = x->tile;
    rec.element = x->element;
    rec.targetKind = kImpactSoldier;
    rec.shooter = &s;
    rec.time = sim_BattleClock();
    fire_Impact(rec);
  }
  BurstRounds(w, s, rounds, f, x->tile, x->element, kImpactSoldier);
  COM_AddSuppression(x->tile, wpn_BlastInfluence(w.weaponType, plan.ammoKind), rounds, f, 0, s.side);
  return damage;
}

// Chooses the aspect, level and location struck before handing the hit to fire_HitVehicle.
// Protection comes from shotRecord2, as fire_ShootAtVehicle left it.
int16_t fire_DeliverAtVehicle(WeaponInstance& w, int32_t grade, int32_t rounds, int32_t heightClass,
                              SoldierInstance& s) {
  FirePlan& plan = s.fire;
  VehicleInstance* v = fire_PlanVehicle(plan);
  const VehicleType* vt = v ? veh_TypeOf(*v) : nullptr;
  const WeaponType* wt = g_units.Weapon(w.weaponType);
  if (!v || !vt || !wt || !veh_TeamOf(*v)) return 0;
  const uint8_t f = plan.direction < 10 ? plan.direction : 8;
  int32_t power = wpn_BandValue(w.weaponType, plan.ammoKind, plan.range);
  plan.effect = power;
  int32_t aspect = -1, level = 1;
  // A height class of 5 or more, or fire mode 1, fixes aspect 5 at level 2. Otherwise classes 2 to
  // 4 give level 2, -1 to 1 give level 1 and lower ones level 0.
  if (heightClass >= 5 || plan.fireMode == 1) {
    aspect = 5;
    level = 2;
  } else {
    level = heightClass >= 2 ? 2 : heightClass >= -1 ? 1 : 0;
  }
  int32_t location = 0;
  // On a hull-down vehicle with two mounts a grade of 3 or more goes to location 1; weaker hits
  // still take the weighted roll.
  if (veh_IsHullDown(*v, f, level) && vt->mounts >= 2 && grade >= 3) {
    location = 1;
  } else {
    const int32_t d = COM_Roll0To127();
    // With weights 80 and 30, rolls 0 to 79 give location 0, 80 to 109 location 1, and the rest
    // fall back to 0.
    location = d < vt->hitWeight[0] ? 0 : d < vt->hitWeight[0] + vt->hitWeight[1] ? 1 : 0;
  }
  if (aspect < 0) aspect = veh_FacingClass(*v, location, f);
  int32_t protection = plan.shotRecord2;
  const int16_t damage =
      fire_HitVehicle(*v, &s, plan.ammoKind, power, protection, f, grade, location, aspect, level, *wt);
  COM_AddSuppression(v->tile, wpn_BlastInfluence(w.weaponType, plan.ammoKind), rounds, f, 0, s.side);
  BurstRounds(w, s, rounds, f, v->tile, v->element, kImpactVehicle);
  return damage;
}

int16_t fire_DeliverAtPosition(WeaponInstance& w, int32_t rounds, SoldierInstance& s, int16_t tile, uint8_t element,
                               int32_t noBursts) {
  FirePlan& plan = s.fire;
  const WeaponType* wt = g_units.Weapon(w.weaponType);
  if (!wt || tile < 0 || size_t(tile) >= g_mapTiles.size()) return 0;
  const uint8_t facing = plan.fireMode == 1 ? 8 : (plan.direction < 10 ? plan.direction : 8);
  bool burstDidSomething = false;
  if (!noBursts) burstDidSomething = BurstRounds(w, s, rounds, facing, tile, element, kImpactPosition);
  int16_t damage = 0;
  const MapTile& mt = g_mapTiles[size_t(tile)];
  // A stray hit is looked for only when the last burst had no effect and the tile's masks show an
  // occupant.
  if (!burstDidSomething && rounds > 0 && (mt.occupied_mask | mt.occupied2_mask) != 0) {
    // One soldier standing there may catch a stray round.
    bool struck = false;
    for (uint8_t side = 0; side < 2 && !struck; ++side) {
      for (SoldierInstance& x : g_units.soldiers[side]) {
        if (x.tile != tile || x.health > kIncapacitated) continue;
        const TeamInstance* xt = fire_TeamOf(x);
        if (xt && team_IsVehicleTeam(*xt)) continue;
        // The lower the stance, the more is blended in: 300 at stance 0, 100 at stance 2 and
        // nothing at 3. Stance 0 is also ruled out in the test below.
        const int32_t c = COM_BlendValue(x.cover[facing], (3 - int32_t(x.stance)) * 100);
        if (!(COM_Roll1To511() > c && COM_Roll1To511() < plan.hitChance && x.stance != 0)) continue;
        // fire_DeliverAtSoldier reads its target from the plan, so the plan is pointed at the
        // bystander for one round and then restored whole, including the effect that call writes.
        const FirePlan saved = plan;
        plan.targetSoldier = x.index;
        plan.targetTeam = x.team;
        plan.targetSide = x.side;
        plan.targetVehicle = 255;
        const int32_t grade = COM_Roll1To511() > c ? 3 : 1;
        damage = fire_DeliverAtSoldier(w, grade, 1, s);
        plan = saved;
        struck = true;
        break;
      }
    }
  }
  // A position gets half the blast influence that a direct hit on a soldier or vehicle passes on.
  COM_AddSuppression(tile, wpn_BlastInfluence(w.weaponType, plan.ammoKind) / 2, rounds, facing, noBursts, s.side);
  return damage;
}
