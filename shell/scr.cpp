// The mode manager and the screen base class.
#include "gen/ids.h"
#include "shell/scr.h"

#include "shell/in.h"
#include "shell/scr_calls.h"

namespace {

// Switches the program between numbered modes and routes idle time, painting and input to the
// active one. ChangeTo leaves the old mode, records the new one and enters it; while its busy flag
// is set, input is dropped and a repaint only blacks the screen. Outside the battle, drawing goes
// to a back buffer that scr_Present copies to the primary port, while entering the battle frees
// that buffer. Everything shares the one record s, which holds the screens and both ports.
constexpr int32_t kColourBlack = 255;
constexpr int32_t kLoginSound = 78;  // played on entering the battle view
// Must equal the number of ScreenKind values, 0 to 11, because they index the screens array.
constexpr int32_t kScreenCount = 12;

// Screen object slots, as scrc_CreateScreen numbers them.
enum ScreenKind : int32_t {
  kMain = 0,
  kCommand,
  kNet,
  kBMMain,
  kDebrief,
  kSoldier,
  kSoldier2,
  kStrategic,
  kBattleGroup,
  kBootCamp,
  kOptions,
  kMap,
};

// Assigning a fresh record resets everything but frees nothing, so screens and ports have to be
// released first.
struct ModeState {
  int32_t mode = 0;
  // Newest first: entry 0 is the mode entered last, entry 1 the one scr_Back returns to.
  int32_t history[kModeHistoryLength] = {};
  // -1 when no mode waits; otherwise a video mode that was asked for while the program was
  // suspended.
  int32_t pending = -1;
  int32_t target = 0;
  // Starts at 1, so input is ignored until a first mode has been entered.
  int32_t busy = 1;
  int32_t nextMode = 0;
  int32_t videoIndex = 0;
  QVScreen* current = nullptr;
  QVScreen* screens[kScreenCount] = {};
  DrawingPort* backBuffer = nullptr;
  DrawingPort* primaryPort = nullptr;
  Rect screenRect{0, 0, 0, 0};
  Rect menuRect{0, 0, kMenuWidth, kMenuHeight};
  uint32_t idleTime = 0;
  int32_t pendingValue = -1;
  uint8_t localReady = 0, peerReady = 0;
  bool redraw = false;
  int32_t progressTotal = 0;
  Rect progressBox{0, 0, 0, 0};
};

ModeState s;

// Builds a screen on first use and keeps it until scr_DeleteScreens. A null from the factory is
// not remembered as a failure, so the next call tries again.
QVScreen* Screen(ScreenKind kind) {
  if (!s.screens[kind]) s.screens[kind] = scrc_CreateScreen(kind);
  return s.screens[kind];
}

void EnterScreen(ScreenKind kind) {
  scrc_Log("EnterScreen");
  // A mode without a screen shows nothing and leaves no screen current behind it.
  if (QVScreen* screen = Screen(kind))
    screen->Enter();
  else
    scr_SetCurrentScreen(nullptr);
}

void LeaveCurrentScreen() {
  scrc_Log("LeaveScreen");
  if (s.current) s.current->Leave();
}

bool IsVideoMode(int32_t m) { return m == 1 || m == 2 || m == 4; }

// Steps 1 and 3 to 6 of a mode change.
void ChangeTo(int32_t m) {
  scrc_HideBanner();
  s.target = m;
  s.busy = 1;
  // A pending mode had its predecessor left when it was put off, so that is not done twice. Asking
  // for the current mode again enters it without leaving it.
  if (m != s.pending && m != s.mode) scr_LeaveMode(s.mode);
  if (scrc_IsSuspended() && IsVideoMode(m)) {
    s.pending = m;  // entered once the program is active again; busy stays set
    return;
  }
  s.mode = m;
  s.pending = -1;
  scrc_NoteMode(m);
  scr_EnterMode(m);
  s.busy = 0;
  // Has to follow the clearing of busy, or scr_RepaintMode would only fill the screen with black.
  if (m == kModeBattle) scr_RepaintMode(0);
}

Rect CentredBox(const Rect& frame, int32_t width, int32_t height) {
  // A box 320 wide in a frame from 0 to 800 gets left (800 - 320) / 2 = 240 and right 560.
  const int32_t left = frame.left + ((frame.right - frame.left) - width) / 2;
  const int32_t top = frame.top + ((frame.bottom - frame.top) - height) / 2;
  return Rect{left, top, left + width, top + height};
}

Rect Inset(const Rect& r, int32_t by) { return Rect{r.left + by, r.top + by, r.right - by, r.bottom - by}; }

}  // namespace

// ---- Screen base class ----

QVScreen::QVScreen(int32_t gadgetSlots) { gadgets = scrc_CreateGadgetList(gadgetSlots, s.backBuffer); }
// Within a destructor this runs QVScreen's own Destroy, whatever a derived class defines; the null
// set there allows an earlier call.
QVScreen::~QVScreen() { Destroy(); }
void QVScreen::Destroy() {
  if (gadgets) scrc_FreeGadgetList(gadgets);
  gadgets = nullptr;
}
void QVScreen::Command(int32_t, int32_t) {}
void QVScreen::Key(const InputEvent&) {}
void QVScreen::Click(const InputEvent&) {}
void QVScreen::SetSurface(DrawingPort* port) { scrc_SetGadgetListPort(gadgets, port); }

// ---- Mode changes ----

int32_t scr_GetMode() { return s.mode; }
int32_t scr_TargetMode() { return s.target; }
bool scr_IsBusy() { return s.busy != 0; }
const int32_t* scr_History() { return s.history; }
QVScreen* scr_CurrentScreen() { return s.current; }
void scr_SetCurrentScreen(QVScreen* screen) { s.current = screen; }
DrawingPort* scr_BackBuffer() { return s.backBuffer; }
DrawingPort* scr_PrimaryPort() { return s.primaryPort; }
const Rect& scr_ScreenRect() { return s.screenRect; }
void scr_SetScreenRect(const Rect& rect) { s.screenRect = rect; }
const Rect& scr_MenuRect() { return s.menuRect; }
// Call before entering the pre-battle video: scr_ShowIntroVideo opens videoIndex and
// scr_AdvanceIntro then goes to nextMode. A nextMode of 0 makes the advance do nothing.
void scr_SetPreBattleVideo(int32_t videoIndex, int32_t nextMode) {
  s.videoIndex = videoIndex;
  s.nextMode = nextMode;
}
bool scr_RedrawFlag() { return s.redraw; }
void scr_SetRedrawFlag(bool flag) { s.redraw = flag; }

void scr_SetMode(int32_t m) {
  // Neither leaves the old mode nor enters a new one; history, target and busy keep their values.
  if (m == kModeNone) {
    scrc_HideBanner();
    s.mode = kModeNone;
    s.pending = -1;
    return;
  }
  ChangeTo(m);
}

void scr_ApplyPendingMode() {
  if (s.pending == -1) return;
  // ChangeTo clears the pending mode on entry, or puts a video mode off again if the program is
  // still suspended.
  scr_SetMode(s.pending);
}

// With videos the chain is start-up, first logo, second logo, title, intro film, main menu,
// command. Without them it is start-up, title, main menu, command. A lobby launch goes from
// start-up straight to the network mode.
void scr_AdvanceIntro() {
  const bool videos = scrc_VideosWanted();
  int32_t next = 0;
  switch (s.mode) {
    case kModeLogo1:
      next = videos ? kModeLogo2 : kModeTitle;
      break;
    case kModeLogo2:
      next = kModeTitle;
      break;
    case kModeTitle:
      next = videos ? kModeIntroFilm : kModeMainMenu;
      break;
    case kModeIntroFilm:
      next = kModeMainMenu;
      break;
    case kModeMainMenu:
      next = kModeCommand;
      break;
    case kModeStartup:
      next = scrc_LobbyLaunched() ? kModeNetwork : (videos ? kModeLogo1 : kModeTitle);
      break;
    case kModePreBattleVideo:
      next = s.nextMode;
      break;
    default:
      break;
  }
  // Only a change that follows blocks input; with no next mode nothing happens.
  if (next == 0) return;
  ChangeTo(next);
}

void scr_LeaveMode(int32_t m) {
  switch (m) {
    case 1:
    case 2:
    case 4:
      scrc_VideoStop();
      scr_ClearScreen();
      break;
    case 3:
      scrc_IntroFreeTitle();
      scr_ClearScreen();
      break;
    case 5:
    case 6:
    case 7:
    case 8:
    case 11:
    case 12:
    case 14:
    case 15:
    case 16:
    case 18:
    case 19:
    case 21:
    case 22:
    case 23:
    case 24:
      LeaveCurrentScreen();
      break;
    case 25:
      scr_StopIntroVideo();
      break;
    default:  // 0, 9, 10, 13, 17, 20
      break;
  }
}

void scr_EnterMode(int32_t m) {
  if (scrc_ChatIsOpen()) scrc_ChatSetOpen(false);
  DrawingPort* remembered = nullptr;
  if (m == kModeBattle) {
    // Made current before the back buffer is freed, so that the freed buffer is not left as the
    // current port.
    scrc_SetPort(s.primaryPort);
    if (s.backBuffer) scrc_FreePort(s.backBuffer);
    s.backBuffer = nullptr;
  } else {
    if (!scrc_IsSuspended() && s.primaryPort) scrc_FillPort(s.primaryPort, kColourBlack);
    // Made anew on the first mode after a battle; otherwise the existing buffer is reused and only
    // blacked.
    if (!s.backBuffer) s.backBuffer = scrc_CreatePort(1, Rect{0, 0, kMenuWidth, kMenuHeight});
    if (s.backBuffer) scrc_FillPort(s.backBuffer, kColourBlack);
    remembered = scrc_CurrentPort();
    if (s.backBuffer) scrc_SetPort(s.backBuffer);
  }
  // Shifts from the old end, so no entry is overwritten before it has been copied; the oldest
  // drops out.
  for (int i = kModeHistoryLength - 1; i > 0; --i) s.history[i] = s.history[i - 1];
  s.history[0] = m;

  switch (m) {
    case 1:
      scrc_IntroPlayLogo1();
      break;
    case 2:
      scrc_IntroPlayLogo2();
      break;
    case 3:
      scrc_IntroShowTitle();
      break;
    case 4:
      scrc_IntroPlayIntro();
      break;
    case 5:
      EnterScreen(kMain);
      break;
    case 6:
      // Only makes sure that the command screen exists; the net screen is the one entered.
      Screen(kCommand);
      EnterScreen(kNet);
      break;
    case 7:
      EnterScreen(kBMMain);
      break;
    case 8:
      EnterScreen(kCommand);
      break;
    case 10:
      scrc_PlaySound(kLoginSound);
      break;
    case 11:
    case 12:
      EnterScreen(kDebrief);
      break;
    case 13:
      scrc_EnterBattle();
      break;
    case 15:
      EnterScreen(kSoldier);
      break;
    case 16:
      EnterScreen(kSoldier2);
      break;
    case 18:
      EnterScreen(kStrategic);
      break;
    case 19:
      EnterScreen(kBattleGroup);
      break;
    case 21:
      EnterScreen(kBootCamp);
      break;
    case 22:
      EnterScreen(kOptions);
      break;
    case 23:
    case 24:
      EnterScreen(kMap);
      break;
    case 25:
      scr_ShowIntroVideo();
      break;
    default:
      break;  // 9, 14, 17, 20
  }

  scrc_FlushInput();
  // A mode entered from inside this one (13 enters 10) owns the ports now.
  if (m != kModeBattle && s.mode == m && remembered) scrc_SetPort(remembered);
  scrc_SelectCursor(0);
  s.redraw = false;
  scrc_ChatAnnounce();
}

// Going back is itself a recorded mode change, so repeated calls swap two modes: from 8 entered
// after 5 it goes to 5, and the next call finds 8 in entry 1.
void scr_Back() {
  const int32_t m = s.mode, previous = s.history[1];
  if (previous == m || m == 9 || m == 13 || m == 18 || m == 20) return;
  scrc_ChatFreeBar();
  scr_SetMode(previous);
}

int32_t scr_AbortMode() {
  // Taken before the branches, because some clear the network flag and the lobby report at the end
  // still depends on it.
  const bool network = scrc_NetworkGame();
  const int32_t m = s.mode;
  if (m == 11) {
    if (network) {
      scrc_ConnectionLost();
      scrc_ClearNetworkFlag();
    }
    scrc_ResetTargeting();
    scrc_FreeUnitTables();
    scr_SetMode(kModeNetwork);
  } else if (m == 13) {
    // Mode 13 is not left here; a network game only notes that the abort is to follow.
    if (network) scrc_SetDeferredAbort();
  } else if (m == 14 || m == 15 || m == 16) {
    scrc_ResetTargeting();
    scrc_FreeUnitTables();
    scr_SetMode(kModeNetwork);
  } else if (m == 17) {
    if (network) {
      scrc_ConnectionLost();
      scrc_ClearNetworkFlag();
    }
    scrc_ChatFreeBar();
    scr_SetMode(kModeNetwork);
  } else {
    scr_SetMode(kModeNetwork);  // 12, 18..24 and every mode outside 11..24
  }
  if (network) scrc_ReportLobbyEnd();
  return 1;
}

void scr_ResetScreens() {
  scrc_ResetGadgetLayout();
  scrc_IntroFreeTitle();
  s.redraw = false;
  s.pendingValue = -1;
  const Rect frame = s.primaryPort ? scrc_PortFrame(s.primaryPort) : s.screenRect;
  // The menu picture has a fixed size, so a larger screen shows it centred; scr_Present copies
  // into this rectangle.
  s.menuRect = CentredBox(frame, kMenuWidth, kMenuHeight);
  scrc_ChatResetBar();
}

void scr_DeleteScreens() {
  for (QVScreen*& screen : s.screens) {
    // Cleared before the delete, so that idle ticks and input cannot reach a freed screen.
    if (s.current == screen) s.current = nullptr;
    delete screen;
    screen = nullptr;
  }
}

void scr_IdleTick() {
  scrc_ShowFrame();
  scrc_IntroTitleTick();
  const int32_t m = s.mode;
  // These modes have no screen to idle, so they only get a video frame.
  if (m < 5 || m > 24 || m == 9 || m == 10 || m == 13 || m == 17 || m == 20) {
    scrc_VideoFrame();
    return;
  }
  if (m == kModeStrategic) {
    // The strategic screen idles on every tick, without the interval and even with a popup open.
    if (s.current) s.current->Idle();
    return;
  }
  if (scrc_PopupOpen()) return;
  const uint32_t now = scrc_Milliseconds();
  // Unsigned subtraction stays right when the clock wraps: 5 - 4294967290 gives 11 milliseconds.
  if (now - s.idleTime >= uint32_t(kIdleIntervalMs)) {
    s.idleTime = now;
    if (s.current) s.current->Idle();
  }
}

// ---- Drawing ----

void scr_Present() {
  // In battle there is no back buffer, so the call does nothing then.
  if (!s.backBuffer || !s.primaryPort) return;
  if (scrc_PopupOpen() && scrc_PopupKind() != 5) scrc_DrawPopup(s.backBuffer);
  // Drawn after the popup, so the banner lies on top where they overlap.
  if (scrc_BannerVisible()) scrc_DrawBanner(s.backBuffer);
  scrc_BlitRect(s.backBuffer, s.primaryPort, Rect{0, 0, kMenuWidth, kMenuHeight}, s.menuRect);
  scrc_ShowFrame();
}

void scr_ShowPleaseWait() {
  scrc_ShowBanner(kTextPleaseWait, s.primaryPort);
  scr_Present();
}

void scr_RepaintMode(int32_t clear) {
  // The mode may be only half entered, so none of its drawing is called.
  if (s.busy) {
    if (s.primaryPort) scrc_FillPort(s.primaryPort, kColourBlack);
    return;
  }
  DrawingPort* remembered = scrc_CurrentPort();
  scrc_SetPort(s.primaryPort);
  const bool suspended = scrc_IsSuspended();
  // The battle is left out of the clearing, even when the caller asks for it.
  if (!suspended && clear && s.mode != kModeBattle && s.primaryPort) scrc_FillPort(s.primaryPort, kColourBlack);
  switch (s.mode) {
    case 1:
    case 2:
    case 4:
    case 25:
      if (!suspended) scrc_IntroResumeVideo();
      break;
    case 3:
      scrc_IntroRedrawTitle();
      break;
    case 9:
      scr_ShowPleaseWait();
      break;
    case 10:
      if (!suspended) scrc_RedrawBattle();
      break;
    default:
      scr_Present();
      break;
  }
  scrc_ShowFrame();
  scrc_SetPort(remembered);
}

void scr_OnPaint() {
  ClipRegion region;
  if (scrc_TakeUpdateRegion(&region)) {
    // Limits the repaint to the region taken from the window; the null afterwards keeps later
    // drawing from being cut to it.
    dd_SetScreenClip(&region);
    scr_RepaintMode(1);
    dd_SetScreenClip(nullptr);
  }
  scrc_ValidateWindow();
}

void scr_UpdateScreenRects() {
  int32_t w = 0, h = 0;
  scrc_ScreenSize(&w, &h);
  // The menu rectangle is not touched here; scr_ResetScreens has to run afterwards to centre it in
  // the new port.
  s.screenRect = Rect{0, 0, w, h};
  if (s.primaryPort) scrc_FreePort(s.primaryPort);
  s.primaryPort = scrc_CreatePort(2, s.screenRect);
  scrc_SetPort(s.primaryPort);
  if (!scrc_IsSuspended() && s.primaryPort) scrc_FillPort(s.primaryPort, kColourBlack);
}

// The battle's screen size: the same four rectangles and a new primary port over them.
void scr_RebuildPrimaryPort(const Rect& screen) {
  // Takes the size from the caller and leaves the new port unfilled, unlike scr_UpdateScreenRects.
  s.screenRect = screen;
  if (s.primaryPort) scrc_FreePort(s.primaryPort);
  s.primaryPort = scrc_CreatePort(2, s.screenRect);
  scrc_SetPort(s.primaryPort);
}

void scr_ClearScreen() {
  if (s.primaryPort) scrc_FillPort(s.primaryPort, kColourBlack);
}

void scr_InvalidateScreen() { scrc_InvalidateRect(s.screenRect); }

void scr_UpdateHover(GadgetList* gadgets) {
  if (scrc_ChatIsOpen() || !gadgets) return;
  scrc_UpdateGadgetHover(gadgets);
}

// ---- Input ----

void in_MouseEvent(const InputEvent& event) {
  if (s.busy) return;
  const int32_t m = s.mode;
  if (event.kind == 2) {
    // Button releases matter in modes 7 and 18 and in the battle; elsewhere they are dropped.
    if (m == 7 || m == 18)
      scrc_ButtonUp(m, s.current, event);
    else if (m == kModeBattle)
      scrc_BattleButtonUp(event);
    return;
  }
  if (event.kind != 1) return;
  // An open chat console takes every button press, so nothing beneath it reacts.
  if (scrc_ChatIsOpen()) {
    scrc_ChatClickConsole(event);
    return;
  }
  // In a network game a visible banner blocks clicks, except in modes 11 and 17.
  if (scrc_NetworkGame() && scrc_BannerVisible() && m != 11 && m != 17) return;
  // The chat bar does not use the click up: the mode below receives it as well.
  scrc_ChatClickBar(event);
  switch (m) {
    case 1:
    case 2:
    case 3:
    case 4:
      scrc_IntroToMenu(event);
      break;
    case 9:
    case 13:
    case 17:
    case 20:
      break;
    case 10:
      scrc_BattleMouseDown(event);
      break;
    case 25:
      scr_SkipVideoClick(event);
      break;
    default:
      if (s.current) s.current->Click(event);
      break;
  }
}

void in_KeyEvent(const InputEvent& event) {
  if (s.busy) return;
  DrawingPort* remembered = scrc_CurrentPort();
  // Returns before the port is changed, so there is nothing to put back.
  if (!s.primaryPort) return;
  scrc_SetPort(s.primaryPort);
  // The chat sees each key first, and the mode still gets it afterwards.
  scrc_ChatKey(event);
  switch (s.mode) {
    case 1:
    case 2:
    case 3:
    case 4:
      scrc_IntroKey(event);
      break;
    case 9:
    case 13:
    case 17:
    case 20:
    // Mode 22 takes clicks through its screen but no keys.
    case 22:
      break;
    case 10:
      scrc_BattleKey(event);
      break;
    case 25:
      scr_SkipVideoKey(event);
      break;
    default:
      if (s.current) s.current->Key(event);
      break;
  }
  scrc_SetPort(remembered);
}

// ---- Pre-battle video ----

void scr_ShowIntroVideo() { scrc_VideoOpen(s.videoIndex); }
void scr_StopIntroVideo() { scrc_VideoStop(); }
void scr_SkipVideoKey(const InputEvent&) { scr_AdvanceIntro(); }
void scr_SkipVideoClick(const InputEvent& event) {
  if (event.kind == 1) scr_AdvanceIntro();
}

// ---- Boxes ----

void scr_DrawMessageBox(const char* text, DrawingPort* port) {
  if (scrc_IsSuspended() || !port) return;
  // In a 640 by 480 frame this runs from 160 to 480 across and from 225 to 255 down.
  const Rect box = CentredBox(scrc_PortFrame(port), 320, 30);
  scrc_FillRect(port, box, 255);
  const Rect inner = Inset(box, 3);
  scrc_FillRect(port, inner, 239);
  // Frame in 245, bevels in 240 (top-left) and 244 (bottom-right).
  scrc_FrameLine(port, box.left, box.top, box.right - 1, box.top, 245);
  // A rectangle's right and bottom lie just past its last pixel, hence the - 1 on both.
  scrc_FrameLine(port, box.left, box.bottom - 1, box.right - 1, box.bottom - 1, 245);
  scrc_FrameLine(port, box.left, box.top, box.left, box.bottom - 1, 245);
  scrc_FrameLine(port, box.right - 1, box.top, box.right - 1, box.bottom - 1, 245);
  scrc_FrameLine(port, inner.left - 1, inner.top - 1, inner.right, inner.top - 1, 240);
  scrc_FrameLine(port, inner.left - 1, inner.bottom, inner.right, inner.bottom, 244);
  const int32_t centreX = box.left + (box.right - box.left) / 2;
  const int32_t centreY = box.top + (box.bottom - box.top) / 2;
  scrc_DrawShadowText(port, text, centreX, centreY + 4, 20, -1, 0, 0, 240);
}

void scr_OpenProgress(const char* text, int32_t total) {
  if (scrc_IsSuspended() || !s.primaryPort) return;
  s.progressTotal = total;
  DrawingPort* port = s.primaryPort;
  const Rect box = CentredBox(scrc_PortFrame(port), 320, 50);
  // Kept for scr_UpdateProgress, which must draw the bar inside this same box.
  s.progressBox = box;
  scrc_FillRect(port, box, 255);
  const Rect inner = Inset(box, 3);
  scrc_FillRect(port, inner, 239);
  scrc_FrameLine(port, box.left, box.top, box.right - 1, box.top, 241);
  scrc_FrameLine(port, box.left, box.top, box.left, box.bottom - 1, 241);
  scrc_FrameLine(port, box.left, box.bottom - 1, box.right - 1, box.bottom - 1, 244);
  scrc_FrameLine(port, box.right - 1, box.top, box.right - 1, box.bottom - 1, 244);
  scrc_FrameLine(port, inner.left - 1, inner.top - 1, inner.right, inner.top - 1, 242);
  scrc_FrameLine(port, inner.left - 1, inner.top - 1, inner.left - 1, inner.bottom, 242);
  scrc_FrameLine(port, inner.left - 1, inner.bottom, inner.right, inner.bottom, 245);
  scrc_FrameLine(port, inner.right, inner.top - 1, inner.right, inner.bottom, 245);
  const int32_t centreX = box.left + (box.right - box.left) / 2;
  scrc_DrawShadowText(port, text, centreX, inner.top + 18, -1, 1000, 12, 1, 240);
  // The empty bar trough.
  const int32_t left = box.left + 14, right = box.right - 15, top = box.bottom - 22, bottom = box.bottom - 13;
  scrc_FrameLine(port, left, top, right, top, 244);
  scrc_FrameLine(port, left, top, left, bottom, 244);
  scrc_FrameLine(port, left, bottom, right, bottom, 243);
  scrc_FrameLine(port, right, top, right, bottom, 243);
}

void scr_UpdateProgress(int32_t value) {
  if (scrc_IsSuspended() || !s.primaryPort) return;
  const Rect& box = s.progressBox;
  const int32_t width = box.right - box.left;
  const int32_t left = box.left + 15, right = box.right - 15;
  const int32_t top = box.bottom - 21, bottom = box.bottom - 13;
  // A total of 0 draws an empty bar instead of dividing by it.
  int32_t filled = 0;
  if (s.progressTotal > 0) {
    const int64_t v = value < 0 ? 0 : value;
    // The box is 320 wide, so the bar has 290 pixels: a value of 25 out of 100 fills 290 * 25 /
    // 100 = 72. The 64-bit product cannot overflow.
    filled = int32_t(int64_t(width - 30) * v / s.progressTotal);
    // A value above the total stops at the full bar.
    if (filled > right - left) filled = right - left;
  }
  if (filled > 0) scrc_FillRect(s.primaryPort, Rect{left, top, left + filled, bottom}, 241);
  // The rest is painted on every call, so the bar also shrinks when the value goes down.
  if (left + filled < right) scrc_FillRect(s.primaryPort, Rect{left + filled, top, right, bottom}, 255);
}

// ---- Pending list value and ready flags ----

void scr_ClearPendingValue() { s.pendingValue = -1; }
bool scr_HasPendingValue() { return s.pendingValue != -1; }
int32_t scr_GetPendingValue() { return s.pendingValue; }
void scr_SetPendingValue(int32_t value) { s.pendingValue = value; }
void scr_ClearReadyFlags() {
  s.localReady = 0;
  s.peerReady = 0;
  // Uses the slot directly, not Screen, so the net screen is not created just for this and the
  // pointer may be null.
  scrc_NetScreenSetDirty(s.screens[kNet], 0);
}
uint8_t scr_GetLocalReady() { return s.localReady; }
uint8_t scr_GetPeerReady() { return s.peerReady; }
void scr_SetLocalReady(uint8_t ready) { s.localReady = ready; }
void scr_SetPeerReady(uint8_t ready) { s.peerReady = ready; }

// Test and start-up support: back to the state before the first mode change.
void scr_ResetModeState() {
  // Screens go first, because their gadget lists were created on the back buffer; the ports follow
  // before the record drops its pointers.
  scr_DeleteScreens();
  if (s.backBuffer) scrc_FreePort(s.backBuffer);
  if (s.primaryPort) scrc_FreePort(s.primaryPort);
  s = ModeState{};
}
