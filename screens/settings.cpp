// The settings property sheet: three pages that show the preferences when the sheet opens and store
// them when the player confirms with OK, calling the handler of every changed setting that takes
// effect at once; the third page scrolls one of two credits bitmaps.
#include "screens/settings.h"

#include <atomic>
#include <cstdio>
#include <string>
#include <vector>

#include "base/net_role.h"
#include "battleui/battleui.h"
#include "platform/sheet/sheet.h"
#include "render/render.h"
#include "battleui/ui_view.h"
#include "battleui/ui_view.h"
#include "screens/scr_net.h"
#include "screens/screens.h"
#include "shell/dd.h"
#include "shell/dlg.h"
#include "shell/file.h"
#include "shell/pref.h"
#include "shell/res.h"
#include "shell/scr.h"
#include "sim/sim.h"
#include "sim/sim_governor.h"
#include "Tools/wApplication.h"

namespace {

// Shows the preferences in a modal sheet and writes them back. Each page is a procedure that
// answers messages: the init message fills the controls from the preferences, and the apply
// message stores the controls and runs handlers. g_state carries the opening's flags and the
// credits' progress between the pages and scr_ShowSettingsSheet, which sets the flags before the
// sheet runs. The credits page works apart from the preferences: a button click loads a bitmap and
// starts a periodic timer, and each tick draws one strip until the end of the bitmap or a stop.
SettingsSheetState g_state;
// The credits' resources: the loaded bitmap and the frame it scrolls in.
pf::Bitmap g_bitmap;
// The page whose buttons a finished scroll unchecks; cleared on release so that no later step
// reaches a released page.
pf::SheetPage* g_creditsPage = nullptr;
// Borrowed from the credits frame control, so it is dropped and not freed when the credits stop.
uint16_t* g_framePixels = nullptr;
int g_frameWidth = 0, g_frameHeight = 0;
// Non-zero while credits run. Stopping swaps in 0, so of several stops only the one that gets the
// old id cleans up.
std::atomic<uint32_t> g_timer{0};
// Not owned; null means handler names are not recorded.
std::vector<std::string>* g_callLog = nullptr;

// Calls a setting handler, recording its name for tests.
void Apply(const char* name, void (*handler)()) {
  // The name is recorded before the handler runs, so the log keeps the call order even if a
  // handler calls another.
  if (g_callLog) g_callLog->push_back(name);
  handler();
}
void Ambience(int32_t bank) {
  if (g_callLog) g_callLog->push_back(bank == 0 ? "ui_AmbienceCmd(0)" : "ui_AmbienceCmd(1)");
  ui_AmbienceCmd(bank);
}

constexpr uint32_t kCommandClicked = 0;

std::string Text(int32_t n) {
  const char* t = res_GetString(n);
  // A missing string becomes an empty one, because a std::string must not be built from null.
  return t ? t : "";
}

bool Pref(int32_t id) { return pref_GetValue(id) != 0; }

// Done once per opening by whichever page initialises first.
void PrepareSheet(pf::SheetPage* page) {
  // scr_ShowSettingsSheet clears the flag before each run, so later page inits of the same opening
  // leave the sheet's position alone.
  if (g_state.prepared) return;
  g_state.prepared = true;
  pf::Sheet* sheet = pf::page_Sheet(page);
  pf::sheet_SetContextHelp(sheet, false);
  pf::sheet_Center(sheet);
  if (g_state.startOnCredits) pf::sheet_BringForward(sheet);
}

void FillList(pf::SheetPage* page, int32_t id, const int32_t* texts, int count, int32_t selected) {
  // Rows are added in array order, so a row's index is also the preference value it stands for.
  for (int i = 0; i < count; ++i) pf::page_AddListRow(page, id, Text(texts[i]));
  pf::page_SelectListRow(page, id, selected);
}

void FillRange(pf::SheetPage* page, int32_t id, int32_t first, int32_t selected) {
  int32_t texts[10];
  // The strings have consecutive ids: a first id of 30273 gives rows 0 to 9 the strings 30273 to
  // 30282.
  for (int i = 0; i < 10; ++i) texts[i] = first + i;
  FillList(page, id, texts, 10, selected);
}

// Stores value in the preference when it differs; true when it did.
bool StoreIfChanged(int32_t id, int32_t value) {
  // Returning before the write tells the caller to skip the handler. When true is returned, the
  // new value is already stored for the handler to read.
  if (pref_GetValue(id) == value) return false;
  pref_SetValue(id, value);
  return true;
}

int32_t Checked(pf::SheetPage* page, int32_t id) { return pf::page_IsChecked(page, id) ? 1 : 0; }

// A list's selection as a preference value; a list with nothing selected keeps the preference.
int32_t Selection(pf::SheetPage* page, int32_t id, int32_t pref) {
  const int32_t row = pf::page_ListSelection(page, id);
  return row >= 0 ? row : static_cast<int32_t>(pref_GetValue(pref));
}

const DisplayMode* ModeAt(int32_t position) {
  const DisplayMode* mode = dd_ModeList();
  // Position 0 is the head of the list; a position past the end gives null, which the caller must
  // check.
  for (int32_t i = 0; mode && i < position; ++i) mode = mode->next;
  return mode;
}

}  // namespace

const SettingsSheetState& scr_SettingsState() { return g_state; }
void scr_SetSettingsCallLog(std::vector<std::string>* log) { g_callLog = log; }
void scr_ResetSettingsState() {
  // Stopped before the state is overwritten, so a running timer is killed and its bitmap freed
  // first. Null is passed because no page may exist now.
  scr_StopCredits(nullptr);
  g_state = SettingsSheetState{};
  g_creditsPage = nullptr;
}

void scr_ShowSettingsSheet(int32_t startOnCredits) {
  // Checked before any pause or screen mode message goes out, so a refused opening has nothing to
  // undo.
  if (g_state.open || pf::sheet_Current() || dlg_RecordedDialog() || dlg_RecordedCaption()) return;
  // Read once and reused after the sheet closes, so the closing messages match the opening ones
  // even if the battle state changes in between.
  const bool battle = sim_IsBattleActive();
  if (battle)
    scr_NetServices().setPauseFlags(4, 0);
  else
    scr_NetServices().sendScreenMode(0);
  // Both flags must be set before sheet_Run, since the page inits read them through PrepareSheet.
  g_state.startOnCredits = startOnCredits != 0;
  g_state.prepared = false;

  pf::ResourceLibrary* library = res_Library();
  pf::SheetDesc desc;
  desc.caption = Text(19586);
  // An index into the pages listed below, so reordering them means changing the 2.
  desc.startPage = g_state.startOnCredits ? 2 : 0;
  desc.pages = {
      {pf::rsc_FindDialog(library, kSheetDisplayTemplate), Text(19583), &scr_SettingsDisplayPage, nullptr},
      {pf::rsc_FindDialog(library, kSheetGameTemplate), Text(19584), &scr_SettingsGamePage, nullptr},
      {pf::rsc_FindDialog(library, kSheetCreditsTemplate), Text(19585), &scr_SettingsCreditsPage,
       &scr_CreditsPageRelease},
  };
  app_SuspendScreenSaver();
  g_state.open = true;
  // Blocks until the sheet closes. After a failure the code still runs on, so the screen saver and
  // the pause or screen mode are restored either way.
  if (pf::sheet_Run(desc) < 0) dlg_Warn("The settings cannot be shown: a page of the resource file is missing.");
  g_state.open = false;
  app_RestoreScreenSaver();

  if (battle && !view_ZoomedOutShown()) ui_RedrawBattleScreen();
  g_state.startOnCredits = false;
  g_state.prepared = false;
  // Sent however the sheet was closed, not only after OK.
  if (net_IsClient()) scr_NetServices().sendClientOptions();
  if (battle)
    scr_NetServices().setPauseFlags(251, 0);
  else
    scr_NetServices().sendScreenMode(scr_GetMode());
}

intptr_t scr_SettingsDisplayPage(pf::SheetPage* page, uint32_t message, uintptr_t, intptr_t) {
  switch (message) {
    case pf::kPageInit:
      PrepareSheet(page);
      // Shown inverted and inverted back on apply: a stored 1 leaves the box unchecked, and
      // applying it untouched gives 1 - 0 = 1, so nothing changes and no handler runs.
      pf::page_SetChecked(page, kCtlShowTrees, !Pref(kPrefShowTrees));
      pf::page_SetChecked(page, kCtlDrawKia, !Pref(kPrefDrawKIA));
      pf::page_SetChecked(page, kCtlExpanded, !Pref(kPrefExpanded));
      pf::page_SetChecked(page, kCtlInsetMap, Pref(kPrefInsetMap));
      pf::page_SetChecked(page, kCtlSoldierMon, Pref(kPrefSoldierMon));
      FillRange(page, kCtlBarType, 30273, static_cast<int32_t>(pref_GetValue(kPrefBarType)));
      FillRange(page, kCtlOutlineType, 30263, static_cast<int32_t>(pref_GetValue(kPrefOutlineType)));
      return 1;
    case pf::kPageApply: {
      // The first three boxes are checked when their setting is off.
      if (StoreIfChanged(kPrefShowTrees, 1 - Checked(page, kCtlShowTrees)))
        Apply("ui_ToggleOverlayB", &ui_ToggleOverlayB);
      if (StoreIfChanged(kPrefDrawKIA, 1 - Checked(page, kCtlDrawKia))) Apply("ui_ToggleOverlayA", &ui_ToggleOverlayA);
      if (StoreIfChanged(kPrefExpanded, 1 - Checked(page, kCtlExpanded)))
        Apply("ui_ToggleExpandedViewCmd", &ui_ToggleExpandedViewCmd);
      if (StoreIfChanged(kPrefInsetMap, Checked(page, kCtlInsetMap)))
        Apply("ui_ApplyOverviewSetting", &ui_ApplyOverviewSetting);
      // These two are stored without a comparison because no handler depends on a change.
      pref_SetValue(kPrefOutlineType, Selection(page, kCtlOutlineType, kPrefOutlineType));
      pref_SetValue(kPrefBarType, Selection(page, kCtlBarType, kPrefBarType));
      pref_SetValue(kPrefSoldierMon, Checked(page, kCtlSoldierMon));
      // Runs on every apply, changed or not, and reads the value just stored. The layout call
      // comes before the refresh.
      if (Pref(kPrefSoldierMon)) {
        Apply("ui_LayoutInfoBox", &ui_LayoutInfoBox);
        Apply("ui_RefreshInfoBox", &ui_RefreshInfoBox);
      } else {
        Apply("ui_HideInfoBox", &ui_HideInfoBox);
      }
      return 1;
    }
    default:
      return 0;
  }
}

intptr_t scr_SettingsGamePage(pf::SheetPage* page, uint32_t message, uintptr_t, intptr_t) {
  switch (message) {
    case pf::kPageInit: {
      PrepareSheet(page);
      const int32_t width = pref_GetTextAsNumber(kPrefScreenX), height = pref_GetTextAsNumber(kPrefScreenY);
      // Built on the first need and reused by later openings.
      if (!dd_ModeList()) dd_BuildModeList();
      int32_t position = 0;
      // Position counts list nodes in step with the rows added, which is what lets ModeAt turn a
      // chosen row back into its mode.
      for (const DisplayMode* mode = dd_ModeList(); mode; mode = mode->next, ++position) {
        char row[256];
        // The format comes from the resources and must take three long values: width, height and
        // bits per pixel.
        std::snprintf(row, sizeof row, res_GetString(30258), static_cast<long>(mode->width),
                      static_cast<long>(mode->height), static_cast<long>(mode->bitsPerPixel));
        pf::page_AddListRow(page, kCtlDisplayMode, row);
        // Depth is not compared, so the last mode of the stored size wins: with 800 by 600 at rows
        // 2 and 3 in two depths, row 3 is selected.
        if (static_cast<int32_t>(mode->width) == width && static_cast<int32_t>(mode->height) == height)
          g_state.displayModePosition = position;
      }
      // Still -1 when no opening so far found the stored size in the list; the first row is then
      // selected.
      if (g_state.displayModePosition == -1) g_state.displayModePosition = 0;
      pf::page_SelectListRow(page, kCtlDisplayMode, g_state.displayModePosition);
      static const int32_t speeds[] = {30260, 30261, 30262};
      // The reverse order of the speeds: a stored 0 selects string 30262 here but 30260 in the
      // speed list.
      static const int32_t scrolls[] = {30262, 30261, 30260};
      FillList(page, kCtlGameSpeed, speeds, 3, static_cast<int32_t>(pref_GetValue(kPrefGameSpeed)));
      FillList(page, kCtlScroll, scrolls, 3, static_cast<int32_t>(pref_GetValue(kPrefScroll)));
      pf::page_SetChecked(page, kCtlPlaySounds, Pref(kPrefPlaySounds));
      pf::page_SetChecked(page, kCtlPlayMusic, Pref(kPrefPlayMusic));
      pf::page_SetChecked(page, kCtlPlayVideos, Pref(kPrefPlayVideos));
      pf::page_SetChecked(page, kCtlRussVoxOn, Pref(kPrefRussVox));
      // Each voice setting has an on and an off button set to opposite states, so apply needs to
      // read only the on button.
      pf::page_SetChecked(page, kCtlRussVoxOff, !Pref(kPrefRussVox));
      pf::page_SetChecked(page, kCtlGerVoxOn, Pref(kPrefGerVox));
      pf::page_SetChecked(page, kCtlGerVoxOff, !Pref(kPrefGerVox));
      return 1;
    }
    case pf::kPageApply: {
      pref_SetValue(kPrefGameSpeed, Selection(page, kCtlGameSpeed, kPrefGameSpeed));
      pref_SetValue(kPrefScroll, Selection(page, kCtlScroll, kPrefScroll));
      // Called after the speed is stored, on every apply while a governor exists, even if the
      // speed is the same.
      if (sim_Governor()) Apply("sim_GovernorSetSpeed", &sim_GovernorSetSpeed);
      const int32_t chosen = pf::page_ListSelection(page, kCtlDisplayMode);
      // An untouched or empty selection leaves the stored size alone. Only the preferences change
      // here; no handler switches the mode.
      if (chosen >= 0 && chosen != g_state.displayModePosition) {
        if (const DisplayMode* mode = ModeAt(chosen)) {
          pref_SetTextNumber(kPrefScreenX, static_cast<int32_t>(mode->width));
          pref_SetTextNumber(kPrefScreenY, static_cast<int32_t>(mode->height));
        }
      }
      if (StoreIfChanged(kPrefPlaySounds, Checked(page, kCtlPlaySounds)))
        Apply("ui_ToggleEffectsSound", &ui_ToggleEffectsSound);
      if (StoreIfChanged(kPrefPlayMusic, Checked(page, kCtlPlayMusic))) Apply("ui_ToggleMusic", &ui_ToggleMusic);
      pref_SetValue(kPrefPlayVideos, Checked(page, kCtlPlayVideos));
      if (StoreIfChanged(kPrefRussVox, Checked(page, kCtlRussVoxOn))) Ambience(0);
      if (StoreIfChanged(kPrefGerVox, Checked(page, kCtlGerVoxOn))) Ambience(1);
      return 1;
    }
    default:
      return 0;
  }
}

intptr_t scr_SettingsCreditsPage(pf::SheetPage* page, uint32_t message, uintptr_t wparam, intptr_t) {
  switch (message) {
    case pf::kPageInit:
      PrepareSheet(page);
      g_creditsPage = page;
      scr_StopCredits(nullptr);
      g_state.scrollOffset = 0;
      return 1;
    case pf::kPageCommand: {
      // The high 16 bits of wparam hold the notification code; anything but a click is left
      // unhandled.
      if ((wparam >> 16) != kCommandClicked) return 0;
      // The choice must be read before scr_StopCredits below, which unchecks both buttons.
      int32_t chosen = 0;
      if (pf::page_IsChecked(page, kCtlCredits1)) chosen = 1;
      if (pf::page_IsChecked(page, kCtlCredits2)) chosen = 2;
      if (chosen == 0) return 0;
      scr_StopCredits(page);
      // Set between the stop and the start because scr_StartCredits picks its file from this
      // field.
      g_state.chosenCredits = chosen;
      scr_StartCredits(page);
      // Restores the mark that the stop has just removed from the clicked button.
      pf::page_SetChecked(page, chosen == 1 ? kCtlCredits1 : kCtlCredits2, true);
      return 1;
    }
    case pf::kPageApply:
    // Leaving the page stops the scroll as well, so no step draws into the frame of an inactive
    // page.
    case pf::kPageKillActive:
      scr_StopCredits(page);
      return 0;
    default:
      return 0;
  }
}

void scr_CreditsPageRelease(pf::SheetPage*) {
  // Stopped before the page pointer is dropped, and without a page, so the buttons of a page being
  // released are not touched.
  scr_StopCredits(nullptr);
  g_creditsPage = nullptr;
}

void scr_StopCredits(pf::SheetPage* page) {
  // Whoever takes the id frees the resources; a stop that finds none frees nothing.
  if (const uint32_t id = g_timer.exchange(0)) {
    // Killed before the bitmap and the pixel pointer go, since the step reads both.
    pf::mmt_Kill(id);
    g_bitmap = pf::Bitmap{};
    g_framePixels = nullptr;
  }
  g_state.timerId = 0;
  if (page) {
    pf::page_SetChecked(page, kCtlCredits1, false);
    pf::page_SetChecked(page, kCtlCredits2, false);
  }
}

void scr_StartCredits(pf::SheetPage* page) {
  g_state.scrollOffset = 0;
  // Each early return from here down to the move of the bitmap leaves the credits stopped and the
  // resource globals untouched. The caller must already have stopped earlier credits.
  if (g_state.chosenCredits != 1 && g_state.chosenCredits != 2) return;
  DirectoryRef* graphics = file_GameFolder(kFolderGraphics);
  const char* folder = graphics ? file_FolderPath(*graphics) : nullptr;
  if (!folder) return;
  std::string path = folder;
  // Adds a separator only when the folder lacks one, so "Graphics" becomes "Graphics\ACredits.bmp"
  // without doubling an existing one.
  if (!path.empty() && path.back() != '\\' && path.back() != '/') path += '\\';
  path += g_state.chosenCredits == 1 ? "ACredits.bmp" : "MCredits.bmp";
  pf::Bitmap bitmap;
  if (!pf::bmp_Load(path, &bitmap)) return;
  if (bitmap.width > kCreditsMaxWidth || bitmap.height > kCreditsMaxHeight) return;
  uint16_t* pixels = nullptr;
  int width = 0, height = 0;
  if (!pf::page_FramePixels(page, kCtlCreditsFrame, &pixels, &width, &height)) return;
  g_bitmap = std::move(bitmap);
  g_state.bitmapHeight = g_bitmap.height;
  g_framePixels = pixels;
  g_frameWidth = width;
  g_frameHeight = height;
  g_creditsPage = page;
  // Started last, because a step needs the bitmap, the pixels and the frame size. A step that came
  // before the id is stored would just return.
  const uint32_t id = pf::mmt_Start(kCreditsPeriodMs, &scr_CreditsStep, nullptr);
  g_timer.store(id);
  g_state.timerId = id;
}

void scr_CreditsStep(uint32_t, void*) {
  if (!g_timer.load() || !g_framePixels) return;
  // The frame's client rectangle is (0, 0, width, height).
  const int top = 0, right = g_frameWidth, bottom = g_frameHeight, left = 0;
  const int32_t o = g_state.scrollOffset;
  // The scroll ends when the strip passes the bitmap's end. With a frame 200 high and a bitmap
  // 1000 high, offset 802 is still drawn (200 + 802 - 2 = 1000) and 803 stops. A bitmap much
  // shorter than the frame stops at the first step.
  if (bottom + o - 2 > g_bitmap.height) {
    scr_StopCredits(g_creditsPage);
    return;
  }
  // Scales the strip starting at row o into the frame, leaving two pixels free at the left and
  // right and one at the top and bottom.
  pf::bmp_StretchTo(g_bitmap, 0, o, kCreditsStripWidth, bottom - top - 1, g_framePixels, g_frameWidth, g_frameHeight,
                    left + 2, top + 1, right - 2, bottom - 1);
  // One bitmap row per tick, so about 33 rows a second at the 30 ms period.
  g_state.scrollOffset = o + 1;
}
