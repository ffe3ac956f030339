// The unit databases as the kit writes them: loading, record layouts and the consistency of the sample tables.
#include <gtest/gtest.h>

#include <cstring>

#include "base/bytes.h"
#include "data/db.h"
#include "tests/data/fixture.h"

namespace {

// Checks the unit tables from three directions: the loaders that fill the global g_units, the
// decoded sample files, and the byte layout of single records. Loading is guarded, so after a free
// the tables have to come back through the single loaders, which this first test does before it
// ends. The consistency test decodes into its own vectors and leaves the global tables alone. The
// layout test encodes records filled by hand and reads the bytes back at fixed offsets.
TEST(UnitDatabase, LoadsTheInstalledTablesOnce) {
  ASSERT_EQ(db_LoadGameData(), 1);
  EXPECT_GT(g_units.SoldierTypeCount(), 0);
  EXPECT_GT(g_units.VehicleTypeCount(), 0);
  EXPECT_GT(g_units.WeaponTypeCount(), 126);
  for (int side = 0; side < 2; ++side) {
    EXPECT_GT(g_units.TeamTypeCount(side), 0);
    EXPECT_EQ(g_units.teamTypeExtra[side].size(), g_units.teamTypes[side].size());
  }
  EXPECT_EQ(SupplyAmmoTable[0], 39);
  EXPECT_EQ(SupplyAmmoTable[3], 128);
  EXPECT_EQ(ActionExposureTable[12], 200);  // Fire
  EXPECT_EQ(ActionFatigueTable[21], 16);    // Run
  EXPECT_EQ(ScanArcMaskTable[3], 0xC7);
  EXPECT_EQ(TeamLevelTable[8], 50);
  // A second call loads nothing.
  const size_t before = g_units.weaponTypes.size();
  // Removing one entry leaves a trace: a second load that did any work would bring the count back
  // up.
  g_units.weaponTypes.pop_back();
  EXPECT_EQ(db_LoadGameData(), 1);
  EXPECT_EQ(g_units.weaponTypes.size(), before - 1);
  db_FreeGameData();
  EXPECT_TRUE(g_units.weaponTypes.empty());
  EXPECT_TRUE(g_units.teamTypeExtra[1].empty());
  // The tables come back through the single loaders (the start-up guard stays set).
  EXPECT_EQ(db_LoadWeaponTypes(), 1);
  EXPECT_EQ(db_LoadSoldierTypes(), 1);
  EXPECT_EQ(db_LoadVehicleTypes(), 1);
  EXPECT_EQ(db_LoadTeamDatabases(), 1);
  EXPECT_EQ(g_units.weaponTypes.size(), before);
}

// Every reference between the sample tables points at an existing record, and the fixed records exist.
TEST(UnitDatabase, SampleTablesAreConsistent) {
  std::vector<SoldierType> soldiers;
  std::vector<VehicleType> vehicles;
  std::vector<WeaponType> weapons;
  std::vector<TeamType> teams[2];
  std::vector<TeamTypeExtra> extra;
  KdbFile f;
  // Each load overwrites the one shared file object, so its table must be decoded before the next
  // load.
  auto load = [&](const std::string& name, const KdbLayout& l) {
    auto bytes = InstalledDatabase(name);
    EXPECT_EQ(kdb_Decode(bytes.data(), bytes.size(), l, f), KdbStatus::Ok) << name;
  };
  load(kSoldiersFile, db_SoldierLayout());
  db_DecodeSoldierTable(f, soldiers);
  load(kVehiclesFile, db_VehicleLayout());
  db_DecodeVehicleTable(f, vehicles);
  load(kWeaponsFile, db_WeaponLayout());
  db_DecodeWeaponTable(f, weapons);
  for (int s = 0; s < 2; ++s) {
    load(std::string(kTeamSidePrefix[s]) + kTeamsFile, db_TeamLayout());
    db_DecodeTeamTable(f, teams[s], extra);
  }
  // Stops the test here if the table is short, because entry 126 is indexed below.
  ASSERT_GT(weapons.size(), 126u);
  EXPECT_EQ(weapons[0].weaponClass, kWeapHandToHand);
  EXPECT_EQ(weapons[1].weaponClass, kWeapGrenade);
  EXPECT_GT(weapons[2].blastRadius[kAmmoHE], 0);
  EXPECT_GT(weapons[126].blastRadius[kAmmoHE], weapons[2].blastRadius[kAmmoHE]);
  // Every firearm of the sample makes a sound and shows a flash.
  for (int i = 3; i <= 21; ++i) {
    EXPECT_GE(weapons[size_t(i)].fireSound, 0) << i;
    EXPECT_GE(weapons[size_t(i)].effectClass, 0) << i;
  }
  for (const WeaponType& w : weapons) {
    EXPECT_GT(w.roundsPerBurst, 0);
    EXPECT_GE(w.effectClass, -1);
    EXPECT_LE(w.effectClass, 3);
    // Every kind a weapon fires reaches some range, its bands rising.
    for (int k = 0; k < kAmmoKinds; ++k) {
      // Kinds without firepower are skipped, so their range bands may stay empty. For the others
      // each limit must be strictly greater than the one before.
      if (w.firepower[k] <= 0) continue;
      EXPECT_GT(w.bandLimit[0][k], 0);
      for (int b = 1; b < kRangeBands; ++b) EXPECT_GT(w.bandLimit[b][k], w.bandLimit[b - 1][k]);
    }
  }

  // -1 means no weapon. The sign is tested before the cast, as a negative index would turn into a
  // huge unsigned one.
  auto validWeapon = [&](int32_t w) { return w == -1 || (w >= 0 && size_t(w) < weapons.size()); };
  for (const SoldierType& s : soldiers)
    for (int32_t w : s.weapon) EXPECT_TRUE(validWeapon(w));
  int aircraft[2] = {};
  for (const VehicleType& v : vehicles) {
    for (const auto& m : v.mount)
      for (int32_t w : m.weapon) EXPECT_TRUE(validWeapon(w));
    EXPECT_LE(v.mounts, 2);
    // Nations up to 3 count for side 0 and higher ones for side 1, the same split the team check
    // below uses.
    if (v.kind == kVehicleKindAircraft) ++aircraft[v.nation <= 3 ? 0 : 1];
  }
  EXPECT_EQ(aircraft[0], 1);
  EXPECT_EQ(aircraft[1], 1);
  // The wreck draws of a single battle's start pick from fixed vehicle types: none may be an aircraft.
  for (int t : {0, 2, 3, 5, 8, 9, 10, 11, 20, 22, 24, 6, 19, 42, 43, 45, 48, 49, 63})
    if (size_t(t) < vehicles.size()) {
      EXPECT_NE(vehicles[size_t(t)].kind, kVehicleKindAircraft) << t;
    }
  for (int side = 0; side < 2; ++side) {
    bool rifle = false, mg = false, mortar = false, gun = false, tank = false;
    for (const TeamType& t : teams[side]) {
      SCOPED_TRACE(t.name);
      // 255 marks a slot or vehicle that is not used; other values must index an existing record.
      for (uint8_t st : t.slotType) EXPECT_TRUE(st == 255 || st < soldiers.size());
      ASSERT_TRUE(t.vehicleType == 255 || t.vehicleType < vehicles.size());
      if (t.vehicleType != 255) {
        EXPECT_EQ(vehicles[t.vehicleType].nation <= 3 ? 0 : 1, side);
      }
      EXPECT_LE(t.fullStrength, kTeamMemberSlots);
      // The flags gather over all teams of a side, so one team of each sort is enough.
      rifle |= t.teamClass == 0;
      mg |= t.teamClass == 7;
      mortar |= t.teamClass == 8;
      gun |= t.teamClass >= 13 && t.teamClass <= 21;
      tank |= t.teamClass == 1 && t.vehicleType != 255;
    }
    EXPECT_TRUE(rifle && mg && mortar && gun && tank) << "side " << side;
  }
}

// Fields land at their offsets in the file bytes (little-endian), and the vehicle's nation is an i16.
TEST(UnitDatabase, RecordFieldsSitAtTheirOffsets) {
  VehicleType v;
  v.nation = 5;
  std::strcpy(v.hullPicture, "hullname");
  v.mount[1].weapon[2] = 77;
  v.mount[1].rounds[2][4] = 9;
  v.baseValue = 321;
  uint8_t vb[kVehicleTypeSize];
  db_EncodeVehicleType(v, vb);
  EXPECT_EQ(le::I16(vb + 36), 5);
  // Nine bytes take in the terminating zero after the eight letters.
  EXPECT_EQ(std::memcmp(vb + 38, "hullname", 9), 0);
  // A mount takes 168 bytes, so the second one's third weapon lies at 80 + 168 + 2 * 4.
  EXPECT_EQ(le::I32(vb + 80 + 168 + 8), 77);
  // The rounds hold five 16-bit counts for each weapon: weapon 2, kind 4 is 2 * 10 + 4 * 2 bytes
  // into the array.
  EXPECT_EQ(le::I16(vb + 92 + 168 + 20 + 8), 9);
  EXPECT_EQ(le::I16(vb + 464), 321);
  VehicleType back = db_DecodeVehicleType(vb);
  EXPECT_EQ(back.nation, 5);
  EXPECT_EQ(back.mount[1].rounds[2][4], 9);

  TeamType t;
  t.slotKind[9] = 4;
  t.vehicleType = 3;
  t.hazardClearing = 1;
  uint8_t tb[kTeamTypeSize];
  db_EncodeTeamType(t, tb);
  EXPECT_EQ(le::I32(tb + 140 + 36), 4);
  EXPECT_EQ(tb[182], 3);
  EXPECT_EQ(tb[254], 1);

  WeaponType w;
  w.firepower[4] = 55;
  w.flags = kWeapFlagLoadSingly;
  w.bandLimit[3][4] = 640;
  w.bandValue[2][1] = 70;
  w.effectClass = 3;
  w.fireSound = 12;
  uint8_t wb[kWeaponTypeSize];
  db_EncodeWeaponType(w, wb);
  EXPECT_EQ(le::I32(wb + 24), 3);
  EXPECT_EQ(le::I32(wb + 28), 12);
  EXPECT_EQ(le::I16(wb + 372 + 8), 55);
  EXPECT_EQ(wb[80], 0x10);
  // Band 3, kind 4 lies 3 * 10 + 4 * 2 bytes in, since the limits are 16-bit. The values in the
  // next check are 32-bit, so there a band takes 20 bytes.
  EXPECT_EQ(le::I16(wb + 164 + 30 + 8), 640);
  EXPECT_EQ(le::I32(wb + 204 + 40 + 4), 70);

  SoldierType s;
  s.rounds[3][1] = 2;
  s.baseValue = 12;
  uint8_t sb[kSoldierTypeSize];
  db_EncodeSoldierType(s, sb);
  EXPECT_EQ(le::I16(sb + 68 + 30 + 2), 2);
  EXPECT_EQ(le::I16(sb + 118), 12);
}

TEST(UnitDatabase, WeaponClassKeywords) {
  EXPECT_EQ(db_WeaponClassFromKeyword("WEAP_TYPE_QV"), 0);
  EXPECT_EQ(db_WeaponClassFromKeyword("WEAP_TYPE_PISTOL"), 11);
  EXPECT_EQ(db_WeaponClassFromKeyword("WEAP_TYPE_LT_MG"), 13);
  // A keyword that is not in the list gives -1, which cannot be mistaken for a class, as those
  // start at 0.
  EXPECT_EQ(db_WeaponClassFromKeyword("WEAP_TYPE_TANK"), -1);
  EXPECT_STREQ(db_AmmoKindWord(kAmmoSM), "SM");
}

}  // namespace
