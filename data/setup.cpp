// The game set-up record: construction and refresh from the preferences, storing back, the
// difficulty's strengths, copying to and from the saved settings block, paths and scores.
#include "data/setup.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/net_role.h"
#include "data/game.h"
#include "data/game_net.h"
#include "data/game_types.h"
#include "data/strat.h"
#include "shell/file.h"
#include "shell/pref.h"

namespace {

// Owns the one set-up record and moves its values between the preferences, a game's settings block
// and the paths of the chosen game. Creating or refreshing fills the record from the preferences.
// For a new game, game_BuildChosenPath has to run before game_StartChosenGame, which reads the
// paths left in the record and exports the rest as settings. A saved game goes the other way: its
// settings are imported after loading.
GameSetup* g_setup = nullptr;
// Null until game_SetListPathSource is called; list paths come out empty until then.
SetupListPathSource g_listPath = nullptr;

int32_t Pref(int32_t id) { return static_cast<int32_t>(pref_GetValue(id)); }
uint8_t PrefFlag(int32_t id) { return Pref(id) != 0 ? 1 : 0; }

// Null gives an empty name, and a longer one is cut to 25 characters and a zero.
void CopyName(char* dest, const char* src) { std::snprintf(dest, kSetupNameSize, "%s", src ? src : ""); }

// Steps shared by the constructor and the refresh: the end options, the time limit and the
// morale end option (by the record's game kind at this moment).
void EndOptionsFromPrefs(GameSetup* s) {
  s->ruleFlags[kRuleEndDeath] = PrefFlag(kPrefEndDeath);
  s->ruleFlags[kRuleEndTimer] = PrefFlag(kPrefEndTimer);
  s->ruleFlags[kRuleEndSDeath] = PrefFlag(kPrefEndSDeath);
  s->ruleFlags[kRuleEndSDWarn] = PrefFlag(kPrefEndSDWarn);
  s->timeLimit = Pref(kPrefTimerVal);
  // A newly created record still has game kind 0 and so reads kPrefEndCampMor. After a change of
  // kind the options must be read again to follow the other key.
  s->ruleFlags[kRuleEndMorale] = PrefFlag(s->gameKind == 1 ? kPrefEndBatMor : kPrefEndCampMor);
}

void StrengthsAndRulesFromPrefs(GameSetup* s) {
  s->difficulty = Pref(kPrefDiffLevel);
  // The preferences ending in O belong to side 0, those ending in P to side 1.
  s->strength[0] = Pref(kPrefStrengthO);
  s->strength[1] = Pref(kPrefStrengthP);
  s->ruleFlags[kRuleSeeEnemy0] = PrefFlag(kPrefSeeEnemyO);
  s->ruleFlags[kRuleSeeEnemy1] = PrefFlag(kPrefSeeEnemyP);
  s->ruleFlags[kRuleFullInfo0] = PrefFlag(kPrefFullInfoO);
  s->ruleFlags[kRuleFullInfo1] = PrefFlag(kPrefFullInfoP);
  s->ruleFlags[kRuleObey0] = PrefFlag(kPrefObeyO);
  s->ruleFlags[kRuleObey1] = PrefFlag(kPrefObeyP);
  s->ruleFlags[kRuleFear0] = PrefFlag(kPrefFearO);
  s->ruleFlags[kRuleFear1] = PrefFlag(kPrefFearP);
  s->ruleFlags[kRuleInitiative0] = PrefFlag(kPrefInitiativeO);
  s->ruleFlags[kRuleInitiative1] = PrefFlag(kPrefInitiativeP);
}

// "%s%s" of a game folder's path and a name; an empty text when the folder is missing or the
// result does not fit.
void FolderPlusName(char* out, int32_t folder, const char* name) {
  out[0] = 0;
  const DirectoryRef* ref = file_GameFolder(folder);
  const char* path = ref ? file_FolderPath(*ref) : nullptr;
  if (!path) return;
  // No separator is put between the two parts, so the folder path has to end with its own.
  const int n = std::snprintf(out, kSetupPathSize, "%s%s", path, name);
  // snprintf returns the length it needed, so 260 or more means the text was cut. It is emptied
  // because a cut path could name a different file.
  if (n < 0 || n >= kSetupPathSize) out[0] = 0;
}

void ListEntryPath(char* out) {
  out[0] = 0;
  // The source may have written something before it failed, so the text is cleared again.
  if (g_listPath && !g_listPath(out)) out[0] = 0;
  out[kSetupPathSize - 1] = 0;
}

}  // namespace

GameSetup* game_Setup() { return g_setup; }

bool game_ShowEverything() { return g_setup && g_setup->showEverything != 0; }

GameSetup* game_CreateSetup() {
  // A second call reuses the same object, so pointers from game_Setup stay valid.
  if (!g_setup) g_setup = new GameSetup;
  return game_ResetSetup(g_setup);
}

// Pointers handed out earlier dangle after this; game_Setup returns null until the next create.
// Calling it twice is harmless.
void game_FreeSetup() {
  delete g_setup;
  g_setup = nullptr;
}

// Not a full reset: gameKind, listChoice, copiedBattle and both built paths keep their values.
GameSetup* game_ResetSetup(GameSetup* s) {
  s->network = game_NetServices().isLobbyLaunched() ? 1 : 0;
  CopyName(s->playerName, pref_GetText(kPrefPlayerName));
  // Must not store: the strengths and rules are only read further down, so storing here would
  // overwrite the preferences with the record's old values.
  game_SetSideAndStore(s, Pref(kPrefPlayerSide), false);
  s->otherName[0] = 0;
  EndOptionsFromPrefs(s);
  s->zoomedOut = 0;
  s->battleStarted = 1;
  StrengthsAndRulesFromPrefs(s);
  std::memset(s->flags, 0, sizeof s->flags);
  s->fileName[0] = 0;
  return s;
}

// The refresh leaves the network flag, the other player's name and the chosen file alone, unlike
// game_ResetSetup.
void game_InitSetupFromPrefs(GameSetup* s) {
  // In a lobby-launched game the name already in the record stays.
  if (!game_NetServices().isLobbyLaunched()) CopyName(s->playerName, pref_GetText(kPrefPlayerName));
  game_SetSideAndStore(s, Pref(kPrefPlayerSide), false);
  EndOptionsFromPrefs(s);
  StrengthsAndRulesFromPrefs(s);
}

void game_SetSideAndStore(GameSetup* s, int32_t side, bool store) {
  // Other negative sides lose their sign, so -2 becomes 2. Negating in 64 bits avoids overflow for
  // the smallest int32_t.
  if (side != -1) s->localSide = static_cast<uint8_t>(side < 0 ? -int64_t(side) : side);
  if (!store) return;
  // With side -1 the stored side stays as it is, while the rule values below are still written.
  if (side != -1) pref_SetValue(kPrefPlayerSide, static_cast<int32_t>(s->localSide));
  pref_SetValue(kPrefStrengthP, s->strength[1]);
  pref_SetValue(kPrefStrengthO, s->strength[0]);
  pref_SetValue(kPrefSeeEnemyP, s->ruleFlags[kRuleSeeEnemy1]);
  pref_SetValue(kPrefFullInfoP, s->ruleFlags[kRuleFullInfo1]);
  pref_SetValue(kPrefObeyP, s->ruleFlags[kRuleObey1]);
  pref_SetValue(kPrefInitiativeP, s->ruleFlags[kRuleInitiative1]);
  pref_SetValue(kPrefSeeEnemyO, s->ruleFlags[kRuleSeeEnemy0]);
  pref_SetValue(kPrefFullInfoO, s->ruleFlags[kRuleFullInfo0]);
  pref_SetValue(kPrefObeyO, s->ruleFlags[kRuleObey0]);
  pref_SetValue(kPrefInitiativeO, s->ruleFlags[kRuleInitiative0]);
  pref_SetValue(kPrefEndTimer, s->ruleFlags[kRuleEndTimer]);
  pref_SetValue(kPrefEndSDeath, s->ruleFlags[kRuleEndSDeath]);
  pref_SetValue(kPrefEndSDWarn, s->ruleFlags[kRuleEndSDWarn]);
  // The morale option's key follows the game kind of the global record.
  const bool single = g_setup && g_setup->gameKind == 1;
  pref_SetValue(single ? kPrefEndBatMor : kPrefEndCampMor, s->ruleFlags[kRuleEndMorale]);
  pref_SetValue(kPrefTimerVal, s->timeLimit);
}

void game_SetDifficulty(GameSetup* s, int32_t d) {
  s->difficulty = d;
  // Level 3 keeps the strengths already set.
  if (d == 3) return;
  int32_t p = d, o = d;
  if (d == 0)
    p = 4, o = 0;
  else if (d == 1)
    p = 2, o = 2;
  else if (d == 2)
    p = 0, o = 4;
  // p goes to the local side and o to the opponent, so localSide must be set first. Difficulty 0
  // with local side 1 gives strength[0] = 0 and strength[1] = 4.
  const int local = s->localSide ? 1 : 0;
  s->strength[local] = p;
  s->strength[1 - local] = o;
}

int32_t game_ExportSetup(const GameSetup* s, GameSettings* g) {
  g->localSide = s->localSide;
  g->network = s->network;
  g->difficulty = s->difficulty;
  g->strength[0] = s->strength[0];
  g->strength[1] = s->strength[1];
  // Both memcpy calls, here and in game_ImportSetup, use the record's size and rely on the two
  // arrays being equally large.
  static_assert(sizeof g->ruleFlags == sizeof s->ruleFlags);
  std::memcpy(g->ruleFlags, s->ruleFlags, sizeof s->ruleFlags);
  g->timeLimit = s->timeLimit;
  g->gameKind = s->gameKind;
  g->halfDay = 0;
  return s->gameKind;
}

// The network flag is not taken over, although game_ExportSetup writes it; the record keeps that
// of the running session.
void game_ImportSetup(GameSetup* s, const GameSettings* g) {
  s->difficulty = g->difficulty;
  s->strength[0] = g->strength[0];
  s->strength[1] = g->strength[1];
  std::memcpy(s->ruleFlags, g->ruleFlags, sizeof s->ruleFlags);
  s->timeLimit = g->timeLimit;
  s->gameKind = g->gameKind;
  s->localSide = g->localSide;
}

void game_BuildChosenPath(GameSetup* s) {
  // fileName is read as a "%s" text below, so it must end within its array.
  s->fileName[kSetupPathSize - 1] = 0;
  if (s->network) {
    if (s->gameKind == 1) {
      FolderPlusName(s->workPath, s->copiedBattle ? kFolderBattles : kFolderDataBattles, s->fileName);
    } else {
      FolderPlusName(s->workPath, kFolderSave, s->fileName);
      // Only the server fills secondPath; elsewhere in a network game it keeps its earlier
      // contents.
      if (net_IsServer()) ListEntryPath(s->secondPath);
    }
  } else if (s->gameKind == 1 || s->listChoice) {
    // Here the list entry itself is the working file and secondPath is not touched. In the last
    // case workPath lies in the save folder and secondPath names the list entry.
    ListEntryPath(s->workPath);
  } else {
    FolderPlusName(s->workPath, kFolderSave, s->fileName);
    ListEntryPath(s->secondPath);
  }
}

bool game_StartChosenGame(GameRecord& record, GameSetup* s, bool savedGame, const char* savedPath) {
  if (savedGame) {
    // On failure the set-up is left unchanged, as the import comes only after a successful load.
    if (game_LoadSavedGame(record, savedPath, true) != 1) return false;
    game_ImportSetup(s, &record.settings);
    return true;
  }
  GameSettings settings;
  game_ExportSetup(s, &settings);
  // A single battle starts from workPath and needs no operation manager; the other kinds start
  // from secondPath and then build one.
  if (s->gameKind == 1) return game_StartOperation(record, s->workPath, 1, settings) == 1;
  if (game_StartOperation(record, s->secondPath, s->gameKind, settings) != 1) return false;
  return strat_BuildOperationManager(&record) != 0;
}

int32_t game_SetupScore(const GameSetup* s, int32_t side) {
  const int k = side ? 1 : 0;
  // Adding k works because each pair of flags has side 0 first. With obey and see-enemy on, the
  // score is 100 - 25 - 40 = 35; with all four on it is 20. The fear flags do not count.
  return 100 - 25 * s->ruleFlags[kRuleObey0 + k] - 10 * s->ruleFlags[kRuleFullInfo0 + k] -
         40 * s->ruleFlags[kRuleSeeEnemy0 + k] - 5 * s->ruleFlags[kRuleInitiative0 + k];
}

void game_SetListPathSource(SetupListPathSource source) { g_listPath = source; }
