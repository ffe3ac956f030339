// Soldier animation rules: the rule file, its keywords and the first-match lookup.
#include "render/spr_anim.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "data/db.h"
#include "platform/fs/fs.h"
#include "shell/file.h"

namespace {

// Chooses the sequence a soldier plays by running his stance, two action codes and weapon class
// through a list of rules. Loading reads the file into one string, parses it into records and
// stores them here; spr_SetAnimationRules can fill the list directly instead. spr_PickAnimation
// gathers the four values from a soldier and spr_FindAnimation scans the list from the front. File
// order is therefore priority: a narrow rule has to stand before a broader one that also fits.
std::vector<AnimationRule> g_rules;

constexpr int kFieldChars = 79;  // each field is kept to 79 characters

struct Keyword {
  const char* word;
  int32_t value;
};

constexpr Keyword kActions[] = {
    {"SOL_ACT_NONE", 0},       {"SOL_ACT_REST", 1},       {"SOL_ACT_COWER", 2},       {"SOL_ACT_TURN", 3},
    {"SOL_ACT_PRONE", 4},      {"SOL_ACT_CROUCH", 5},     {"SOL_ACT_STAND", 6},       {"SOL_ACT_LOADER", 7},
    {"SOL_ACT_SPOTTER", 8},    {"SOL_ACT_AMMO", 9},       {"SOL_ACT_SETTING_UP", 10}, {"SOL_ACT_AIM", 11},
    {"SOL_ACT_FIRE", 12},      {"SOL_ACT_SURRENDER", 13}, {"SOL_ACT_LOAD", 14},       {"SOL_ACT_RELOAD", 15},
    {"SOL_ACT_REPAIR", 16},    {"SOL_ACT_DRIVE", 17},     {"SOL_ACT_MOVE_SLOW", 19},  {"SOL_ACT_MOVE_AVG", 20},
    {"SOL_ACT_MOVE_FAST", 21}, {"*", kRuleAny},
};
constexpr Keyword kStances[] = {
    {"SOL_STANCE_PRONE", 0},  {"SOL_STANCE_CROUCH", 1}, {"SOL_STANCE_STAND", 2},
    {"SOL_STANCE_NONE", 255}, {"*", kRuleAny},
};

int32_t Lookup(const Keyword* table, size_t n, const char* word, int32_t otherwise) {
  for (size_t i = 0; i < n; ++i)
    if (std::strcmp(table[i].word, word) == 0) return table[i].value;
  return otherwise;
}

bool Matches(int32_t rule, int32_t value) { return rule == kRuleAny || rule == value; }

}  // namespace

uint8_t spr_StanceFromKeyword(const char* word) { return uint8_t(Lookup(kStances, std::size(kStances), word, 255)); }
int32_t spr_ActionFromKeyword(const char* word) { return Lookup(kActions, std::size(kActions), word, 0); }
int32_t spr_RuleWeaponClass(const char* word) {
  return std::strcmp(word, "*") == 0 ? kRuleAny : db_WeaponClassFromKeyword(word);
}

std::vector<AnimationRule> spr_ParseAnimationRules(const char* text) {
  std::vector<AnimationRule> rules;
  for (const char* line = text; line && *line;) {
    // Stops at the newline or at the text's closing zero, so a last line without a newline is
    // still parsed.
    const char* end = line + std::strcspn(line, "\n");
    // The line's fields: runs of characters other than blanks, each kept to 79 characters.
    std::string fields[5];
    int count = 0;
    // Text after the fifth field is ignored. Trailing blanks add no field, because the run found
    // after them is empty.
    for (const char* p = line; p < end && count < 5;) {
      while (p < end && (*p == '\t' || *p == ' ' || *p == '\r')) ++p;
      const char* start = p;
      while (p < end && *p != '\t' && *p != ' ' && *p != '\r') ++p;
      if (p > start) fields[count++].assign(start, size_t(std::min<ptrdiff_t>(p - start, kFieldChars)));
    }
    if (count == 5) {
      AnimationRule r;
      r.animation = int32_t(std::strtol(fields[0].c_str(), nullptr, 10));
      r.stance = spr_StanceFromKeyword(fields[1].c_str());
      r.action = spr_ActionFromKeyword(fields[2].c_str());
      r.action2 = spr_ActionFromKeyword(fields[3].c_str());
      r.weaponClass = spr_RuleWeaponClass(fields[4].c_str());
      rules.push_back(r);
    }
    // Steps over the newline; at the closing zero it stays put, which ends the loop.
    line = *end ? end + 1 : end;
  }
  return rules;
}

void spr_LoadAnimationRules() {
  // Cleared before the early returns, so a failed load cannot leave the rules of an earlier one in
  // force.
  g_rules.clear();
  const char* base = file_GamePath(0);
  if (!base) return;
  std::FILE* f = pf::fs_OpenStream(std::string(base) + "SolActn.txt", "r");
  if (!f) return;
  std::string text;
  char buffer[4096];
  for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;) text.append(buffer, n);
  std::fclose(f);
  g_rules = spr_ParseAnimationRules(text.c_str());
}

void spr_SetAnimationRules(std::vector<AnimationRule> rules) { g_rules = std::move(rules); }
const std::vector<AnimationRule>& spr_AnimationRules() { return g_rules; }
void spr_FreeAnimationRules() { g_rules = {}; }

int32_t spr_FindAnimation(uint8_t stance, int32_t weaponAction, int32_t bodyAction, int32_t weaponClass) {
  for (const AnimationRule& r : g_rules)
    if (Matches(r.stance, stance) && Matches(r.action, weaponAction) && Matches(r.action2, bodyAction) &&
        Matches(r.weaponClass, weaponClass))
      return r.animation;
  return -1;
}

int32_t spr_SoldierWeaponClass(const SoldierInstance& soldier) {
  const uint8_t slot = soldier.fire.slot;
  // Both the slot and the instance index are range-checked before use, as either may stand for no
  // weapon.
  if (slot >= kSoldierWeaponSlots) return -1;
  const int16_t index = soldier.weapons[slot];
  if (index < 0 || size_t(index) >= g_units.weapons.size()) return -1;
  const int32_t type = g_units.weapons[size_t(index)].weaponType;
  const WeaponType* t = g_units.Weapon(type);
  if (!t) return -1;
  // The type record is required even for 77 to 80: type 78 gives kWeapSemiAuto whatever class its
  // record holds, but without a record the result is already -1.
  return type >= 77 && type <= 80 ? kWeapSemiAuto : t->weaponClass;
}

int32_t spr_PickAnimation(const SoldierInstance& soldier) {
  // Slot 1 goes in before slot 0: the weapon action is compared with a rule's action and the body
  // action with its action2. Swapping them would still compile but pick wrong sequences.
  return spr_FindAnimation(soldier.stance, soldier.slots[1].code, soldier.slots[0].code,
                           spr_SoldierWeaponClass(soldier));
}
