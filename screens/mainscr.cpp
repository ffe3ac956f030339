// The main menu screen.
#include "gen/ids.h"
#include "screens/mainscr.h"

#include <cstdio>

#include "Tools/pic.h"
#include "Tools/qd.h"
#include "render/render.h"
#include "screens/chat.h"
#include "screens/screens.h"
#include "shell/app.h"
#include "shell/dlg.h"
#include "shell/gdg.h"
#include "shell/in.h"
#include "shell/res.h"
#include "shell/ui_text.h"

namespace {

constexpr int16_t kVersionFont = 1001, kVersionSize = 12, kVersionStyle = 1;
constexpr int32_t kVersionX = 550, kVersionY = 559, kVersionColour = 255;
constexpr int32_t kChatBarX = 11, kChatBarY = 580;

// These values are the row indices in kRows and the numbers that Command switches on, so a row and
// its name here must be changed together.
enum : int32_t {
  kTutorial = 0,
  kCustomBattle = 1,
  kSettings = 2,
  kQuit = 3,
  kSinglePlayer = 4,
  kMultiplayer = 5,
  kChatStrip = 6,
  kCredits = 7,
};

// The rows stand in index order, 0 to 7, since Enter hands row.index to gdg_CreateFromRow together
// with the whole table.
const GadgetRow kRows[kMainMenuGadgets] = {
    {kTutorial, 353, kGadgetHeldHoverButton, 22, 82, 199, 23},
    {kCustomBattle, 355, kGadgetHeldHoverButton, 22, 118, 199, 23},
    {kSettings, 359, kGadgetHeldHoverButton, 578, 119, 199, 23},
    {kQuit, 357, kGadgetHeldHoverButton, 695, 544, 97, 29},
    {kSinglePlayer, 360, kGadgetHeldHoverButton, 22, 46, 199, 23},
    {kMultiplayer, 358, kGadgetHeldHoverButton, 578, 47, 199, 23},
    {kChatStrip, 354, kGadgetPicture, 7, 576, 786, 24},
    {kCredits, 356, kGadgetHeldHoverButton, 578, 83, 199, 23},
};
const GadgetTable kTable{kMainMenuGadgets, kRows};

// Set by the constructor. The static ButtonCallback reaches the menu through it, having no object
// of its own.
MainScreen* g_instance = nullptr;

// The builder is set up once, on the first call, and then kept for the whole run. Enter gives it
// the current list and callback, and Leave takes the list away again because Destroy has dropped
// it.
GadgetRowBuilder& Builder() {
  static GadgetRowBuilder builder = [] {
    GadgetRowBuilder b;
    gdg_InitRowBuilder(&b);
    return b;
  }();
  return builder;
}

}  // namespace

MainScreen* mainscr_Instance() { return g_instance; }

MainScreen::MainScreen() : QVScreen(0) {
  Destroy();  // the menu's gadget list exists only between Enter and Leave
  g_instance = this;
}

// The pointer is cleared only while it still names this object, so a menu made before the old one
// is destroyed stays registered.
MainScreen::~MainScreen() {
  if (g_instance == this) g_instance = nullptr;
}

void MainScreen::Enter() {
  scr_SetCurrentScreen(this);
  chat_CreateBar(kChatBarX, kChatBarY);
  // Entering again without a Leave replaces what the last entry built.
  scr_ReleaseScreenPicture();
  scr_SetScreenPicture(res_GetPicture(kMainMenuPicture));
  scr_SetLayoutRect(Rect{0, 0, kMenuWidth, kMenuHeight});
  Destroy();
  gadgets = gdg_CreateList(scr_BackBuffer(), kMainMenuGadgets);
  GadgetRowBuilder& b = Builder();
  // The builder must hold the new list before the loop creates the rows, as the rows carry no list
  // themselves.
  b.list = gadgets;
  b.defaultCallback = &MainScreen::ButtonCallback;
  for (const GadgetRow& row : kRows) {
    b.rowIndex = row.index;
    gdg_CreateFromRow(&b, kTable, row.index);
  }
  const Rect& menu = scr_MenuRect();
  // The same shift that Click takes off its event: with menu.left at 112, a pointer at x 134 is at
  // 22 for the gadgets.
  in_SetCursorOffset(-menu.left, -menu.top);
  SetSurface(scr_BackBuffer());
  Draw();
  scr_Present();
}

void MainScreen::Leave() {
  scr_ReleaseScreenPicture();
  Destroy();
  Builder().list = nullptr;
  in_ClearCursorOffset();
  chat_FreeBar();
}

void MainScreen::Draw() {
  DrawingPort* saved = nullptr;
  if (!scr_BeginScreenDraw(&saved)) return;
  gdg_DrawList(gadgets);
  char line[256];
  char label[128];
  // The label is copied out before the second res_GetString call, so the line does not depend on
  // the first pointer outliving that call.
  std::snprintf(label, sizeof label, "%s", res_GetString(kTextVersionLabel));
  std::snprintf(line, sizeof line, "%s %s", label, res_GetString(kTextVersionNumber));
  qd_BeginDraw();
  qd_SetFont(kVersionFont, kVersionSize, kVersionStyle);
  ui_DrawText(line, kVersionX, kVersionY, kVersionColour);
  qd_EndDraw();
  if (saved) qd_SetPort(saved);
}

void MainScreen::Command(int32_t gadget, int32_t) {
  switch (gadget) {
    case kTutorial:
      scr_SetMode(kModeBootCamp);
      break;
    case kCustomBattle:
      scr_SetMode(kModeBattleGroups);
      break;
    case kSinglePlayer:
      scr_SetMode(kModeCommand);
      break;
    case kMultiplayer:
      scr_SetMode(kModeNetwork);
      break;
    case kSettings:
      scr_ShowSettingsSheet(0);
      break;
    case kCredits:
      scr_ShowSettingsSheet(1);
      break;
    case kQuit:
      scr_QuitCommand();
      break;
    default:
      break;  // the chat strip and any other index
  }
}

// The back buffer is the current port during the hit test and the command, and the former port is
// put back afterwards, even when the command has changed the mode. A negative hit means no
// command, but the screen is presented either way.
void MainScreen::Click(const InputEvent& event) {
  DrawingPort* saved = qd_CurrentPort();
  if (DrawingPort* back = scr_BackBuffer()) qd_SetPort(back);
  const Rect& menu = scr_MenuRect();
  const int32_t hit = gdg_HitTest(gadgets, event.x - menu.left, event.y - menu.top, int16_t(event.modifiers));
  if (hit >= 0) Command(hit, event.modifiers);
  if (saved) qd_SetPort(saved);
  scr_Present();
}

void MainScreen::Idle() {
  // Leave destroys the gadget list, so a quit must return here, before the hover update below
  // would use it.
  if (app_QuitFlag()) {
    Leave();
    return;
  }
  if (!scr_GetLocalReady() && !chat_IsOpen()) scr_UpdateHover(gadgets);
  chat_BarTick();
  scr_Present();
}

// Letting go outside the button cancels the press. Otherwise the pressed gadget's index goes to
// Command, the same entry that Click uses.
void MainScreen::ButtonCallback(int32_t releasedInside) {
  if (!releasedInside || !g_instance) return;
  const Gadget* g = ord_PressedGadget();
  if (!g) return;
  g_instance->Command(g->index, gdg_GetClickFlags(g));
}
