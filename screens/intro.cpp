// The intro sequence: the logo films, the title picture with its 3000 ms timer, the intro film,
// the keys and clicks that skip ahead, and the timed wait of the battle set-up.
#include "screens/intro.h"

#include "Tools/pic.h"
#include "Tools/qd.h"
#include "screens/screens.h"
#include "shell/app.h"
#include "shell/in.h"
#include "shell/rnd.h"
#include "shell/scr.h"
#include "shell/scr_calls.h"
#include "shell/vid.h"

namespace {

constexpr uint32_t kEscape = 27, kSpace = 32;
constexpr int32_t kLogo1Video = 2, kLogo2Video = 1, kIntroVideo = 3;

struct TitleTimer {
  uint8_t armed = 0;
  uint32_t deadline = 0;
};
TitleTimer g_title;

// The main menu, or the network screen for a game a lobby started.
int32_t MenuMode() { return scrc_LobbyLaunched() ? kModeNetwork : kModeMainMenu; }

void DrawTitle() {
  DrawingPort* back = scr_BackBuffer();
  if (!back || !scr_ScreenPicture()) return;
  DrawingPort* saved = qd_CurrentPort();
  qd_SetPort(back);
  qd_DrawPicture(scr_ScreenPicture(), scr_LayoutRect());
  if (saved) qd_SetPort(saved);
}

// The film runs from the next repaint of its mode (intro_ResumeVideo); the window is invalidated
// so that the repaint comes even when nothing else covers or exposes it.
void OpenFilm(int32_t video) {
  vid_Open(video);
  scr_InvalidateScreen();
}

void OpenLogo(int32_t video) {
  DrawingPort* saved = qd_CurrentPort();
  if (scr_PrimaryPort()) qd_SetPort(scr_PrimaryPort());
  scr_ClearScreen();
  if (saved) qd_SetPort(saved);
  OpenFilm(video);
}

}  // namespace

void intro_Key(const InputEvent& event) {
  if (event.kind != kInputChar || (event.code != kEscape && event.code != kSpace)) return;
  const int32_t mode = scr_GetMode();
  if (mode < kModeLogo1 || mode > kModeIntroFilm) return;
  if (event.code == kEscape) return scr_SetMode(MenuMode());
  const bool films = scrc_VideosWanted();
  switch (mode) {
    case kModeLogo1:
      scr_SetMode(films ? kModeLogo2 : kModeTitle);
      break;
    case kModeLogo2:
      scr_SetMode(kModeTitle);
      break;
    case kModeTitle:
      scr_SetMode(films ? kModeIntroFilm : MenuMode());
      break;
    default:
      scr_SetMode(MenuMode());
      break;
  }
}

void intro_ToMenu(const InputEvent& event) {
  const int32_t mode = scr_GetMode();
  if (event.kind != kInputButtonDown || mode < kModeLogo1 || mode > kModeIntroFilm) return;
  scr_SetMode(MenuMode());
}

void intro_PlayLogo1() { OpenLogo(kLogo1Video); }
void intro_PlayLogo2() { OpenLogo(kLogo2Video); }
void intro_PlayIntro() {
  scr_ClearScreen();
  OpenFilm(kIntroVideo);
}

void intro_StopVideo() {
  vid_Pause();
  vid_Close();
  scr_ClearScreen();
}

void intro_ResumeVideo() { vid_Run(); }

void intro_ShowTitle() {
  DrawingPort* saved = qd_CurrentPort();
  if (scr_PrimaryPort()) qd_SetPort(scr_PrimaryPort());
  const bool suspended = scrc_IsSuspended();
  if (!suspended) scr_ClearScreen();
  scr_ReleaseScreenPicture();  // a title shown again replaces its picture
  scr_SetScreenPicture(res_GetPicture(kTitlePicture));
  Rect r{0, 0, 0, 0};
  if (const Picture* pic = res_PictureOf(scr_ScreenPicture())) r = pic->frame;
  if (DrawingPort* back = scr_BackBuffer()) qd_CenterRect(&r, &back->frame);
  scr_SetLayoutRect(r);
  DrawTitle();
  if (!suspended) scr_Present();
  g_title.armed = 1;
  g_title.deadline = scrc_Milliseconds() + kTitleMs;
  if (saved) qd_SetPort(saved);
}

void intro_FreeTitle() {
  scr_ReleaseScreenPicture();
  g_title = TitleTimer{};
}

void intro_HideTitle() {
  intro_FreeTitle();
  scr_ClearScreen();
}

void intro_TitleTick() {
  if (!g_title.armed) return;
  // Strictly later, as a difference, so the test holds across the clock's wrap.
  if (int32_t(scrc_Milliseconds() - g_title.deadline) <= 0) return;
  g_title = TitleTimer{};
  if (scr_GetMode() == kModeTitle) scr_AdvanceIntro();
}

void intro_RedrawTitle() { DrawTitle(); }

bool intro_TitleArmed() { return g_title.armed != 0; }
uint32_t intro_TitleDeadline() { return g_title.deadline; }

bool intro_Wait(uint32_t milliseconds) {
  const uint32_t end = rnd_Milliseconds() + milliseconds;
  if (milliseconds == 0) return false;
  for (;;) {
    const uint32_t now = rnd_Milliseconds();
    if (int32_t(now - end) >= 0) return false;
    app_WaitNextFrame();
    if (in_SpaceDown() || in_EscapeDown() || in_PrimaryButtonClicked()) {
      in_FlushInput();
      return in_EscapeDown();
    }
  }
}
