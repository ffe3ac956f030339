// Value bands, ratio score, visibility under the rules and rounds left in hand.
#include "sim/readout.h"

#include "map/ai_types.h"
#include "data/db.h"
#include "data/instance_types.h"
#include "data/setup.h"
#include "sim/sol.h"
#include "sim/sol_weapon.h"

SetupRuleValues sim_CopyRuleValues(const GameSetup& setup) {
  SetupRuleValues v;
  v.strength[0] = setup.strength[0];
  v.strength[1] = setup.strength[1];
  for (int i = 0; i < kSetupRuleFlags; ++i) v.ruleFlags[i] = setup.ruleFlags[i];
  v.timeLimit = setup.timeLimit;
  return v;
}

uint8_t sim_ValueBand(int32_t v) {
  return v <= 162 ? 0 : v <= 214 ? 1 : v <= 256 ? 2 : v <= 298 ? 3 : v <= 350 ? 4 : 5;
}

int32_t sim_BandValue(int8_t band) {
  static const int32_t values[6] = {140, 198, 243, 283, 331, 398};
  return band >= 0 && band <= 5 ? values[band] : 511;
}

int32_t sim_RatioScore(int32_t a, int32_t b) {
  if (a <= 0) return 0;
  // Computed in 64 bits: the weighted terms of two large strengths overflow 32 bits.
  const int64_t sum = int64_t(a) + b;
  if (sum <= 0) return 128;  // a > 0 against a negative b at least as large: a beats it outright
  const int64_t s = a < b ? (1024 * int64_t(a) - 896 * int64_t(b)) / sum : (384 * int64_t(a) - 256 * int64_t(b)) / sum;
  return int32_t(s < 0 ? 0 : s > 128 ? 128 : s);
}

uint8_t sim_TeamVisibilityLevel(const SetupRuleValues* rules, const AiTeam* team) {
  if (!team || !team->instance) return 255;
  const TeamInstance& t = *team->instance;
  // The other side's see-the-enemy flag exposes every team of this side.
  if (rules && t.side <= 1 && rules->ruleFlags[kRuleSeeEnemy0 + (1 - t.side)]) return 4;
  return t.visibility;
}

int32_t sol_AmmoLeft(const SoldierInstance& s) {
  const uint8_t slot = s.fire.slot;
  if (slot >= kSoldierWeaponSlots) return 0;
  const WeaponInstance* w = sol_Weapon(s.weapons[slot]);
  if (!w) return 0;
  const uint8_t kind = s.fire.ammoKind;
  if (kind >= kAmmoKinds) return 0;
  const WeaponType* type = g_units.Weapon(w->weaponType);
  if (!type) return 0;
  int32_t count = 0;
  if (w->vehicle == 255) {
    count = s.stock[slot][kind];
  } else if (s.side <= 1 && w->vehicle < g_units.vehicles[s.side].size() && w->mount <= 1 && w->gun <= 2) {
    count = g_units.vehicles[s.side][w->vehicle].mounts[w->mount].stock[w->gun][kind];
  }
  // Shells loaded one at a time are counted singly.
  if ((type->flags & kWeapFlagLoadSingly) && (kind == kAmmoHE || kind == kAmmoHT)) return count;
  return type->clipSize * count + w->ammoInClip + ((w->flags & kWpnLoaded) ? 1 : 0);
}
