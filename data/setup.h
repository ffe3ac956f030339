// The game set-up record: the local side, network and game kind, difficulty and strengths, the
// rule and end options, the chosen game file and its working paths, and the players' names.
// Built from the preferences at start-up and read everywhere.
#pragma once
#include <cstdint>

struct GameSettings;

inline constexpr int kSetupRuleFlags = 15;
inline constexpr int kSetupNameSize = 26;
inline constexpr int kSetupPathSize = 260;

// Indexes of the rule flags (side 0 first in every pair).
enum : int32_t {
  kRuleSeeEnemy0 = 0,
  kRuleSeeEnemy1,
  kRuleFullInfo0,
  kRuleFullInfo1,
  kRuleObey0,
  kRuleObey1,
  kRuleFear0,
  kRuleFear1,
  kRuleInitiative0,
  kRuleInitiative1,
  kRuleEndDeath,
  kRuleEndTimer,
  kRuleEndSDeath,
  kRuleEndSDWarn,
  kRuleEndMorale,  // EndBatMor in game kind 1, else EndCampMor
};

struct GameRecord;

struct GameSetup {
  uint8_t localSide = 0;                    // 0 or 1
  int32_t network = 0;                      // 1 in a network game
  int32_t gameKind = 0;                     // 1 single battle, 2 and 3 operations, 4 tutorial
  int32_t difficulty = 0;                   // 0..3
  int32_t strength[2] = {0, 0};             // per side, 0..4
  uint8_t ruleFlags[kSetupRuleFlags] = {};  // 0 or 1 each
  int32_t timeLimit = 0;                    // clock ticks
  uint8_t flags[9] = {};                    // [0] path-search records drawn; [6], [7] cohesion warnings
  uint8_t listChoice = 0;                   // chosen file taken from the file list in every kind
  uint8_t spare1[2] = {};
  uint8_t copiedBattle = 0;              // network single battle taken from the copied battles
  char fileName[kSetupPathSize] = {};    // the chosen game file's name
  char workPath[kSetupPathSize] = {};    // working path of the chosen game
  char secondPath[kSetupPathSize] = {};  // the list entry it was taken from (network server)
  char playerName[kSetupNameSize] = {};  // the local player
  char otherName[kSetupNameSize] = {};   // the other player
  uint8_t spare2[15] = {};
  uint8_t zoomedOut = 0;  // zoomed-out view
  uint8_t spare3 = 0;
  uint8_t battleStarted = 1;   // the player has begun the battle after deployment
  int32_t localCohesion = 0;   // local side's cohesion, set at every battle set-up
  uint8_t showEverything = 0;  // both sides' units shown to the local player, whatever is spotted
};

// The one record (null before start-up has built it).
GameSetup* game_Setup();
// Builds the global record from the preferences (start-up); a second call rebuilds it.
GameSetup* game_CreateSetup();
void game_FreeSetup();  // shutdown

// The set-up's show-everything flag (false without a set-up).
bool game_ShowEverything();

GameSetup* game_ResetSetup(GameSetup* setup);
void game_InitSetupFromPrefs(GameSetup* setup);
// side -1 keeps the local side; store writes the rule values back to the preferences.
void game_SetSideAndStore(GameSetup* setup, int32_t side, bool store);
void game_SetDifficulty(GameSetup* setup, int32_t difficulty);
int32_t game_ExportSetup(const GameSetup* setup, GameSettings* settings);  // the game kind
void game_ImportSetup(GameSetup* setup, const GameSettings* settings);
void game_BuildChosenPath(GameSetup* setup);
// The chosen game into record: a new game started from the set-up's chosen file (an operation or
// campaign with its operation manager), or the saved game at savedPath loaded with its manager
// and its settings copied back into the set-up. False when the game could not be started or read
// (already reported).
bool game_StartChosenGame(GameRecord& record, GameSetup* setup, bool savedGame, const char* savedPath);
int32_t game_SetupScore(const GameSetup* setup, int32_t side);  // 20..100

// The current entry of the file list in use (campaigns or operations), written by the menu
// screens: its full path ("%s%s" of the list's folder and the entry's name) into out
// (kSetupPathSize bytes). False when there is no list or no entry.
using SetupListPathSource = bool (*)(char* out);
void game_SetListPathSource(SetupListPathSource source);
