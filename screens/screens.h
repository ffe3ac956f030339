// What the shell needs of the menu screens: the chat console, the intro sequence, the command
// screen's activation, the game file lists and the settings property sheet; and what the menu
// screens share: the screen picture and its layout rectangle.
#pragma once
#include <cstdint>

#include "Tools/qd.h"

struct InputEvent;
struct GadgetRowBuilder;

// The picture the current menu screen (or the title) shows, and the rectangle it is drawn in;
// gadget rows are placed against the rectangle's top-left corner.
Handle scr_ScreenPicture();
void scr_SetScreenPicture(Handle picture);
// Releases the screen picture, if there is one, and empties the slot.
void scr_ReleaseScreenPicture();
const Rect& scr_LayoutRect();
void scr_SetLayoutRect(const Rect& rect);
// The gadget row builder of a menu screen (by its screen number), initialised on first use.
GadgetRowBuilder& scr_RowBuilder(int32_t screen);
// Builds the rows of a table at their own indexes into a new list on the back buffer.
struct GadgetRow;
class GadgetList;
class QVScreen;
GadgetList* scr_BuildRows(GadgetRowBuilder& builder, const GadgetRow* rows, int32_t count, void (*callback)(int32_t));
// A hit test at the event's point in the menu area, on the back buffer, then the frame is presented.
void scr_ClickGadgets(GadgetList* gadgets, const InputEvent& event);
// A press that ended inside the pressed gadget runs its command on the screen.
void scr_PressedCommand(QVScreen* screen, int32_t releasedInside);
// The event's point made relative to the menu area.
void scr_MenuPoint(const InputEvent& event, int32_t* x, int32_t* y);
// Draws text with its top-left baseline at (x, y) in a palette colour, in font family 1000 bold
// of the size, on the current port (inside a drawing pass of its own).
void scr_DrawLabel(const char* text, int32_t x, int32_t y, int32_t colour, int32_t size);
void scr_DrawLabelCentred(const char* text, int32_t x, int32_t y, int32_t colour, int32_t size);
// The start of a menu screen's Enter: the screen made current, the chat bar, the background
// picture as the screen picture and the menu rectangle as the layout; the end of its Leave: the
// picture released, the gadgets freed, the cursor offset cleared and the chat bar freed.
void scr_BeginMenuScreen(QVScreen* screen, int32_t picture);
void scr_EndMenuScreen(QVScreen* screen, GadgetRowBuilder& builder);
// The idle tick of a menu screen: hover marks (unless the local player is ready or the chat console
// is open), the chat bar and the present.
void scr_IdleMenuScreen(GadgetList* gadgets);
// A one-pixel frame just inside the rectangle.
void scr_FrameRect(DrawingPort* port, const Rect& rect, int32_t colour);
// Shows or hides and enables or disables a gadget of a list (nothing for a missing one).
void scr_ShowGadget(GadgetList* gadgets, int32_t index, bool shown, bool enabled);

void chat_CreateConsole();  // start-up
void chat_FreeConsole();    // shutdown and battle set-up
bool chat_IsOpen();
void chat_SetOpen(bool open);
void chat_KeyEvent(const InputEvent& event);  // every key event passes here first
bool chat_ClickConsole(const InputEvent& event);  // true when the console took the press
bool chat_ClickBar(const InputEvent& event);
void chat_ResetBar();  // empties the bar's last line
void chat_FreeBar();
void chat_CreateBar(int32_t x, int32_t y);  // shown only in a network game
void chat_BarTick();
void chat_AnnounceScreen();

// The command screen's activation handler (rebuilds its file lists in mode 8); nothing when the
// command screen does not exist.
void CommandScreen_OnActivate();
bool CommandScreen_Exists();

void file_FreeGameLists();  // destroys the six game file lists (shutdown)

// The intro sequence (modes 1..4): two logo films, the title picture for 3000 ms, the intro film.
constexpr int32_t kTitlePicture = 9;
constexpr uint32_t kTitleMs = 3000;
void intro_Key(const InputEvent& event);     // Escape and Space only
void intro_ToMenu(const InputEvent& event);  // any button press
void intro_PlayLogo1();
void intro_PlayLogo2();
void intro_PlayIntro();
void intro_StopVideo();
void intro_ResumeVideo();
void intro_ShowTitle();
void intro_HideTitle();
// Frees the title picture and disarms its timer, leaving the screen as it is.
void intro_FreeTitle();
void intro_TitleTick();
void intro_RedrawTitle();
bool intro_TitleArmed();
uint32_t intro_TitleDeadline();
// Waits while pumping frames; true when Escape ended the wait, false when it ran out or Space or
// the primary button ended it.
bool intro_Wait(uint32_t milliseconds);

void NetScreen_SetDirty(uint8_t flag);

// The modal settings property sheet (display, game and credits pages); returns when it closes.
// Non-zero opens it on the credits page. Ignored while a dialog is open.
void scr_ShowSettingsSheet(int32_t startOnCredits);
