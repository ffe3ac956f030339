// Errors, the assertion report and the small modal dialogs. Every box and dialog loses its owner
// while the main window is minimised, keeps the screensaver off while it is shown and records
// itself so that the window procedure can keep it in front.
#include "gen/ids.h"
#include "shell/dlg.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "Tools/qd.h"
#include "Tools/wApplication.h"
#include "platform/window/window.h"
#include "shell/app.h"
#include "shell/file.h"
#include "shell/pref.h"
#include "shell/res.h"
#include "shell/snd.h"

namespace {

// Puts up error boxes, questions and modal dialogs and turns the player's answer into a plain
// result. Error boxes go to the platform through ErrorBox, questions pass through dlg_MessageBox,
// and template dialogs run through dlg_RunModalWith. The text-entry dialogs share EntryProc, which
// works on an Entry held by the calling function while the dialog runs. The flags below tie these
// paths together: a shown fatal error silences later errors and assertion reports, and a box that
// is up turns an assertion report away.
int32_t g_fatalShown = 0;
// Raised around error boxes and assertion reports. A fatal one leaves it at 1, and
// dlg_ClearFatalShown lowers it again.
int32_t g_boxUp = 0;
// Nonzero while a dialog runs ownerless. Dialogs opened inside it then count as ownerless too, and
// dlg_BringForward raises them instead of recording them.
int32_t g_noOwner = 0;
// Borrowed from the caller of dlg_MessageBox and set only while an owned box is up, so the caption
// text must last as long as that call.
const char* g_recordedCaption = nullptr;
pf::Dialog* g_recordedDialog = nullptr;

// The assertion report.
char g_location[256];
char g_expression[96];
int32_t g_reportKind = 0;
bool g_clipboardEmptied = false;

bool Minimized() { return app_IsMinimized() != 0; }

// A box from one of the error routines: owned by the main window, or without owner and modal to
// the program's thread while it is minimised.
int32_t ErrorBox(const char* text, uint32_t icon) {
  // Task modality stands in for the missing owner: without a main window, or with it minimised,
  // nothing else would hold the program's other windows back while the box is up.
  const bool owned = app_MainWindow() && !Minimized();
  const uint32_t style = pf::kBoxOk | icon | pf::kBoxSetForeground | (owned ? 0u : pf::kBoxTaskModal);
  return pf::box_Show(text, res_GetString(kTextCaptionError), style, owned);
}

}  // namespace

bool dlg_FatalShown() { return g_fatalShown != 0; }
void dlg_ClearFatalShown() {
  g_fatalShown = 0;
  g_boxUp = 0;
}
bool dlg_BoxUp() { return g_boxUp != 0; }
bool dlg_NoOwnerMode() { return g_noOwner != 0; }
const char* dlg_RecordedCaption() { return g_recordedCaption; }
pf::Dialog* dlg_RecordedDialog() { return g_recordedDialog; }
void dlg_ForgetRecordedDialog() { g_recordedDialog = nullptr; }

// Sound is paused and not resumed, since the program ends after the box. The shown flag is set
// before app_Shutdown, so errors raised during the shutdown return at once instead of opening more
// boxes.
void dlg_FatalError(const char* text) {
  if (g_fatalShown) return;
  g_boxUp = 1;
  qd_UnlockAllPorts();  // so that the box can be drawn over the display
  snd_Pause();
  ErrorBox(text, pf::kBoxIconStop);
  g_fatalShown = 1;
  app_Shutdown();
}

void dlg_FatalExit(const char* text) {
  dlg_FatalError(text);
  // Needed for the case where a fatal error was already shown: dlg_FatalError then returns at its
  // first line without reaching its own shutdown call.
  app_Shutdown();
}

// The recoverable counterpart of dlg_FatalError: it lowers the box flag and resumes sound
// afterwards, and does nothing once a fatal error has been shown.
void dlg_Error(const char* text) {
  if (g_fatalShown) return;
  g_boxUp = 1;
  snd_Pause();
  ErrorBox(text, pf::kBoxIconWarning);
  g_boxUp = 0;
  snd_Resume();
}

// The copy comes from new[] and belongs to the caller, who must release it with delete[].
char* dlg_CopyText(int32_t n) {
  const char* text = res_GetString(n);
  const size_t len = std::strlen(text);
  char* copy = new char[len + 1];
  std::memcpy(copy, text, len + 1);
  return copy;
}

// ---- Boxes ----

int32_t dlg_MessageBox(void* owner, const char* text, const char* caption, uint32_t style) {
  // Dropping the owner here also skips the screensaver and caption steps below, because both test
  // the changed pointer. Suspend and restore therefore stay paired even if the window is minimised
  // or restored while the box is up.
  if (owner && Minimized()) owner = nullptr;
  if (owner) {
    app_SuspendScreenSaver();
    g_recordedCaption = caption;
  }
  const int32_t result = pf::box_Show(text, caption, style, owner != nullptr);
  if (owner) {
    g_recordedCaption = nullptr;
    app_RestoreScreenSaver();
  }
  return result;
}

namespace {
bool YesNo(const char* text, int32_t caption, uint32_t icon = 0) {
  return dlg_MessageBox(app_MainWindow(), text, res_GetString(caption), pf::kBoxYesNo | icon) == pf::kIdYes;
}
}  // namespace

bool dlg_ConfirmEndBattle() { return YesNo(res_GetString(kTextEndBattleQuestion), kTextEndBattleCaption); }
bool dlg_ConfirmInBattle() { return YesNo(res_GetString(kTextBattleInProgressQuestion), kTextBattleInProgressCaption); }

bool dlg_AskQuit() {
  // Handled apart from YesNo because dlg_MessageBox would drop the owner but would not ask for the
  // foreground.
  if (Minimized()) {
    // Without owner and brought to the foreground.
    return pf::box_Show(res_GetString(kTextQuitQuestion), res_GetString(kTextCaptionQuestion),
                        pf::kBoxYesNo | pf::kBoxSetForeground, false) == pf::kIdYes;
  }
  return YesNo(res_GetString(kTextQuitQuestion), kTextCaptionQuestion);
}

void dlg_Warn(const char* text) {
  dlg_MessageBox(app_MainWindow(), text, res_GetString(kTextCaptionQuestion), pf::kBoxOk | pf::kBoxIconWarning);
}

bool dlg_AskOverwrite(bool flag) {
  return YesNo(res_GetString(flag ? kTextOverwriteSavedBattle : kTextOverwriteFile), kTextOverwriteCaption,
               pf::kBoxIconWarning);
}

bool dlg_AskYesNo(const char* text) { return YesNo(text, kTextCaptionQuestion); }

bool dlg_AskNetProposal(int16_t n) {
  char text[600];
  std::snprintf(text, sizeof text, res_GetString(kTextPeerProposesChange), static_cast<int>(n));
  // The two pause calls bracket the question, and the second also carries the answer as 1 or 0. An
  // early return between them would leave the first one unmatched.
  dlg_SetProposalPause(8, 0);
  const bool yes = YesNo(text, kTextCaptionQuestion);
  dlg_SetProposalPause(247, yes ? 1 : 0);
  return yes;
}

// ---- Dialogs ----

intptr_t dlg_RunModal(pf::ResourceLibrary* library, int32_t templateId, void* owner, pf::DialogProc procedure) {
  return dlg_RunModalWith(library, templateId, owner, procedure, 0);
}

intptr_t dlg_RunModalWith(pf::ResourceLibrary* library, int32_t templateId, void* owner, pf::DialogProc procedure,
                          intptr_t param) {
  // The owner only decides this flag; it is not passed to the platform call. An outer ownerless
  // dialog makes this one ownerless as well.
  const bool ownerless = !owner || Minimized() || g_noOwner;
  const int32_t wasNoOwner = g_noOwner;
  if (ownerless) g_noOwner = 1;
  app_SuspendScreenSaver();
  const intptr_t result = pf::dw_Run(pf::rsc_FindDialog(library, templateId), procedure, param);
  app_RestoreScreenSaver();
  // Puts back the earlier value rather than 0, so that closing a nested dialog does not end the
  // ownerless mode of the dialog around it.
  g_noOwner = wasNoOwner;
  g_recordedDialog = nullptr;
  return result;
}

void dlg_CenterOnParent(pf::Dialog* window) { pf::dw_Center(window); }

// Dialog procedures call this while handling their init message, when dlg_RunModalWith has already
// settled g_noOwner.
void dlg_BringForward(pf::Dialog* window) {
  if (g_noOwner)
    pf::dw_BringForward(window);
  else
    g_recordedDialog = window;
}

// ---- Name check ----

namespace {
// Characters that no file name may hold, whatever text 30592 lists.
constexpr char kPathCharacters[] = "\\/:*?\"<>|";

void RefusedCharacter(unsigned char c) {
  char text[600];
  std::snprintf(text, sizeof text, res_GetString(kTextBadNameCharacter), c);
  dlg_MessageBox(app_MainWindow(), text, res_GetString(kTextBadNameCaption), pf::kBoxOk | pf::kBoxIconWarning);
}

void NameWarning(int32_t text) {
  dlg_MessageBox(app_MainWindow(), res_GetString(text), res_GetString(kTextCaptionError),
                 pf::kBoxOk | pf::kBoxIconWarning);
}
}  // namespace

// Edits the text in place: outer spaces are gone even when the name is then refused. Each refusal
// shows its own warning and returns false, so callers need not report anything.
bool dlg_CheckName(char* text, pf::Dialog* window) {
  size_t len = std::strlen(text);
  if (len == 0 || std::strspn(text, " ") == len) {
    NameWarning(30595);
    return false;
  }
  size_t lead = std::strspn(text, " ");
  // The ranges overlap, hence memmove, and the extra byte carries the terminator. For two spaces,
  // "ab" and two spaces, the length is 6 and lead is 2, so 5 bytes move; the loop below then cuts
  // the trailing spaces to leave "ab".
  std::memmove(text, text + lead, len - lead + 1);
  len = std::strlen(text);
  while (len > 0 && text[len - 1] == ' ') text[--len] = 0;
  const char* refused = res_GetString(kTextRefusedNameCharacters);
  for (size_t i = 0; i < len; ++i) {
    // Unsigned, so that bytes from 128 up do not turn negative and fall under the c < 32 test.
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if ((c && std::strchr(refused, c)) || std::strchr(kPathCharacters, c) || c < 32) {
      RefusedCharacter(c);
      return false;
    }
  }
  // Catches names made of dots and inner spaces, such as "..", which the blank test at the top
  // lets through.
  if (std::strspn(text, " .") == len) {
    NameWarning(30595);
    return false;
  }
  static const unsigned char kRefusedBytes[] = {0x80, 0x81, 0x8D, 0x8E, 0x8F, 0x90, 0x9D, 0x9E};
  for (size_t i = 0; i < len; ++i)
    for (unsigned char b : kRefusedBytes)
      if (static_cast<unsigned char>(text[i]) == b) {
        RefusedCharacter(b);
        return false;
      }
  // The whole name is compared, ignoring case, so a reserved word is refused only when it stands
  // alone and not as part of a longer name.
  for (int32_t reserved : {30597, 30598, 30599})
    if (res_StrCompareNoCase(text, res_GetString(reserved)) == 0) {
      NameWarning(30600);
      return false;
    }
  return true;
}

// ---- Text-entry dialogs ----

namespace {

struct EntryField {
  int id = 0;
  int limit = 0;  // characters; 0 = no limit
  char* buffer = nullptr;
  int size = 0;  // bytes of buffer
};

// Describes one run of a text-entry dialog. The buffers belong to the caller: they supply the
// starting text and receive the result only when the dialog is accepted.
struct Entry {
  EntryField fields[2];
  int count = 1;
  bool checkFirst = false;  // dlg_CheckName on the first field
  bool playerName = false;  // refused characters end the dialog as cancelled
  const char* title = nullptr;
  pf::Dialog* dialog = nullptr;
};

constexpr char kPlayerNameRefused[] = "!@#$%^&*()-_=+[{]}\\|;:',<>/?~\"`";

// Ends the dialog with 1 when accepted and 0 when cancelled. A message it handles returns 1, and
// the others return 0.
intptr_t EntryProc(pf::Dialog* d, uint32_t message, uintptr_t wparam, intptr_t param) {
  if (message == pf::kDlgInit) {
    auto* e = reinterpret_cast<Entry*>(param);
    e->dialog = d;
    dlg_BringForward(d);
    if (e->title) pf::dw_SetTitle(d, e->title);
    for (int i = 0; i < e->count; ++i) {
      pf::dw_SetItemText(d, e->fields[i].id, e->fields[i].buffer);
      if (e->fields[i].limit) pf::dw_SetLimit(d, e->fields[i].id, e->fields[i].limit);
    }
    dlg_CenterOnParent(d);
    return 1;
  }
  if (message != pf::kDlgCommand) return 0;
  // Only the init message brings the Entry in its parameter, so later messages fetch it back from
  // the dialog.
  auto* e = reinterpret_cast<Entry*>(pf::dw_InitParam(d));
  // The low 16 bits of wparam name the control and the high 16 bits hold the notification.
  const int id = static_cast<int>(wparam & 0xFFFF);
  const uint32_t notify = static_cast<uint32_t>(wparam >> 16);
  if (notify == pf::kNotifyEditFull) {
    // The refusal sound is kept to fields of this dialog that have a limit.
    for (int i = 0; i < e->count; ++i)
      if (e->fields[i].id == id && e->fields[i].limit) snd_Play(kSoundRefused, false);
    return 1;
  }
  if (id == pf::kIdCancel) {
    pf::dw_End(d, 0);
    return 1;
  }
  if (id != pf::kIdOk) return 0;
  // The first field is read into a separate buffer so that a refused name leaves the caller's text
  // as it was. dlg_CheckName also trims this copy, so the trimmed form is what gets stored.
  char first[260];
  pf::dw_GetItemText(d, e->fields[0].id, first, sizeof first);
  if (e->playerName) {
    if (std::strpbrk(first, kPlayerNameRefused)) {
      pf::dw_End(d, 0);
      return 1;
    }
  } else if (e->checkFirst && !dlg_CheckName(first, d)) {
    return 1;  // refused: the dialog stays open after the warning
  }
  std::snprintf(e->fields[0].buffer, static_cast<size_t>(e->fields[0].size), "%s", first);
  // Further fields are stored unchecked, and only after the first one has passed.
  for (int i = 1; i < e->count; ++i) pf::dw_GetItemText(d, e->fields[i].id, e->fields[i].buffer, e->fields[i].size);
  pf::dw_End(d, 1);
  return 1;
}

intptr_t RunEntry(int32_t templateId, Entry* e, bool ime) {
  if (ime) app_EnableIme();
  // The Entry's address travels as the init parameter. The call returns only when the dialog has
  // ended, so an Entry on the caller's stack stays valid throughout.
  const intptr_t result =
      dlg_RunModalWith(res_Library(), templateId, app_MainWindow(), &EntryProc, reinterpret_cast<intptr_t>(e));
  if (ime) app_DisableIme();
  return result;
}

}  // namespace

bool dlg_AskText(char* dest, int32_t used) {
  // Starts as a single space, which dlg_CheckName refuses as blank, so pressing OK without typing
  // keeps the dialog open.
  char text[256] = " ";
  Entry e;
  // At least one character, so that a nearly full destination is never overrun.
  e.fields[0] = {1030, std::max(1, 255 - used - 1), text, std::max(2, 255 - used)};
  // The limit is one below the buffer size to leave room for the terminator: with 200 characters
  // used, 54 may be typed into 55 bytes.
  e.checkFirst = true;
  if (RunEntry(105, &e, true) != 1 || text[0] == 0) return false;
  std::strcpy(dest, text);
  return true;
}

bool dlg_AskText2(char* text) {
  // Holds the 24 characters allowed plus the terminator, so the caller's text needs room for 25
  // bytes.
  char buffer[25];
  std::snprintf(buffer, sizeof buffer, "%s", text);
  Entry e;
  e.fields[0] = {1091, 24, buffer, sizeof buffer};
  e.checkFirst = true;
  if (RunEntry(10038, &e, true) != 1 || buffer[0] == 0) return false;
  std::strcpy(text, buffer);
  return true;
}

bool dlg_AskString(char* buffer, int32_t size) {
  if (!buffer || size <= 0) return false;
  // The incoming buffer may be full and lack a terminator, so the scan stops at size.
  std::string text(buffer, strnlen(buffer, static_cast<size_t>(size)));
  // Zero-filled with one spare byte, so that even a starting text of exactly size bytes is
  // terminated when shown.
  std::vector<char> work(static_cast<size_t>(size) + 1, 0);
  std::memcpy(work.data(), text.data(), text.size());
  Entry e;
  e.fields[0] = {1108, 0, work.data(), size};
  if (RunEntry(10041, &e, false) != 1) return false;
  // Copies the whole buffer and not just the string, so all size bytes of the caller's buffer are
  // overwritten. A cancelled dialog leaves them alone.
  std::memcpy(buffer, work.data(), static_cast<size_t>(size));
  return true;
}

int32_t dlg_AskSaveFileName(char* dest, const char* initial, bool titled) {
  char text[260];
  std::snprintf(text, sizeof text, "%s", initial ? initial : "");
  Entry e;
  // The saved-games folder of the installation, so that folder + name fits in 255 characters.
  const char* home = app_HomeFolder();
  // A home folder of 20 characters plus the 11 of the subfolder gives 31, which leaves 223
  // characters for the name. At least one is allowed however long the folder is.
  const int folderLength = static_cast<int>((home ? std::strlen(home) : 0) + std::strlen("Games\\Save\\"));
  e.fields[0] = {1031, std::max(1, 254 - folderLength), text, sizeof text};
  e.checkFirst = true;
  e.title = titled ? res_GetString(kTextSaveGameAs) : nullptr;
  const intptr_t result = RunEntry(251, &e, true);
  // dest must hold 260 bytes and is written only on acceptance; the raw dialog result goes back to
  // the caller in either case.
  if (result == 1) std::snprintf(dest, 260, "%s", text);
  return static_cast<int32_t>(result);
}

bool dlg_AskSaveName(char* dest, const char* initial, bool titled) {
  return dlg_AskSaveFileName(dest, initial, titled) == 1;
}

int32_t dlg_AskPlayerName(char* name) {
  char text[26];
  std::snprintf(text, sizeof text, "%s", name);
  Entry e;
  e.fields[0] = {1031, 15, text, sizeof text};
  // Takes the player-name branch of EntryProc, which bypasses dlg_CheckName, so the name is
  // neither trimmed nor tested for blanks.
  e.playerName = true;
  if (RunEntry(294, &e, true) != 1) return 0;
  std::strcpy(name, text);
  return 1;
}

// ---- Assertion report ----

namespace {

// Ends with 1 to shut the program down; 0, 2 and 3 go back to the caller of dlg_AssertReport. The
// copy button is handled without closing the report.
intptr_t AssertProc(pf::Dialog* d, uint32_t message, uintptr_t wparam, intptr_t) {
  if (message == pf::kDlgInit) {
    dlg_BringForward(d);
    pf::dw_EnableItem(d, 10001, true);
    pf::dw_EnableItem(d, 10002, true);
    pf::dw_SetItemText(d, 10005, g_location);
    pf::dw_SetItemText(d, 10007, g_expression);
    dlg_CenterOnParent(d);
    return 1;
  }
  if (message == pf::kDlgClose) {
    pf::dw_End(d, 0);
    return 1;
  }
  if (message != pf::kDlgCommand) return 0;
  switch (wparam & 0xFFFF) {
    case 10001:
      pf::dw_End(d, 1);
      return 1;
    case 10002:
      pf::dw_End(d, 2);
      return 1;
    case 10008:
      pf::dw_End(d, 3);
      return 1;
    case pf::kIdCancel:
      pf::dw_End(d, 0);
      return 1;
    case 10003: {
      // Emptied once per report; pressing the button again just replaces the text.
      if (!g_clipboardEmptied) {
        pf::win_SetClipboardText("");
        g_clipboardEmptied = true;
      }
      char text[1024];
      std::snprintf(text, sizeof text, res_GetString(kTextAssertFailed), g_expression, g_location);
      pf::win_SetClipboardText(text);
      return 1;
    }
    default:
      return 0;
  }
}

}  // namespace

int32_t dlg_AssertReport(const char* expression, const char* sourceFile, int32_t line, int32_t kind) {
  // An assertion that fails while an error box or another report is up gets 2, the same answer as
  // Ignore, so reports do not nest.
  if (g_fatalShown || g_boxUp) return 2;
  g_boxUp = 1;
  qd_UnlockAllPorts();
  snd_Pause();
  g_clipboardEmptied = false;
  // File name and extension of the source path (either separator).
  std::string path = sourceFile ? sourceFile : "";
  const size_t slash = path.find_last_of("\\/");
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  std::string extension;
  // The dot is searched for in the bare name, so dots in folder names do not count. For
  // "shell/dlg.cpp" the name becomes "dlg" and the extension ".cpp".
  if (const size_t dot = name.find_last_of('.'); dot != std::string::npos) {
    extension = name.substr(dot);
    name.resize(dot);
  }
  // Before the resource library is open (a report from the program's own start) its texts and
  // template are not there: the report is then a plain box with the same facts.
  const bool library = res_Library() != nullptr;
  std::snprintf(g_location, sizeof g_location, library ? res_GetString(kTextAssertLocation) : "File: %s%s  Line: %d",
                name.c_str(), extension.c_str(), static_cast<int>(line));
  char version[256];
  app_FileVersion(nullptr, version);
  // The version is appended within what is left of the buffer; if the location already fills it,
  // only the terminator is written again.
  const size_t used = std::strlen(g_location);
  std::snprintf(g_location + used, sizeof g_location - used, " VER: %s", version);
  // A long expression is cut to 95 characters, and a null one is shown as empty.
  std::snprintf(g_expression, sizeof g_expression, "%s", expression ? expression : "");
  g_reportKind = kind;
  intptr_t result;
  if (library) {
    result = dlg_RunModal(res_Library(), 10000, app_MainWindow(), &AssertProc);
  } else {
    const std::string text = std::string(g_expression) + "\n" + g_location;
    const int32_t button =
        pf::box_Show(text.c_str(), "Assertion Failed", pf::kBoxAbortRetryIgnore | pf::kBoxIconStop, false);
    // Maps the plain box to the dialog's codes: Abort gives 1, Retry gives 3 and anything else
    // gives 2.
    result = button == pf::kIdAbort ? 1 : button == pf::kIdRetry ? 3 : 2;
  }
  // Sound stays paused and the box flag stays up on this path, and g_fatalShown is set first so
  // that the shutdown itself raises no further boxes.
  if (result == 1) {
    g_fatalShown = 1;
    app_Shutdown();
    return 1;
  }
  snd_Resume();
  g_boxUp = 0;
  g_recordedDialog = nullptr;
  return static_cast<int32_t>(result);
}

// ---- Sound alert ----

namespace {
intptr_t SoundAlertProc(pf::Dialog* d, uint32_t message, uintptr_t wparam, intptr_t) {
  if (message == pf::kDlgInit) {
    dlg_BringForward(d);
    pf::dw_SetChecked(d, 1038, false);
    dlg_CenterOnParent(d);
    return 1;
  }
  if (message != pf::kDlgCommand) return 0;
  const int id = static_cast<int>(wparam & 0xFFFF);
  // Uses 10 and 11 rather than 0 and 1 so that an OK with the box ticked cannot be confused with
  // Cancel, which ends with 0.
  if (id == pf::kIdOk) {
    // 1: show the alert again at the next start; 0: the player turned it off.
    pf::dw_End(d, pf::dw_IsChecked(d, 1038) ? 10 : 11);
    return 1;
  }
  if (id == pf::kIdCancel) {
    pf::dw_End(d, 0);
    return 1;
  }
  return 0;
}
}  // namespace

int32_t dlg_SoundAlert(bool noOwner) {
  // Sounds, music and videos are switched off before the alert preference is read, so this happens
  // even when the player no longer wants the alert.
  pref_SetValue(kPrefPlaySounds, 0);
  pref_SetValue(kPrefPlayMusic, 0);
  pref_SetValue(kPrefPlayVideos, 0);
  if (!pref_GetValue(kPrefShowDSAlert)) return 0;
  void* owner = noOwner || Minimized() ? nullptr : app_MainWindow();
  const intptr_t result = dlg_RunModal(res_Library(), 274, owner, &SoundAlertProc);
  if (result == 10 || result == 11) {
    // The box cleared keeps the alert for later starts; set, it turns it off.
    pref_SetValue(kPrefShowDSAlert, result == 11 ? 1 : 0);
    return 1;
  }
  return static_cast<int32_t>(result);
}

// ---- Save-game dialog ----

bool dlg_AskSaveGame(SaveGameNames* record) {
  // Working copies outside the loop, so that a refused name or a declined overwrite reopens the
  // dialog with what was last typed.
  char name[20];
  char description[50];
  std::snprintf(name, sizeof name, "%.*s", int(sizeof name - 1), record->fileName);  // cut to the field
  std::snprintf(description, sizeof description, "%s", record->description);
  for (;;) {
    Entry e;
    e.fields[0] = {1007, 19, name, sizeof name};
    e.fields[1] = {1004, 49, description, sizeof description};
    e.count = 2;
    e.checkFirst = true;  // the file name becomes a path
    if (RunEntry(10026, &e, true) != 1) return false;
    // The record is filled before the file checks, so it keeps these texts even if the player
    // declines the overwrite and then cancels.
    std::snprintf(record->fileName, sizeof record->fileName, "%s", name);
    std::snprintf(record->description, sizeof record->description, "%s", description);
    if (!name[0]) return false;
    GameFile* file = nullptr;
    // The file object serves only to test the name and look for an existing file. It is disposed
    // before the overwrite question, and nothing is saved here.
    if (file_New(file_GameFolder(kFolderSave), name, 0, &file) != 0 || !file) {
      // A typed name the file layer refuses is warned about, and asked again.
      dlg_Warn(res_GetString(kTextNoGameFolder));
      continue;
    }
    uint8_t exists = 0;
    file_Exists(file, &exists);
    file_Dispose(file);
    if (!exists) return true;
    // Yes accepts the existing name; No falls through to another pass of the loop.
    if (YesNo(res_GetString(kTextOverwriteFile), kTextOverwriteCaption, pf::kBoxIconWarning)) return true;
  }
}
