// Preference table over the registry layer: read at start-up, every change written at once,
// written back whole at shutdown.
#include "gen/ids.h"
#include "shell/pref.h"

#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/window/window.h"
#include "shell/app_game.h"
#include "shell/dd.h"
#include "shell/dlg.h"
#include "shell/pref_lock.h"
#include "shell/reg.h"
#include "shell/res.h"
#include "shell/snd.h"

// Keeps the preferences as a table in memory and mirrors it to registry values. pref_Load fills
// the table at start-up, supplies defaults where a read fails and decides whether the display
// settings must be reset. Setters go through Set and Store, which change a row and write it under
// the lock. Fatal boxes are shown after the function's own lock scope has ended, because they can
// start the shutdown. The mutex is built on first use and is recursive, since the registry calls
// made under it take it again.
std::recursive_mutex& pref_Mutex() {
  static std::recursive_mutex m;
  return m;
}

namespace {

// Value, text and dirty start out empty, so a row does not hold its default until GiveDefault
// runs.
#define FLAG(id, name, def) \
  { id, name, kPrefFlag, 0, nullptr, def, nullptr, 0 }
#define NUMBER(id, name, def) \
  { id, name, kPrefNumber, 0, nullptr, def, nullptr, 0 }
#define TEXT(id, name, def) \
  { id, name, kPrefText, 0, nullptr, 0, def, 0 }

// Lookups index this array by id, so the order of the rows must match PrefId.
PrefRow g_rows[kPrefCount] = {
    FLAG(0, "ShowDSAlert", 1),
    FLAG(1, "ShowQHelp", 1),
    FLAG(2, "PlaySounds", 1),
    FLAG(3, "PlayMusic", 1),
    FLAG(4, "PlayVideos", 1),
    NUMBER(5, "GameSpeed", 0),
    NUMBER(6, "Scroll", 2),
    NUMBER(7, "OutlineType", 9),
    NUMBER(8, "BarType", 7),
    TEXT(9, "ScreenX", "800"),
    TEXT(10, "ScreenY", "600"),
    FLAG(11, "Save", 0),
    FLAG(12, "ShowTrees", 1),
    FLAG(13, "DrawKIA", 1),
    FLAG(14, "Expanded", 1),
    NUMBER(15, "StaticFPS", 10),
    FLAG(16, "RussVox", 1),
    FLAG(17, "GerVox", 1),
    FLAG(18, "InsetMap", 1),
    NUMBER(19, "InsetX", 2000),
    NUMBER(20, "InsetY", 2000),
    NUMBER(21, "IType", 2),
    TEXT(22, "PlayerName", "Commander"),
    NUMBER(23, "PlayerSide", 0),
    FLAG(24, "EndDeath", 0),
    FLAG(25, "EndTimer", 0),
    NUMBER(26, "TimerVal", 18000),
    FLAG(27, "EndSDeath", 1),
    FLAG(28, "EndSDWarn", 1),
    NUMBER(29, "DiffLevel", 1),
    NUMBER(30, "StrengthP", 3),
    NUMBER(31, "StrengthO", 3),
    FLAG(32, "ObeyP", 0),
    FLAG(33, "ObeyO", 0),
    FLAG(34, "FearP", 0),
    FLAG(35, "FearO", 0),
    FLAG(36, "SeeEnemyP", 0),
    FLAG(37, "SeeEnemyO", 0),
    FLAG(38, "FullInfoP", 1),
    FLAG(39, "FullInfoO", 1),
    FLAG(40, "InitiativeP", 0),
    FLAG(41, "InitiativeO", 0),
    FLAG(42, "SoldierMon", 0),
    FLAG(43, "EndBatMor", 0),
    FLAG(44, "EndCampMor", 1),
    NUMBER(45, "NetLobbyConnectType", 6),
};

#undef FLAG
#undef NUMBER
#undef TEXT

// Ownership is decided by pointer identity: text that is the default literal itself must not reach
// delete[].
bool Owned(const PrefRow& row) { return row.text && row.text != row.defaultText; }

void FreeText(PrefRow& row) {
  if (Owned(row)) delete[] row.text;
  row.text = nullptr;
}

char* Copy(const char* text) {
  const size_t n = std::strlen(text);
  char* c = new char[n + 1];
  std::memcpy(c, text, n + 1);
  return c;
}

// Reads one row by its kind; the value stays as it was when the read fails (texts become null).
bool ReadRow(PrefRow& row) {
  if (row.kind == kPrefText) {
    char* text = nullptr;
    const bool ok = reg_ReadText(row.name, &text) == 1;
    // reg_ReadText hands over a new[] buffer, so the row takes it without a copy once the old text
    // is released.
    FreeText(row);
    row.text = text;
    return ok;
  }
  int32_t v = 0;
  const bool ok = (row.kind == kPrefFlag ? reg_ReadFlag(row.name, &v) : reg_ReadNumber(row.name, &v)) == 1;
  if (ok) row.value = v;
  return ok;
}

void GiveDefault(PrefRow& row) {
  if (row.kind == kPrefText) {
    FreeText(row);
    // The cast only lets the literal share the field; Owned keeps it from being deleted.
    row.text = const_cast<char*>(row.defaultText);
  } else {
    row.value = row.defaultValue;
  }
}

// Writes one row by its kind: 1 written, 0 failed, -1 a row of an unknown kind.
int32_t WriteRow(const PrefRow& row) {
  switch (row.kind) {
    case kPrefFlag:
      return reg_WriteFlag(row.name, row.value);
    case kPrefNumber:
      return reg_WriteNumber(row.name, row.value);
    case kPrefText:
      // A missing text is written as an empty one, because the registry layer refuses a null data
      // pointer.
      return reg_WriteText(row.name, row.text ? row.text : "");
    default:
      return -1;
  }
}

// Shows the fatal box for a write's result (outside the lock, so that the shutdown can run).
void FailOnWrite(int32_t result) {
  if (result == -1)
    dlg_FatalError(res_GetString(kTextBadKind));
  else if (result != 1)
    dlg_FatalError(res_GetString(kTextRegistryFailed));
}

bool ValidId(int32_t id) { return id >= 0 && id < kPrefCount; }

// An id not in the table is fatal.
bool Known(int32_t id) {
  if (ValidId(id)) return true;
  dlg_FatalError(res_GetString(kTextRegistryFailed));
  return false;
}

// Stores a value or text in a row and writes it through: the write's result as WriteRow gives it,
// or -1 when the row is of the other kind.
int32_t Store(int32_t id, const int32_t* value, const char* text) {
  PrefLock lock;
  PrefRow& row = g_rows[id];
  // A null value pointer marks a text call, so a mismatch in either direction is turned away
  // before the row changes.
  if ((row.kind == kPrefText) != (value == nullptr)) return -1;
  if (row.kind == kPrefText) {
    // Copied before the old text is freed, since the caller may pass the pointer that pref_GetText
    // gave for this same row.
    char* copy = Copy(text ? text : "");
    FreeText(row);
    row.text = copy;
  } else {
    row.value = *value;
  }
  // The mark stays set after a successful write, so pref_WriteDirty writes the row once more.
  row.dirty = 1;
  return WriteRow(row);
}

// Reduces the result to 1 or 0: the -1 of a mismatched kind becomes 0 once its box has been shown.
int32_t Set(int32_t id, const int32_t* value, const char* text) {
  if (!Known(id)) return 0;
  const int32_t r = Store(id, value, text);
  FailOnWrite(r);
  return r == 1 ? 1 : 0;
}

}  // namespace

int32_t pref_ReadAll() {
  PrefLock lock;
  bool all = true;
  for (PrefRow& row : g_rows) {
    // The loop goes on after a failure, so one missing value does not keep the later rows from
    // being read.
    row.dirty = ReadRow(row) ? 1 : 0;
    if (!row.dirty) all = false;
  }
  return all ? 1 : 0;
}

void pref_WriteDefaults() {
  {
    PrefLock lock;
    for (PrefRow& row : g_rows) {
      // Reads the registry again, so a row with a readable stored value keeps it and only the
      // others take defaults.
      if (!ReadRow(row)) GiveDefault(row);
      row.dirty = 1;
    }
  }
  pref_WriteDirty();
}

void pref_WriteDirty() {
  // 1 counts as success in FailOnWrite; the first failing row replaces it and ends the loop,
  // leaving later rows unwritten.
  int32_t failure = 1;
  {
    PrefLock lock;
    for (const PrefRow& row : g_rows) {
      if (!row.dirty) continue;
      const int32_t r = WriteRow(row);
      if (r != 1) {
        failure = r;
        break;
      }
    }
  }
  FailOnWrite(failure);
}

void pref_Load() {
  bool reset = false;
  if (!pref_ReadAll()) pref_WriteDefaults();
  // A stored rate of 6 frames per second is raised to 11 and the display settings are reset.
  // A rate of 0 is left alone (no division).
  const int32_t fps = static_cast<int32_t>(pref_GetValue(kPrefStaticFPS));
  // Integer division makes 6 the only match: 60 / 6 is 10, while 60 / 5 is 12 and 60 / 7 is 8.
  if (fps != 0 && 60 / fps == 10) {
    pref_SetValue(kPrefStaticFPS, 11);
    reset = true;
  }
  if (!reset) {
    if (!pref_GetText(kPrefScreenX) || !pref_GetText(kPrefScreenY)) {
      reset = true;
    } else {
      const int32_t w = pref_GetTextAsNumber(kPrefScreenX), h = pref_GetTextAsNumber(kPrefScreenY);
      if (!dd_FindMode(w, h, nullptr))
        reset = true;
      else if (pf::win_KeyIsDown(pf::kVkControl))
        reset = true;
    }
  }
  if (!reset) {
    app_GameServices().createSetup();
    return;
  }
  uint32_t w = 0, h = 0;
  if (!dd_BestMenuMode(&w, &h, nullptr)) {
    dlg_FatalError(res_GetString(kTextNoMenuMode));
    return;
  }
  // These must be stored before pref_WriteDefaults, which reads the rows back from the registry
  // and would otherwise bring the old size back.
  pref_SetValue(kPrefGameSpeed, 0);
  pref_SetTextNumber(kPrefScreenX, static_cast<int32_t>(w));
  pref_SetTextNumber(kPrefScreenY, static_cast<int32_t>(h));
  pref_WriteDefaults();
  app_GameServices().createSetup();
  snd_Start(true);
  app_GameServices().showSettingsSheet(0);
  pref_WriteDirty();
}

// Must come after the last write: a dirty text row written later would store its default over the
// player's value.
void pref_FreeTexts() {
  PrefLock lock;
  for (PrefRow& row : g_rows)
    if (row.kind == kPrefText) {
      FreeText(row);
      row.text = const_cast<char*>(row.defaultText);
    }
}

intptr_t pref_GetValue(int32_t id) {
  if (!Known(id)) return 0;
  PrefLock lock;
  const PrefRow& row = g_rows[id];
  return row.kind == kPrefText ? reinterpret_cast<intptr_t>(row.text) : row.value;
}

// The pointer belongs to the table and ends when the row's text is next set, read again or freed.
const char* pref_GetText(int32_t id) {
  if (!Known(id)) return nullptr;
  PrefLock lock;
  return g_rows[id].kind == kPrefText ? g_rows[id].text : nullptr;
}

int32_t pref_GetTextAsNumber(int32_t id) {
  if (!Known(id)) return 0;
  PrefLock lock;
  const PrefRow& row = g_rows[id];
  if (row.kind != kPrefText || !row.text) return 0;
  const long n = std::strtol(row.text, nullptr, 10);
  // strtol stops at the first character that is no digit, so "800x" gives 800 and "x" gives 0. The
  // clamp matters where long is wider than 32 bits.
  return static_cast<int32_t>(n < INT32_MIN ? INT32_MIN : n > INT32_MAX ? INT32_MAX : n);
}

int32_t pref_SetValue(int32_t id, int32_t value) { return Set(id, &value, nullptr); }
int32_t pref_SetValue(int32_t id, const char* text) { return Set(id, nullptr, text); }
int32_t pref_SetTextValue(int32_t id, const char* text) { return Set(id, nullptr, text); }

void pref_SetTextNumber(int32_t id, int32_t n) {
  // Room for the longest result, "-2147483648", which takes 11 characters and a terminator.
  char buf[16];
  std::snprintf(buf, sizeof buf, "%d", n);
  pref_SetTextValue(id, buf);
}

int32_t pref_GetGameSpeed() { return static_cast<int32_t>(pref_GetValue(kPrefGameSpeed)); }
int32_t pref_GetInstallType() { return static_cast<int32_t>(pref_GetValue(kPrefIType)); }

int32_t pref_VideosWanted() {
  if (app_GameServices().networkGame()) return 0;
  return static_cast<int32_t>(pref_GetValue(kPrefPlayVideos));
}

// An unknown id gives null here without the fatal box that the getters show.
const PrefRow* pref_Row(int32_t id) { return ValidId(id) ? &g_rows[id] : nullptr; }
