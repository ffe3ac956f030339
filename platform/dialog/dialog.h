// Message boxes and modal dialogs from templates, drawn in the game's window by the stand-in;
// headless, answered from the input script (platform/headless/headless.h).
#pragma once
#include <cstdint>
#include <string>

#include "platform/resource/resource.h"

namespace pf {

// Box styles (combinable) and results, as the callers pass and test them.
enum : uint32_t {
  kBoxOk = 0x0,
  kBoxOkCancel = 0x1,
  kBoxAbortRetryIgnore = 0x2,
  kBoxYesNoCancel = 0x3,
  kBoxYesNo = 0x4,
  kBoxRetryCancel = 0x5,
  kBoxIconStop = 0x10,
  kBoxIconQuestion = 0x20,
  kBoxIconWarning = 0x30,
  kBoxIconInformation = 0x40,
  kBoxTaskModal = 0x2000,
  kBoxSetForeground = 0x10000,
  kBoxTopMost = 0x40000,
};
enum : int32_t { kIdOk = 1, kIdCancel = 2, kIdAbort = 3, kIdRetry = 4, kIdIgnore = 5, kIdYes = 6, kIdNo = 7 };

// Shows a box; returns the button chosen. owned = whether the main window owns it.
int32_t box_Show(const char* text, const char* caption, uint32_t style, bool owned);

// ---- Modal dialogs ----
struct Dialog;
// Messages a dialog procedure receives.
enum : uint32_t {
  kDlgInit = 0x0110,     // once, before the dialog is shown
  kDlgCommand = 0x0111,  // wparam: low 16 bits control id, high 16 bits notification
};
// Notifications in the high word of kDlgCommand's wparam.
enum : uint32_t { kNotifyClicked = 0, kNotifyEditFull = 0x0501 };
// The window's close command arrives as kDlgCommand with id kIdCancel... unless the procedure
// handles kDlgClose itself.
constexpr uint32_t kDlgClose = 0x0010;

using DialogProc = intptr_t (*)(Dialog* dialog, uint32_t message, uintptr_t wparam, intptr_t lparam);

// Runs the template modally; returns the value given to dw_End, or -1 when the template is missing.
intptr_t dw_Run(const DialogTemplate* tmpl, DialogProc proc, intptr_t initParam);
void dw_End(Dialog* dialog, intptr_t result);
void dw_SetTitle(Dialog* dialog, const std::string& title);
bool dw_SetItemText(Dialog* dialog, int id, const std::string& text);
// Copies the control's text (at most size - 1 characters); returns the length copied.
int dw_GetItemText(Dialog* dialog, int id, char* buf, int size);
// Limits an edit control to limit characters (0 = the platform's maximum).
void dw_SetLimit(Dialog* dialog, int id, int limit);
void dw_EnableItem(Dialog* dialog, int id, bool enabled);
void dw_SetChecked(Dialog* dialog, int id, bool checked);
bool dw_IsChecked(Dialog* dialog, int id);
// Centres the dialog on the game window (or the desktop when there is none).
void dw_Center(Dialog* dialog);
void dw_BringForward(Dialog* dialog);
bool dw_IsCentered(const Dialog* dialog);
// Position and size of the dialog in screen coordinates.
void dw_Rect(const Dialog* dialog, int* x, int* y, int* width, int* height);
intptr_t dw_InitParam(const Dialog* dialog);
const char* dw_Title(const Dialog* dialog);

}  // namespace pf
