// Hits on soldiers and vehicles: the damage roll, near misses, wounds, vehicle damage, the crew
// struck with it, and the credit of every success to the shooter and his crew.
#include <algorithm>
#include <cmath>

#include "map/ai_types.h"
#include "data/db.h"
#include "map/map.h"
#include "shell/res.h"
#include "shell/rnd.h"
#include "base/com.h"
#include "sim/fire.h"
#include "sim/fire_lookup.h"
#include "sim/sim_hook.h"
#include "sim/sol_eval.h"
#include "sim/sol_plan.h"
#include "sim/team_state.h"
#include "sim/team_status.h"
#include "sim/veh.h"

namespace {

// Settles what one hit does to its target. Soldiers and vehicles take the same path: power and
// protection are adjusted for grade and circumstances, fire_DamageRoll turns them into a result
// from 0 to 3, and that becomes a health state or vehicle damage and then a tally for the shooter.
// A vehicle hit ends by passing its remaining power to exposed crew through fire_HitSoldier. power
// and protection are references, so callers see the adjusted values.
constexpr int32_t kOrderAttack = 14;
constexpr int32_t kTextSniperFire = 28002;

bool HandToHand(const SoldierInstance* s) { return s && s->fire.slot == 4; }

// The grade rules of a hit from one of the eight facings: grazes lose half the protection from the
// power, good hits pass the protection, hits in full pass it with half again the power.
void ApplyGradeToProtection(int32_t grade, int32_t& power, int32_t& protection) {
  // Protection is not used up here: with power 40 and protection 20 a graze leaves power 30, and
  // the damage roll still sets it against 20. Grade 2 matches no branch and changes nothing.
  if (grade == 0 || grade == 1)
    power = protection < power ? power - protection / 2 : 0;
  else if (grade == 3)
    protection = 0;
  else if (grade == 4) {
    power = int32_t(std::trunc(power * 1.5));
    protection = 0;
  }
}

// Battle tallies: soldiers in states 1, 3, 4, 5 and the others; vehicles of kind 1, 4 and others.
int TallyForSoldier(const SoldierInstance& x) {
  return (x.state == 1 || x.state == 3 || x.state == 4 || x.state == 5) ? 4 : 3;
}
int TallyForVehicle(int32_t kind) { return kind == 4 ? 2 : kind == 1 ? 0 : 1; }

void AddTally(SoldierInstance& s, int tally, int32_t amount) {
  s.tallies[tally] = int16_t(std::clamp<int32_t>(s.tallies[tally] + amount, INT16_MIN, INT16_MAX));
}

// One more soldier of the shooter's crew shares the credit: the shooter three times in o, the
// loader three, the spotter two, the fourth post or the leader two.
void ShareCredit(SoldierInstance& shooter, const TeamInstance& team, int tally, int32_t amount) {
  // o is the total weight, and the draw falls into fixed bands: 0-2 shooter, 3-5 loader, 6-7
  // spotter, 8-9 fourth post or leader. Without a spotter o stops at 6, so the fourth post gets
  // nothing. A share drawn by the shooter comes on top of the credit his caller already gave him.
  int32_t o = 3;
  if (team.roles[kPostGunner] == shooter.index && shooter.fire.slot == 0 && team.roles[kPostLoader] != -1) {
    o = 6;
    if (team.roles[kPostSpotter] != -1) {
      o = 8;
      if (team.roles[kPostFourth] != -1 || team.roles[kPostLeader] != -1) o = 10;
    }
  }
  const int32_t u = rnd_Next() % o;
  SoldierInstance* chosen = nullptr;
  if (u < 3)
    chosen = &shooter;
  else if (u < 6)
    chosen = team_SoldierAt(team.side, team.roles[kPostLoader]);
  else if (u < 8)
    chosen = team_SoldierAt(team.side, team.roles[kPostSpotter]);
  else {
    chosen = team_SoldierAt(team.side, team.roles[kPostFourth]);
    if (!chosen) chosen = team_SoldierAt(team.side, team.roles[kPostLeader]);
  }
  if (chosen) AddTally(*chosen, tally, amount);
}

void NearMiss(SoldierInstance& x, int32_t power) {
  x.stress = COM_BlendValue(x.stress, power);
  sol_UpdateCondition(x, 0);
}

bool OnMapAndFit(const SoldierInstance& s) {
  return s.tile >= 0 && s.health < kIncapacitated && !(s.state >= 6 && s.state <= 8);
}

}  // namespace

// From power a, protection b and toughness c, gives 0 for no effect up to 3 for the worst. One
// draw decides whether the hit gets through, a second how bad it is.
int32_t fire_DamageRoll(int32_t a, int32_t b, int32_t c, bool isVehicle, int32_t k) {
  a += rnd_Next() % 7 - 3;
  if (a <= 0 || a + b <= 0) return 0;
  // q is the chance in 128 of getting through. Both formulas give 64 when a equals b; 30 against
  // 20 gives 128, a certain pass, while 18 against 20 gives 512 / 38 = 13.
  const int32_t q = a < b ? (1024 * a - 896 * b) / (a + b) : (384 * a - 256 * b) / (a + b);
  if (rnd_Next() % 128 >= q) return 0;
  int32_t m = 0, lightLimit = 0;
  if (isVehicle) {
    // A hit that barely got through meets more toughness: q 64 doubles c, q 256 halves it.
    c = c * 128 / q;
    m = rnd_Next() % std::max(1, c / 4 + a);
    lightLimit = a + c / 8;
  } else {
    // A higher k shrinks the range of the draw and with it the share of light results. With a 20,
    // c 10 and k 2 the range is 26: 0-10 gives 3, 11-20 gives 2, 21-25 gives 1.
    m = rnd_Next() % std::max(1, (5 - k) * c / 5 + a);
    lightLimit = a + c / 2;
  }
  if (a / 2 >= m) return 3;
  if (m <= a) return 2;
  return m <= lightLimit ? 1 : 0;
}

// Returns the value team_OnMemberHit reports for an incapacitating or fatal hit. A plain wound
// gives 0, just as a near miss does, so 0 does not mean the soldier is unhurt.
int16_t fire_HitSoldier(SoldierInstance& x, SoldierInstance* shooter, int32_t& power, int32_t& protection,
                        uint8_t facing, int32_t hitKind, int32_t weaponKind) {
  if (shooter == &x) return 0;
  TeamInstance* xt = fire_TeamOf(x);
  const uint8_t f = facing < 10 ? facing : 9;
  const bool handToHand = HandToHand(shooter);
  protection = handToHand ? 0 : x.protection[f];
  if (f < 8) {
    if (hitKind == 0 || hitKind == 1)
      ApplyGradeToProtection(1, power, protection);
    else if (hitKind == 3 || hitKind == 4)
      ApplyGradeToProtection(hitKind, power, protection);
  }
  // One personal protection item at most, by a weighted draw.
  int32_t d = rnd_Next() % 128;
  // Weights are shares of 128: with 32 and 64, draws 0-31 pick the first item, 32-95 the second,
  // and 96-127 none.
  if (d < x.personalWeight[0]) {
    protection = COM_BlendValue(protection, x.personalProtection[0]);
  } else {
    d -= x.personalWeight[0];
    if (d < x.personalWeight[1]) protection = COM_BlendValue(protection, x.personalProtection[1]);
  }
  // Storeys of a building absorb the hit unless a draw lets it through.
  const ElementType* et = map_ElementTypeOf(map_ElementTypeAt(x.tile, x.element));
  const int32_t h = et ? et->level : 0;
  // A building of level 3 lets one hit in three through. An absorbed hit returns before NearMiss,
  // so it adds no stress.
  if (h > 0 && !handToHand && rnd_Next() % h != 0) return 0;

  const int32_t experience = xt ? xt->experience : 0;
  if (COM_Roll1To511() < experience / 2 || (hitKind == 1 && rnd_Next() % 6 <= int32_t(x.stance))) {
    NearMiss(x, power);
    return 0;
  }
  const int32_t r = fire_DamageRoll(power, protection, x.body.physical / 32 + 1, false, hitKind);
  int16_t result = 0;
  if (r == 0) {
    NearMiss(x, power);
    return 0;
  }
  if (xt) {
    const int32_t health = r == 1 ? kWounded : r == 2 ? kIncapacitated : kDead;
    const int32_t out = team_OnMemberHit(*xt, x, health, weaponKind) & 0xFFFF;
    if (r >= 2) result = int16_t(out);
  }
  // The hit has taken effect by now; only the credit is withheld, for fire on one's own side or a
  // result below 1.
  if (!shooter || shooter->side == x.side || result < 1) return result;

  // Credit.
  const int tally = TallyForSoldier(x);
  AddTally(*shooter, tally, result);
  if (TeamInstance* st = fire_TeamOf(*shooter)) {
    // Bits 6 and 7 hold a counter that stops at 3; a further step would carry into bit 8.
    const uint32_t steps = (st->stressBits2 >> 6) & 3u;
    if (steps < 3) st->stressBits2 = (st->stressBits2 & ~0xC0u) | ((steps + 1) << 6);
    if (xt && team_IsOutOfAction(*xt) && st->newOrder.code != kOrderAttack)
      sim_PlaySoundCue(team_IsVehicleTeam(*st) ? 21 : 20, st);
    ShareCredit(*shooter, *st, tally, result);
    if (st->teamClass == 4 && xt && xt->membersPresent > 0) sim_TeamMessage(xt, res_GetString(kTextSniperFire), 2, 18);
  }
  return result;
}

// Returns the damage to the vehicle alone, without what happens to its crew. Fire from another
// team of the same side does damage but earns no credit.
int16_t fire_HitVehicle(VehicleInstance& v, SoldierInstance* shooter, uint8_t kind, int32_t& power, int32_t& protection,
                        uint8_t facing, int32_t grade, int32_t location, int32_t aspect, int32_t level,
                        const WeaponType& weaponType) {
  TeamInstance* vt = veh_TeamOf(v);
  const VehicleType* type = veh_TypeOf(v);
  if (!type) return 0;
  if (shooter && shooter->side == v.side && shooter->team == v.team) return 0;
  const uint8_t f = facing < 10 ? facing : 9;
  const int loc = location == 1 ? 1 : 0;
  const int asp = std::clamp<int32_t>(aspect, 0, 6);
  const int lvl = std::clamp<int32_t>(level, 0, 2);
  // The vehicle keeps its protection per direction in `cover`.
  protection = v.cover[shooter && shooter->fire.fireMode != 0 ? 8 : f];

  if (grade == 4 && rnd_Next() % 5 != 0) grade = 3;
  if (f < 8) ApplyGradeToProtection(grade, power, protection);

  int32_t armour = type->mount[loc].armour[asp][lvl];
  if (vt && f < 8) {
    const SoldierInstance* gunner = team_SoldierAt(vt->side, vt->roles[kPostGunner]);
    if (gunner && gunner->fireStatus == 28) armour /= 2;
  }
  protection += armour;
  if (loc == 1 && asp <= 1 && vt && vt->ai) {
    const AiTeamType t = vt->ai->type;
    if ((t == 11 || t == 12 || t == 13 || t == 19) && rnd_Next() % 4 == 0) protection += 10;
  }
  if (kind == 2 && type->htShield && ((loc == 1 && (asp == 2 || asp == 3)) || (loc == 0 && asp == 2)) &&
      rnd_Next() % 2 == 0)
    power /= 2;
  // Evasive driving.
  if (!(v.condition & kVehImmobilized) && (!shooter || shooter->fire.range > 80)) {
    const SoldierInstance* driver = team_SoldierAt(v.side, v.crew[1]);
    if (driver && COM_Roll1To511() < driver->body.experience / 2) power /= 2;
  }

  int32_t r = fire_DamageRoll(power, protection, type->toughness, true, grade);
  // Under 26 power, kind 0 against a vehicle of kind 1 turns 2 and 3 into 1, and 1 into 0.
  // Otherwise kind 0 under 51 power loses one step, but a 1 stays 1.
  if (kind == 0 && power < 26 && type->kind == 1)
    r = r > 1 ? 1 : 0;
  else if (kind == 0 && power < 51 && r > 1)
    r -= 1;

  const bool canImmobilise = !(v.condition & kVehImmobilized) && vt && team_IsVehicleTeam(*vt) && type->mobility != 0;
  int32_t damage = 0;
  // Reports the condition before the damage is applied and sums what veh_ApplyDamage returns; the
  // sum later decides the credit and the return value.
  auto apply = [&](int hitPart, int32_t damageKind, uint8_t quiet) {
    sim_OnVehicleCondition(v, uint8_t(damageKind));
    damage += veh_ApplyDamage(v, hitPart, damageKind, quiet);
  };
  auto minorWithCrew = [&] {
    apply(loc, kVehMinorDamage, 1);
    apply(loc, kVehMinorDamage, 0);
  };
  switch (r) {
    case 1:
      if (f == 9 && canImmobilise)
        apply(loc, kVehImmobilized, 0);
      else
        apply(loc, kVehMinorDamage, 0);
      break;
    case 2:
      if (loc == 0 && canImmobilise)
        apply(0, kVehImmobilized, 0);
      else
        minorWithCrew();
      break;
    case 3:
      apply(loc, vt && team_IsGunTeam(*vt) ? kVehDestroyed : kVehBurning, 0);
      break;
    default: {
      // Even a failed damage roll can do harm. At power 40 the heavy case needs one draw in ten
      // and then 20 of 40, about one such hit in twenty.
      bool heavy = false;
      if (power >= 31 && rnd_Next() % 10 == 0) heavy = rnd_Next() % power >= 20;
      bool immobilise = heavy && loc == 0;
      if (!heavy && loc == 0 && (kind == 1 || kind == 2) && power >= rnd_Next() % 30 + 5) {
        // A shooter within 8 whose step leads nearer the vehicle is closing on it.
        bool closing = false;
        if (shooter && shooter->fire.range <= 8 && shooter->slots[0].code >= 19 && shooter->slots[0].code <= 21) {
          const ActionSlot& step = shooter->slots[0];
          closing = map_PositionDistance(step.targetTile, int8_t(step.targetElement), v.tile, int8_t(v.element), 0) <
                    map_PositionDistance(shooter->tile, int8_t(shooter->element), v.tile, int8_t(v.element), 0);
        }
        immobilise = rnd_Next() % 5 == 0 || closing;
      }
      // A vehicle that cannot be immobilised, for instance because it already is, takes minor
      // damage in its place if its team is a vehicle or gun team.
      if (immobilise && canImmobilise)
        apply(0, kVehImmobilized, 0);
      else if ((immobilise || (heavy && loc == 1)) && vt && team_IsVehicleOrGunTeam(*vt))
        minorWithCrew();
      else if (!immobilise && !heavy && (kind == 0 || (kind == 4 && weaponType.weaponClass == kWeapGun)) &&
               power > 30 && armour * 4 > protection * 3)
        sim_PlayImpactSoundAt(v.tile, v.element);
      break;
    }
  }

  // Credit.
  if (shooter && shooter->side != v.side && damage > 0) {
    const int tally = TallyForVehicle(type->kind);
    AddTally(*shooter, tally, damage);
    if (TeamInstance* st = fire_TeamOf(*shooter)) {
      st->stressBits2 |= 0x38u;
      if (st->newOrder.code != kOrderAttack) sim_PlaySoundCue(team_IsVehicleTeam(*st) ? 21 : 20, st);
      ShareCredit(*shooter, *st, tally, damage);
    }
  }

  // Crew members exposed at the location struck.
  const bool turret = type->mounts >= 2;
  for (int i = 0; i < 7; ++i) {
    SoldierInstance* m = team_SoldierAt(v.side, v.crew[i]);
    if (!m || !OnMapAndFit(*m)) continue;
    // Posts 0, 2 and 3 are reached through location 1 when the type has two mounts or more. With
    // fewer mounts they are struck through location 0 like the rest, and a hit at location 1
    // reaches no one.
    const bool turretCrew = i == 0 || i == 2 || i == 3;
    const bool candidate = (loc == 1 && turret && turretCrew) || (loc == 0 && (!turretCrew || !turret));
    if (!candidate || v.crewExposed[i] != 1) continue;
    int32_t p = power, q = 0;
    if (COM_Roll1To511() <= m->cover[f]) {
      q = protection;
      if (type->mount[loc].exposure[asp] < COM_Roll1To511()) {
        protection -= armour;
        armour = 0;
      }
    }
    // Kind 2 keeps the grade from changing the power a second time. Credit for a crewman struck is
    // given inside this call.
    fire_HitSoldier(*m, shooter, p, q, f, 2, 1);
  }
  // Comes after the crew loop so that the statistics are brought up to date with its casualties.
  if (vt) team_UpdateStatistics(*vt);
  return int16_t(damage);
}
