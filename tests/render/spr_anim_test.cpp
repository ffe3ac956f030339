// Soldier animation rules: the rule file's keywords and fields, the first-match lookup and the
// weapon class of a soldier.
#include <gtest/gtest.h>

#include <vector>

#include "data/db.h"
#include "render/spr_anim.h"

namespace {

TEST(AnimationRules, FieldsAndKeywordsOfEachLine) {
  const std::string longWord(100, 'X');
  const std::string text =
      "12\t*\t*\t*\t*\r\n"
      "7\tSOL_STANCE_PRONE\tSOL_ACT_FIRE\tSOL_ACT_MOVE_FAST\tWEAP_TYPE_LT_MG\n"
      "3\tSOL_STANCE_CROUCH\n"  // fewer than five fields: skipped
      "\n"
      "5\tsol_stance_stand\tSOL_ACT_UNKNOWN\t" +
      longWord +
      "\tWEAP_TYPE_BOW\r\n"
      "-4\tSOL_STANCE_NONE\tSOL_ACT_DRIVE\tSOL_ACT_NONE\tWEAP_TYPE_QV";  // no line end after the last rule
  const std::vector<AnimationRule> rules = spr_ParseAnimationRules(text.c_str());
  ASSERT_EQ(rules.size(), 4u);
  struct Want {
    int32_t animation;
    uint8_t stance;
    int32_t action, action2, weaponClass;
  };
  const Want want[] = {
      {12, 99, 99, 99, 99},
      {7, 0, 12, 21, 13},
      {5, 255, 0, 0, -1},  // keywords are exact: wrong case and unknown words
      {-4, 255, 17, 0, 0},
  };
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(rules[i].animation, want[i].animation) << i;
    EXPECT_EQ(rules[i].stance, want[i].stance) << i;
    EXPECT_EQ(rules[i].action, want[i].action) << i;
    EXPECT_EQ(rules[i].action2, want[i].action2) << i;
    EXPECT_EQ(rules[i].weaponClass, want[i].weaponClass) << i;
  }
}

TEST(AnimationRules, FirstMatchingRuleGivesTheAnimation) {
  spr_SetAnimationRules(
      spr_ParseAnimationRules("6\tSOL_STANCE_STAND\tSOL_ACT_FIRE\t*\tWEAP_TYPE_RIFLE\n"
                              "4\tSOL_STANCE_PRONE\t*\tSOL_ACT_MOVE_SLOW\t*\n"
                              "9\t*\tSOL_ACT_FIRE\t*\t*\n"
                              "2\tSOL_STANCE_STAND\t*\t*\t*\n"));
  struct Case {
    uint8_t stance;
    int32_t weaponAction, bodyAction, weaponClass;
    int32_t want;
  };
  const Case cases[] = {
      {2, 12, 1, 1, 6},   // the first rule
      {2, 12, 1, 3, 9},   // another class falls to the next rule that matches
      {0, 1, 19, -1, 4},  // any weapon, even none
      {0, 1, 20, 1, -1},  // nothing matches
      {2, 1, 1, 1, 2},   {1, 12, 1, -1, 9},
  };
  for (const Case& c : cases)
    EXPECT_EQ(spr_FindAnimation(c.stance, c.weaponAction, c.bodyAction, c.weaponClass), c.want)
        << int(c.stance) << " " << c.weaponAction << " " << c.bodyAction << " " << c.weaponClass;
  spr_SetAnimationRules(spr_ParseAnimationRules("12\t*\t*\t*\t*\n"));
  EXPECT_EQ(spr_FindAnimation(1, 3, 21, 7), 12);
  spr_FreeAnimationRules();
  EXPECT_EQ(spr_FindAnimation(1, 3, 21, 7), -1);
}

TEST(AnimationRules, WeaponClassOfTheSoldiersCurrentWeapon) {
  const std::vector<WeaponType> savedTypes = g_units.weaponTypes;
  const std::vector<WeaponInstance> savedWeapons = g_units.weapons;
  g_units.weaponTypes.assign(81, WeaponType{});
  for (int i = 0; i < 81; ++i) g_units.weaponTypes[size_t(i)].weaponClass = kWeapMg;
  g_units.weapons.assign(3, WeaponInstance{});
  g_units.weapons[0].weaponType = 5;
  g_units.weapons[1].weaponType = 78;   // counts as a semi-automatic
  g_units.weapons[2].weaponType = 200;  // no such type
  struct Case {
    uint8_t slot;
    int16_t instance;
    int32_t want;
  };
  const Case cases[] = {{0, 0, kWeapMg}, {1, 1, kWeapSemiAuto}, {0, 2, -1}, {255, 0, -1},
                        {7, 0, -1},      {2, -1, -1},           {2, 3, -1}};
  for (const Case& c : cases) {
    SoldierInstance s;
    s.fire.slot = c.slot;
    if (c.slot < kSoldierWeaponSlots) s.weapons[c.slot] = c.instance;
    EXPECT_EQ(spr_SoldierWeaponClass(s), c.want) << int(c.slot) << " " << c.instance;
  }
  // The pick uses the stance and both action slots.
  spr_SetAnimationRules(spr_ParseAnimationRules("3\tSOL_STANCE_CROUCH\tSOL_ACT_AIM\tSOL_ACT_TURN\tWEAP_TYPE_MG\n"));
  SoldierInstance s;
  s.stance = 1;
  s.slots[1].code = 11;
  s.slots[0].code = 3;
  s.fire.slot = 0;
  s.weapons[0] = 0;
  EXPECT_EQ(spr_PickAnimation(s), 3);
  s.slots[0].code = 1;
  EXPECT_EQ(spr_PickAnimation(s), -1);
  spr_FreeAnimationRules();
  g_units.weaponTypes = savedTypes;
  g_units.weapons = savedWeapons;
}

}  // namespace
