// Preferences: 46 named values kept in the registry key, each with a kind, a default and a
// dirty flag. Every change is written through at once; all rows are written back at shutdown.
// The main thread and the sound thread share the table; every call here is serialised.
#pragma once
#include <cstdint>

enum PrefKind : int32_t { kPrefFlag = 0, kPrefNumber = 1, kPrefText = 2 };

enum PrefId : int32_t {
  kPrefShowDSAlert = 0,
  kPrefShowQHelp,
  kPrefPlaySounds,
  kPrefPlayMusic,
  kPrefPlayVideos,
  kPrefGameSpeed,  // 0, 1 or 2
  kPrefScroll,
  kPrefOutlineType,
  kPrefBarType,
  kPrefScreenX,  // text
  kPrefScreenY,  // text
  kPrefSave,
  kPrefShowTrees,
  kPrefDrawKIA,
  kPrefExpanded,
  kPrefStaticFPS,
  kPrefRussVox,
  kPrefGerVox,
  kPrefInsetMap,
  kPrefInsetX,
  kPrefInsetY,
  kPrefIType,
  kPrefPlayerName,  // text
  kPrefPlayerSide,
  kPrefEndDeath,
  kPrefEndTimer,
  kPrefTimerVal,
  kPrefEndSDeath,
  kPrefEndSDWarn,
  kPrefDiffLevel,
  kPrefStrengthP,  // side 1
  kPrefStrengthO,  // side 0
  kPrefObeyP,
  kPrefObeyO,
  kPrefFearP,
  kPrefFearO,
  kPrefSeeEnemyP,
  kPrefSeeEnemyO,
  kPrefFullInfoP,
  kPrefFullInfoO,
  kPrefInitiativeP,
  kPrefInitiativeO,
  kPrefSoldierMon,
  kPrefEndBatMor,
  kPrefEndCampMor,
  kPrefNetLobbyConnectType,
  kPrefCount  // 46
};

// One preference. For text rows `text` is an owned copy, or the default text itself while
// unchanged, or null when missing.
struct PrefRow {
  int32_t id;
  const char* name;  // registry value name
  int32_t kind;      // PrefKind
  int32_t value;     // flags and numbers
  char* text;        // text rows
  int32_t defaultValue;
  const char* defaultText;
  int32_t dirty;  // 1: written back at shutdown
};

// Reads every row; each row's dirty flag tells whether it was read. 1 when all were read.
int32_t pref_ReadAll();
// Rows that cannot be read again take their defaults; every row is marked dirty and written.
void pref_WriteDefaults();
// Writes every dirty row; a failed write is fatal (30239), a row of another kind fatal (2053).
void pref_WriteDirty();
// Start-up: reads the table, checks the stored values, builds the game set-up record, and on a
// bad screen size (or Ctrl held) resets the display settings and opens the settings sheet.
void pref_Load();
// Frees every text that is not its default and puts the default back (shutdown).
void pref_FreeTexts();

// The raw value: a number or flag, or the text pointer of a text row. An unknown id is fatal
// (30239) and gives 0.
intptr_t pref_GetValue(int32_t id);
const char* pref_GetText(int32_t id);  // the text of a text row (null when missing)
// A text row read as a decimal number (ScreenX, ScreenY).
int32_t pref_GetTextAsNumber(int32_t id);
// Stores the value, marks the row dirty and writes it at once; a failed write is fatal (30239),
// an unknown id fatal (30239), a value of the other kind for the row fatal (2053). The result of
// the write (1 written).
int32_t pref_SetValue(int32_t id, int32_t value);
int32_t pref_SetValue(int32_t id, const char* text);
int32_t pref_SetTextValue(int32_t id, const char* text);
void pref_SetTextNumber(int32_t id, int32_t n);  // stores n written as "%d"

int32_t pref_GetGameSpeed();    // row 5
int32_t pref_GetInstallType();  // row 21
// PlayVideos, but 0 in a network game.
int32_t pref_VideosWanted();

// The table itself (read-only view, for the settings sheet and tests).
const PrefRow* pref_Row(int32_t id);
