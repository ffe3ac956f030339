// Weapon range tables: band, fall-off and blast values, engagement, fire and strength values,
// firing rate, the first ammunition kind and the reset of a weapon pool entry.
#include "sim/wpn.h"

#include <gtest/gtest.h>

#include "data/db.h"
#include "data/instance_types.h"

namespace {

// A rifle-like weapon: AP in four bands 100/200/300/400 valued 40/20/10/5, base value 80;
// HE with a blast radius of 10; smoke (SM) usable with band values of 0; no HT or SP.
WeaponRangeTable Rifle() {
  WeaponRangeTable w;
  w.index = 7;
  w.weaponClass = kWeapRifle;
  const int16_t limits[4] = {100, 200, 300, 400};
  for (int k : {0, 1, 3}) {
    w.targetCode[k] = 0;
    w.baseValue[k] = 80;
    for (int b = 0; b < 4; ++b) w.bandLimit[b][k] = limits[b];
  }
  const int32_t ap[4] = {40, 20, 10, 5};
  for (int b = 0; b < 4; ++b) w.bandValue[b][0] = ap[b];
  for (int b = 0; b < 4; ++b) w.bandValue[b][1] = 50;
  w.blastRadius[1] = 10;
  const int32_t quarters[4] = {100, 60, 30, 10};
  for (int q = 0; q < 4; ++q) w.blastValue[q][1] = quarters[q];
  return w;
}

TEST(WeaponRanges, BandValueByRange) {
  WeaponRangeTable w = Rifle();
  w.minimumRange[0] = 20;
  struct Case {
    int32_t k, range, want;
  } cases[] = {
      {0, 20, 40},                                           // at the minimum range
      {0, 19, 0},                                            // below it
      {0, 100, 40},                                          // a limit belongs to its own band
      {0, 150, 30},                                          // half way between 40 and 20
      {0, 175, 25}, {0, 200, 20}, {0, 400, 5}, {0, 401, 0},  // beyond the last band
      {2, 50, 0},                                            // no ammunition of the kind
      {-1, 50, 0},  {9, 50, 0},                              // not a kind at all
  };
  for (const Case& c : cases) EXPECT_EQ(wpn_BandValue(w, c.k, c.range), c.want) << c.k << " at " << c.range;
  w.weaponClass = kWeapHandToHand;  // no interpolation: the band's own value
  EXPECT_EQ(wpn_BandValue(w, 0, 150), 20);
  w.weaponClass = kWeapRifle;
  w.bandLimit[1][0] = 100;  // two equal limits: the band's value, no division by zero
  EXPECT_EQ(wpn_BandValue(w, 0, 100), 40);
}

TEST(WeaponRanges, FalloffToAQuarter) {
  WeaponRangeTable w = Rifle();
  EXPECT_EQ(wpn_FalloffValue(w, 0, 50), 80);
  EXPECT_EQ(wpn_FalloffValue(w, 0, 250), 50);
  EXPECT_EQ(wpn_FalloffValue(w, 0, 300), 40);
  EXPECT_EQ(wpn_FalloffValue(w, 0, 350), 30);
  EXPECT_EQ(wpn_FalloffValue(w, 0, 450), 0);
  EXPECT_EQ(wpn_FalloffValue(w, 2, 50), 0);
  w.weaponClass = kWeapHandToHand;
  EXPECT_EQ(wpn_FalloffValue(w, 0, 350), 80);
}

TEST(WeaponRanges, BlastValueByQuarter) {
  WeaponRangeTable w = Rifle();
  struct Case {
    int32_t distance, want;
  } cases[] = {{0, 50},  // the burst itself: band value 0
               {2, 100}, {3, 60}, {5, 60}, {6, 30}, {7, 30}, {8, 10}, {10, 10}, {11, 0}};
  for (const Case& c : cases) EXPECT_EQ(wpn_BlastValue(w, 1, c.distance), c.want) << c.distance;
  w.blastRadius[1] = 2;  // quarter reaches 0, 2, 4, 6 by the 2q floor
  EXPECT_EQ(wpn_BlastValue(w, 1, 1), 60);
  EXPECT_EQ(wpn_BlastValue(w, 2, 0), 0);
  EXPECT_EQ(wpn_BlastInfluence(w, 1), 2000);
  w.blastValue[0][1] = 1;
  EXPECT_EQ(wpn_BlastInfluence(w, 1), 10);
  EXPECT_EQ(wpn_BlastInfluence(w, -1), 10);
}

TEST(WeaponRanges, CanEngage) {
  WeaponRangeTable w = Rifle();
  w.minimumRange[0] = 20;
  EXPECT_TRUE(wpn_CanEngage(w, -1, 0, 150));
  EXPECT_TRUE(wpn_CanEngage(w, 2, 0, 150));
  EXPECT_TRUE(wpn_CanEngage(w, 0, 0, 150));
  EXPECT_FALSE(wpn_CanEngage(w, 1, 0, 150));   // wrong target code
  EXPECT_FALSE(wpn_CanEngage(w, -1, 0, 10));   // below the minimum range
  EXPECT_FALSE(wpn_CanEngage(w, -1, 0, 401));  // out of range
  EXPECT_FALSE(wpn_CanEngage(w, -1, 2, 50));   // no such ammunition
  EXPECT_TRUE(wpn_CanEngage(w, -1, 3, 50));    // smoke has no band value and still engages
  w.bandValue[1][0] = 0;
  EXPECT_FALSE(wpn_CanEngage(w, -1, 0, 150));
  w = Rifle();
  w.baseValue[0] = 0;
  EXPECT_FALSE(wpn_CanEngage(w, -1, 0, 50));
}

TEST(WeaponRanges, StrengthValue) {
  WeaponRangeTable w = Rifle();
  w.bandValue[0][0] = 450;
  EXPECT_EQ(wpn_StrengthValue(w, 0, 0, 50), 22);  // 400 and more: a twentieth
  w.bandValue[0][0] = 300;
  EXPECT_EQ(wpn_StrengthValue(w, 0, 0, 50), 20);
  w.bandValue[0][0] = 19;
  EXPECT_EQ(wpn_StrengthValue(w, 0, 0, 50), 19);
  w.bandValue[0][0] = 450;
  w.fireFlags = 1;  // fire bit 0 keeps the value
  EXPECT_EQ(wpn_StrengthValue(w, 0, 0, 50), 450);
  EXPECT_EQ(wpn_StrengthValue(w, 0, 1, 50), 450);  // armoured targets are never banded
  // HE against a soft target: blast at the burst times the radius, not banded.
  w.fireFlags = 0;
  EXPECT_EQ(wpn_StrengthValue(w, 1, 0, 50), 500);
  EXPECT_EQ(wpn_StrengthValue(w, 1, 0, 500), 0);  // cannot engage there
  EXPECT_EQ(wpn_StrengthValue(w, 1, 1, 50), 50);  // against armour: the band value
  w.classValue = 1;                               // an anti-armour weapon halves against soft targets
  EXPECT_EQ(wpn_StrengthValue(w, 1, 0, 50), 250);
  w.classValue = 0;  // a soft-target weapon's small value quarters against armour
  w.bandValue[1][0] = 29;
  EXPECT_EQ(wpn_StrengthValue(w, 0, 1, 200), 7);  // 29 / 4
}

TEST(WeaponRanges, FireValueByTargetClass) {
  WeaponRangeTable w = Rifle();
  w.countB = 3;
  EXPECT_EQ(wpn_FireValue(w, 50, 0, 0), 0);  // no fire bits: nothing against soft targets
  w.fireFlags = 1;
  // AP at 50: fall-off 80 >> 4 = 5, band 40 >> 1 = 20, no blast.
  EXPECT_EQ(wpn_FireValue(w, 50, 0, 0), 3 * 25);
  EXPECT_EQ(wpn_FireValue(w, 50, 0, 1), 3 * (5 + 25) + 10 * 100);
  w.fireFlags = 4;
  EXPECT_EQ(wpn_FireValue(w, 50, 0, 1), 0 + 1 + 2 * 10 * 100);
  EXPECT_EQ(wpn_FireValue(w, 50, 2, 0), 3 * (80 / 32 + 40 / 4));
  // Armour: code 0 cannot take class 1, so the power curve of the band value.
  EXPECT_EQ(wpn_FireValue(w, 50, 1, 0), 42);  // 30^1.1
  w.targetCode[0] = 1;
  EXPECT_EQ(wpn_FireValue(w, 50, 1, 0), 350);
  EXPECT_EQ(wpn_FireValue(w, 50, 1, 3), 0);  // smoke
  EXPECT_EQ(wpn_FireValue(w, 50, 1, -1), 0);
}

TEST(WeaponRanges, FiringRateAndFirstKind) {
  WeaponRangeTable w = Rifle();
  w.countA = 10;
  w.countB = 2;
  w.timing[0] = 10, w.timing[1] = 50, w.timing[2] = 20;
  EXPECT_EQ(wpn_FiringRate(w), 12);  // 5 x 6000 / 240 x 0.1
  w.countB = 0;
  EXPECT_EQ(wpn_FiringRate(w), 1);  // no burst size
  w.countB = 2;
  w.timing[1] = -500;
  EXPECT_EQ(wpn_FiringRate(w), 1);  // divisor not positive
  w.timing[1] = 50;
  w.countA = 0;
  EXPECT_EQ(wpn_FiringRate(w), 1);  // below 1
  EXPECT_EQ(wpn_FirstAmmoKind(w), 0);
  w.targetCode[0] = w.targetCode[1] = -1;
  EXPECT_EQ(wpn_FirstAmmoKind(w), 3);
  w.targetCode[3] = -1;
  EXPECT_EQ(wpn_FirstAmmoKind(w), 5);
}

TEST(WeaponRanges, LoadedTypesAndUnknownIndexes) {
  const auto saved = g_units.weaponTypes;
  WeaponType t;
  t.weaponClass = kWeapRifle;
  t.clipSize = 10;
  t.roundsPerBurst = 2;
  t.time[0] = 10, t.time[1] = 50, t.time[2] = 20;
  for (int b = 0; b < 4; ++b) t.bandLimit[b][0] = int16_t(100 * (b + 1)), t.bandValue[b][0] = 40 - 10 * b;
  for (int b = 0; b < 4; ++b) t.bandLimit[b][1] = int16_t(200 * (b + 1)), t.bandValue[b][1] = 30;
  t.blastClass[1] = 1;  // indirect fire
  t.blastRadius[1] = 8;
  t.suppression[1] = 40;
  g_units.weaponTypes.assign(2, WeaponType{});
  g_units.weaponTypes[1] = t;
  WeaponRangeTable r;
  ASSERT_TRUE(wpn_RangeTableOf(1, r));
  EXPECT_EQ(r.index, 1);
  EXPECT_EQ(r.targetCode[0], 0);
  EXPECT_EQ(r.targetCode[1], 1);
  EXPECT_EQ(r.targetCode[2], -1);  // a kind without a range table has no ammunition
  EXPECT_EQ(wpn_BlastInfluence(1, 1), 800);
  EXPECT_EQ(wpn_BlastValue(1, 1, 8), 10);  // the last quarter
  EXPECT_EQ(wpn_BandValue(1, 0, 150), 35);
  EXPECT_EQ(wpn_FiringRate(1), 12);
  EXPECT_EQ(wpn_FirstAmmoKind(1), 0);
  EXPECT_FALSE(wpn_RangeTableOf(2, r));
  EXPECT_FALSE(wpn_RangeTableOf(-1, r));
  EXPECT_EQ(wpn_BandValue(5, 0, 150), 0);
  EXPECT_FALSE(wpn_CanEngage(-3, -1, 0, 150));
  EXPECT_EQ(wpn_FirstAmmoKind(99), 5);
  EXPECT_EQ(wpn_FiringRate(99), 1);
  g_units.weaponTypes = saved;
}

// The kept table follows every change of its weapon type's fields; inside a memo it is checked once,
// and the change is seen once the memo is closed.
TEST(WeaponRanges, KeptTablesFollowChangesOfTheirType) {
  const auto saved = g_units.weaponTypes;
  WeaponType t;
  t.weaponClass = kWeapRifle;
  for (int b = 0; b < 4; ++b) t.bandLimit[b][0] = int16_t(100 * (b + 1)), t.bandValue[b][0] = 40 - 10 * b;
  g_units.weaponTypes.assign(3, t);
  ASSERT_NE(wpn_RangeTable(2), nullptr);
  EXPECT_EQ(wpn_RangeTable(2)->bandLimit[3][0], 400);
  // Each field the table is built from, changed in turn.
  const struct {
    void (*change)(WeaponType&);
    bool (*seen)(const WeaponRangeTable&);
  } cases[] = {
      {[](WeaponType& w) { w.bandLimit[3][0] = 450; },
       [](const WeaponRangeTable& r) { return r.bandLimit[3][0] == 450; }},
      {[](WeaponType& w) { w.bandValue[0][0] = 55; }, [](const WeaponRangeTable& r) { return r.baseValue[0] == 55; }},
      {[](WeaponType& w) { w.blastClass[0] = 1; }, [](const WeaponRangeTable& r) { return r.targetCode[0] == 1; }},
      {[](WeaponType& w) { w.suppression[0] = 40; },
       [](const WeaponRangeTable& r) { return r.blastValue[0][0] == 40; }},
      {[](WeaponType& w) { w.blastRadius[0] = 6; }, [](const WeaponRangeTable& r) { return r.blastRadius[0] == 6; }},
      {[](WeaponType& w) { w.weaponClass = kWeapMg; },
       [](const WeaponRangeTable& r) { return r.weaponClass == kWeapMg; }},
      {[](WeaponType& w) { w.antiVehicle = 1; }, [](const WeaponRangeTable& r) { return r.classValue == 1; }},
      {[](WeaponType& w) { w.flags = 0x40; }, [](const WeaponRangeTable& r) { return r.flags == 0x40; }},
      {[](WeaponType& w) { w.time[2] = 9; }, [](const WeaponRangeTable& r) { return r.timing[2] == 9; }},
      {[](WeaponType& w) { w.clipSize = 7; }, [](const WeaponRangeTable& r) { return r.countA == 7; }},
      {[](WeaponType& w) { w.roundsPerBurst = 3; }, [](const WeaponRangeTable& r) { return r.countB == 3; }},
  };
  int n = 0;
  for (const auto& c : cases) {
    c.change(g_units.weaponTypes[2]);
    WeaponRangeTable r;
    ASSERT_TRUE(wpn_RangeTableOf(2, r));
    EXPECT_TRUE(c.seen(r)) << n;
    EXPECT_TRUE(c.seen(*wpn_RangeTable(2))) << n++;
  }
  {
    const WeaponTableMemo memo;
    EXPECT_EQ(wpn_RangeTable(1)->bandLimit[3][0], 400);
    g_units.weaponTypes[1].bandLimit[3][0] = 480;
    EXPECT_EQ(wpn_RangeTable(1)->bandLimit[3][0], 400);  // checked once in the memo
  }
  EXPECT_EQ(wpn_RangeTable(1)->bandLimit[3][0], 480);
  g_units.weaponTypes.resize(2);
  EXPECT_EQ(wpn_RangeTable(2), nullptr);
  EXPECT_EQ(wpn_RangeTable(1)->bandLimit[3][0], 480);
  g_units.weaponTypes = saved;
}

TEST(WeaponRanges, ResetWeaponInstanceFreesTheEntry) {
  const auto saved = g_units.weapons;
  g_units.weapons.assign(3, WeaponInstance{});
  WeaponInstance& w = g_units.weapons[2];
  w.index = 0;
  w.weaponType = 12;
  w.owner = 4, w.spare = 5, w.second = 6;
  w.spareByte = 3, w.vehicle = 1, w.mount = 1, w.gun = 2;
  w.flags = 0x1F;
  w.ammoLoaded = 1, w.ammoInClip = 9, w.heat = 200, w.word = 7;
  wpn_ResetWeaponInstance(2);
  EXPECT_EQ(w.index, 2);
  EXPECT_EQ(w.weaponType, -1);
  EXPECT_EQ(w.owner, -1);
  EXPECT_EQ(w.spare, -1);
  EXPECT_EQ(w.second, -1);
  EXPECT_EQ(w.spareByte, 255);
  EXPECT_EQ(w.mount, 255);
  EXPECT_EQ(w.gun, 255);
  EXPECT_EQ(w.flags, 0x10u);  // only the four state bits are cleared
  EXPECT_EQ(w.ammoLoaded, 255);
  EXPECT_EQ(w.ammoInClip, 0);
  EXPECT_EQ(w.heat, 0);
  EXPECT_EQ(w.word, 0);
  wpn_ResetWeaponInstance(3);  // outside the pool: ignored
  wpn_ResetWeaponInstance(-1);
  g_units.weapons = saved;
}

}  // namespace
