// The soldier animation rules ("SolActn.txt"): which sequence of the soldier sprite set a soldier
// plays for his stance, the actions of his two action slots and the class of his weapon.
#pragma once
#include <cstdint>
#include <vector>

struct SoldierInstance;

inline constexpr int32_t kRuleAny = 99;  // "*": matches every value

// One rule, in file order.
struct AnimationRule {
  uint8_t stance = 255;      // 0 prone, 1 crouched, 2 standing, 255 none, 99 any
  int32_t action = 0;        // compared with the weapon slot's (slot 1) action code; 99 any
  int32_t action2 = 0;       // compared with the body slot's (slot 0) action code; 99 any
  int32_t weaponClass = -1;  // WeaponClass, 99 any, -1 matches no soldier
  int32_t animation = 0;     // a sequence index of the soldier sprite set
};

// Keyword conversions of the rule file's columns 2 to 5.
uint8_t spr_StanceFromKeyword(const char* word);  // 255 for an unknown word
int32_t spr_ActionFromKeyword(const char* word);  // 0 for an unknown word
int32_t spr_RuleWeaponClass(const char* word);    // -1 for an unknown word

// Reads "SolActn.txt" from the database folder into the rule list (replacing it). Without the
// file the list is empty. A line with fewer than five fields is skipped.
void spr_LoadAnimationRules();
// Parses the rule file's text: one rule per line, five fields separated by tabs.
std::vector<AnimationRule> spr_ParseAnimationRules(const char* text);
void spr_SetAnimationRules(std::vector<AnimationRule> rules);
const std::vector<AnimationRule>& spr_AnimationRules();
void spr_FreeAnimationRules();

// The first rule that matches, or -1.
int32_t spr_FindAnimation(uint8_t stance, int32_t weaponAction, int32_t bodyAction, int32_t weaponClass);
// The class of the soldier's current weapon (the fire plan's slot); types 77 to 80 count as class 2;
// -1 without a slot, an instance or a type.
int32_t spr_SoldierWeaponClass(const SoldierInstance& soldier);
// The animation the soldier's present state calls for, or -1.
int32_t spr_PickAnimation(const SoldierInstance& soldier);
