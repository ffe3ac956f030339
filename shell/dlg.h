// Errors, the assertion report and the program's small modal dialogs.
#pragma once
#include <cstdint>

#include "platform/dialog/dialog.h"

// ---- Errors ----
// Fatal error: stop box with caption text 30628, then the orderly shutdown, which ends the
// process. Returns only when a fatal error has already been shown.
void dlg_FatalError(const char* text);
// dlg_FatalError and then app_Shutdown; returns only while a fatal error is already being handled.
void dlg_FatalExit(const char* text);
// Non-fatal error box (warning icon, caption text 30628); nothing after a fatal error.
void dlg_Error(const char* text);
// Assertion report: 1 Abort (shuts down), 2 Ignore (also when a box is already up),
// 3 the third button, 0 closed by the window's close command.
int32_t dlg_AssertReport(const char* expression, const char* sourceFile, int32_t line, int32_t kind);
// A new copy of text n; the caller frees it with delete[].
char* dlg_CopyText(int32_t n);

// State read by the window procedure.
bool dlg_FatalShown();       // a fatal error has been shown or an assertion report ended with Abort
void dlg_ClearFatalShown();  // the fatal mark and the box mark cleared (app_ClearShutdown)
bool dlg_BoxUp();            // a fatal box, error box or assertion report is up
bool dlg_NoOwnerMode();
const char* dlg_RecordedCaption();  // caption of the box shown now, or null
pf::Dialog* dlg_RecordedDialog();   // the dialog shown now, or null
void dlg_ForgetRecordedDialog();

// ---- Boxes (Yes answers true) ----
int32_t dlg_MessageBox(void* owner, const char* text, const char* caption, uint32_t style);
bool dlg_ConfirmEndBattle();
bool dlg_ConfirmInBattle();
bool dlg_AskQuit();
void dlg_Warn(const char* text);
bool dlg_AskOverwrite(bool flag);
bool dlg_AskYesNo(const char* text);
bool dlg_AskNetProposal(int16_t n);
// The network's pause flags while a proposal of the other player is asked: held (8, 0), then
// released with the answer (247, 1 or 0). Set by the popups' calls into the game (shell/popup_calls.cpp).
void dlg_SetProposalPause(uint8_t value, uint8_t flag);

// ---- Dialogs from the resource library ----
intptr_t dlg_RunModal(pf::ResourceLibrary* library, int32_t templateId, void* owner, pf::DialogProc procedure);
// dlg_RunModal with a value handed to the procedure's init message (dw_InitParam).
intptr_t dlg_RunModalWith(pf::ResourceLibrary* library, int32_t templateId, void* owner, pf::DialogProc procedure,
                          intptr_t param);
void dlg_CenterOnParent(pf::Dialog* window);
void dlg_BringForward(pf::Dialog* window);
// General text: limit 255 - used - 1 characters; false when cancelled or empty.
bool dlg_AskText(char* dest, int32_t used);
// Short text (in/out, 25 bytes): limit 24 characters.
bool dlg_AskText2(char* text);
// The saved-game name and description asked by dlg_AskSaveGame.
struct SaveGameNames {
  char fileName[260];
  char description[50];
};
bool dlg_AskSaveGame(SaveGameNames* record);
// Free text into buffer (at most size bytes); never used for a path.
bool dlg_AskString(char* buffer, int32_t size);
// Save-file name (dest 260 bytes): 1 OK, 0 cancel, -1 failure.
int32_t dlg_AskSaveFileName(char* dest, const char* initial, bool titled);
bool dlg_AskSaveName(char* dest, const char* initial, bool titled);
// Player name (in/out, 26 bytes, limit 15): 1 OK, 0 cancelled or refused.
int32_t dlg_AskPlayerName(char* name);
// DirectSound could not start: sounds, music and videos off; the alert dialog 274 when wanted.
int32_t dlg_SoundAlert(bool noOwner);
// Checks (and trims in place) a typed name; shows the warning and gives false when refused.
bool dlg_CheckName(char* text, pf::Dialog* window);
