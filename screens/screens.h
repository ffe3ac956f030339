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
// A hit test at (x, y) of the menu area on the back buffer, the port that was current made current
// again; the index of the gadget hit, or below 0.
int32_t scr_HitTestGadgets(GadgetList* gadgets, int32_t x, int32_t y, const InputEvent& event);
// The start of a menu screen's Draw: the back buffer made the current port and the screen picture
// drawn over the layout rectangle; *saved is the port that was current, for the end of the Draw.
// False, with nothing drawn, without a back buffer.
bool scr_BeginScreenDraw(DrawingPort** saved);
// The menus' Quit command: the screen dimmed, then the program ends when the player confirms;
// otherwise the screen is drawn again.
void scr_QuitCommand();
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

// The modal settings property sheet (display, game and credits pages); returns when it closes.
// Non-zero opens it on the credits page. Ignored while a dialog is open.
void scr_ShowSettingsSheet(int32_t startOnCredits);
// The save-under-a-name dialog of the debrief and strategic screens: true when a file was written or
// the user confirmed, false when cancelled.
bool scr_SaveGameAs();
