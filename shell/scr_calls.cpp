// The mode manager's calls into other modules, each recorded by name when a log is set.
#include "shell/scr_calls.h"

#include "Tools/qd.h"
#include "Tools/wApplication.h"
#include "battleui/ord_target.h"
#include "battleui/ui_screen.h"
#include "battleui/ui_services.h"
#include "net/cmsg.h"
#include "net/dp.h"
#include "net/net.h"
#include "net/net_gate.h"
#include "net/net_link.h"
#include "screens/bgroup_scr.h"
#include "screens/bmmain.h"
#include "screens/bootcamp.h"
#include "screens/chat.h"
#include "screens/filelist.h"
#include "screens/debrief.h"
#include "screens/intro.h"
#include "screens/soldier_scr.h"
#include "screens/strat_scr.h"
#include "screens/command.h"
#include "screens/mainscr.h"
#include "screens/netscr.h"
#include "screens/scr_net.h"
#include "screens/screens.h"
#include "platform/display/display.h"
#include "platform/headless/headless.h"
#include "platform/window/window.h"
#include "shell/dd.h"
#include "shell/file.h"
#include "shell/in.h"
#include "shell/rnd.h"
#include "data/instance.h"
#include "data/setup.h"
#include "shell/popup.h"
#include "shell/pref.h"
#include "shell/res.h"
#include "shell/snd.h"
#include "shell/ui_text.h"
#include "shell/vid.h"
#include "sim/sim.h"

namespace {

// Borrowed from the caller of scr_SetCallLog, so the vector must outlive its use here. Null means
// no recording.
std::vector<std::string>* g_log = nullptr;
ScrConditions g_conditions;

// The intro and the menu screens show the installation's pictures and films; the mode manager run
// without the resource library (its own tests) records the intro's steps without showing them.
bool CanShowScreens() { return res_Library() != nullptr; }
// Logs before testing for the resource library, so the order of the intro's steps can be checked
// even when no step is run.
void IntroStep(const char* name, void (*step)()) {
  scrc_Log(name);
  if (CanShowScreens()) step();
}

}  // namespace

// The table is built on the first call and handed out by reference, so an entry replaced by one
// caller stays replaced for everyone after it.
ScreenNetServices& scr_NetServices() {
  static ScreenNetServices s = {
      .getLinkState = net_GetLinkState,
      .getPeerScreenMode = net_GetPeerScreenMode,
      .clientPlayerFlag = dp_ClientPlayerFlag,
      .sendScreenMode = net_SendScreenMode,
      .setPauseFlags = net_SetPauseFlags,
      .sendChat = net_SendChat,
      .sendNotify = net_SendNotify,
      .request = cmsg_Request,
      .publishGameSetup = net_PublishGameSetup,
      .gateGameSetup = net_GateGameSetup,
      .sendClientOptions = net_SendClientOptions,
      .requestGameFile = net_RequestGameFile,
      .strategicResultFlag = net_StrategicResultFlag,
      .sendBattleGroupRoster = net_SendBattleGroupRoster,
      .sendForcePoolUnits = net_SendForcePoolUnits,
      .sendGroupsReady = net_SendGroupsReady,
      .sendTeamNames = net_SendTeamNames,
      .setPeerGroupsReady = net_SetPeerGroupsReady,
      .waitGroupsReady = net_WaitGroupsReady,
      .setBattleSendFlag = net_SetBattleSendFlag,
      .state = net_State,
      .enumProviders = dp_EnumProviders,
      .hasProvider = dp_HasProvider,
      .initializeConnection = dp_InitializeConnection,
      .getOwnAddresses = dp_GetOwnAddresses,
      .enumSessions = dp_EnumSessions,
      .countSessions = dp_CountSessions,
      .getSessionName = dp_GetSessionName,
      .getSessionKindCode = dp_GetSessionKindCode,
      .getSessionHostSide = dp_GetSessionHostSide,
      .createSession = dp_CreateSession,
      .joinSession = dp_JoinSession,
      .connectToSession = dp_ConnectToSession,
      .updateSessionName = dp_UpdateSessionName,
      .closeSession = dp_CloseSession,
      .connectionLost = dp_ConnectionLost,
      .gameKindCode = dp_GameKindCode,
      .openLink = net_OpenLink,
      .markClientGone = net_MarkClientGone,
      .isLobbyLaunched = dp_IsLobbyLaunched,
      .endLobbyReport = net_EndLobbyReport,
      .openLobbyPage = net_OpenLobbyPage,
      .startLobbyProgram = net_StartLobbyProgram,
      .putText = net_PutText,
      .copyPeerText = net_CopyPeerText,
      .sendGameStart = net_SendGameStart,
      .startGame = net_StartGame,
      .playerName = cmsg_PlayerName,
      .gatePlayerName = net_GatePlayerName,
  };
  return s;
}

// Sets only the entries that lead to the network and the menu screens. Other entries of the table
// keep what the caller put there.
void ui_FillScreenNetServices(UiServices& s) {
  s.reportHoverUnit = net_ReportHoverUnit;
  s.sendChat = net_SendChat;
  s.beginBattleExchange = net_BeginBattle;
  s.showSettingsSheet = scr_ShowSettingsSheet;
  // The path is copied into a string because the buffer dies with the lambda. The zeroed buffer
  // gives an empty string if nothing is written to it.
  s.lessonScriptPath = [] {
    char path[kFileListPathSize] = {};
    BootCampScreen::ScriptPath(path);
    return std::string(path);
  };
  s.reportSelectedTeam = [](TeamInstance* team) { net_ReportSelectedTeam(team); };
  s.peerPauseBits = []() -> int32_t { return net_State()->otherPause; };
}

// The network role the folders below the network ask (base/net_role.h).
NetRoleServices& net_RoleServices() {
  static NetRoleServices s = {.isServer = net_RoleIsServer, .isClient = net_RoleIsClient};
  return s;
}

void scr_SetCallLog(std::vector<std::string>* log) { g_log = log; }
// Replaces the whole set at once. Overrides from an earlier call do not carry over unless they are
// in the new set too.
void scr_SetConditions(const ScrConditions& conditions) { g_conditions = conditions; }
// Does nothing without a log. With one, names are appended in call order, so the log can be
// compared as a sequence.
void scrc_Log(const char* name) {
  if (g_log) g_log->emplace_back(name);
}
// Goes to the headless log, whether or not a call log is set.
void scrc_NoteMode(int32_t mode) { pf::hl_Log("mode " + std::to_string(mode)); }
void scrc_NotePopup(const char* title, const char* text) {
  // Line breaks and runs of blanks become one space.
  const auto flat = [](const char* t) {
    // Blanks before the first word are dropped because the output is still empty, and a run leaves
    // one space at most. "  Game\r\n\n over " becomes "Game over", and a null text gives an empty
    // string.
    std::string out;
    for (; t && *t; ++t) {
      const bool blank = *t == ' ' || *t == '\n' || *t == '\r' || *t == '\t';
      if (!blank)
        out += *t;
      else if (!out.empty() && out.back() != ' ')
        out += ' ';
    }
    // The loop can leave one space at the end, never more, so a single removal is enough.
    if (!out.empty() && out.back() == ' ') out.pop_back();
    return out;
  };
  pf::hl_Log("popup [" + flat(title) + "] " + flat(text));
}

// ---- Drawing ports ----

DrawingPort* scrc_CreatePort(int32_t kind, const Rect& rect) {
  scrc_Log("CreatePort");
  DrawingPort* port = nullptr;
  if (!qd_CreatePort(&port, kind, rect)) return nullptr;
  return port;
}
void scrc_FreePort(DrawingPort* port) {
  scrc_Log("FreePort");
  // Only a port still in the table: the shutdown may have freed every port already.
  bool registered = false;
  // Compares addresses only and does not read through the pointer, which may already be stale when
  // the shutdown has freed the port.
  for (int slot = 0; slot < kMaxPorts && !registered; ++slot) registered = qd_PortAt(slot) == port;
  if (!registered) return;
  // The port must stop being current before it is freed, or later drawing would go through a
  // dangling pointer.
  if (qd_CurrentPort() == port) qd_SetPort(nullptr);
  qd_FreePort(port);
}
DrawingPort* scrc_CurrentPort() { return qd_CurrentPort(); }
// A null port is ignored and the current one stays in place, so this cannot be used to clear the
// current port.
void scrc_SetPort(DrawingPort* port) {
  if (port) qd_SetPort(port);
}
void scrc_FillPort(DrawingPort* port, int32_t index) {
  scrc_Log("FillPort");
  qd_FillPortRectIndex(port->frame, index, port);
}
void scrc_FillRect(DrawingPort* port, const Rect& rect, int32_t index) { qd_FillPortRectIndex(rect, index, port); }
// The end points may come in either order and both are drawn. The 1 is added because the right and
// bottom edges are exclusive: (20, 5) to (10, 5) gives the rectangle (10, 5, 21, 6), 11 pixels
// wide and 1 high. A slanted line would fill its whole bounding box.
void scrc_FrameLine(DrawingPort* port, int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t index) {
  // A one-pixel line along a row or a column, as a fill.
  Rect r{x0 < x1 ? x0 : x1, y0 < y1 ? y0 : y1, (x0 > x1 ? x0 : x1) + 1, (y0 > y1 ? y0 : y1) + 1};
  qd_FillPortRectIndex(r, index, port);
}
Rect scrc_PortFrame(DrawingPort* port) { return port->frame; }
// The surface is part of the port, so the pointer is good only as long as the port lives.
Surface* scrc_PortSurface(DrawingPort* port) { return port ? &port->surface : nullptr; }
// Takes the source first, while dd_Blit takes the destination first. Keep the swap in mind when
// changing the arguments.
void scrc_BlitRect(DrawingPort* src, DrawingPort* dst, const Rect& srcRect, const Rect& dstRect) {
  scrc_Log("BlitRect");
  dd_Blit(&dst->surface, &dstRect, &src->surface, &srcRect, kBlitFastOpaque);
}
void scrc_ShowFrame() { pf::dsp_Flush(); }
// Here x is the centre of the text, not its left edge. A style of zero or more selects a text
// style and family, size and fontStyle are ignored; a negative style selects the font from those
// three.
void scrc_DrawShadowText(DrawingPort* port, const char* text, int32_t x, int32_t baseline, int32_t style,
                         int32_t family, int32_t size, int32_t fontStyle, int32_t index) {
  scrc_Log("DrawShadowText");
  if (!port || !text) return;
  DrawingPort* saved = qd_CurrentPort();
  qd_SetPort(port);
  qd_BeginDraw();
  if (style >= 0)
    qd_UseTextStyle(int16_t(style));
  else
    qd_SetFont(int16_t(family), int16_t(size), int16_t(fontStyle));
  int32_t left = x;
  // Has to follow the choice of font, since the width of the text depends on it.
  ui_CentreTextX(text, 0, x, &left);
  ui_DrawShadowTextColour(text, left, baseline, index);
  qd_EndDraw();
  // If no port was current before the call, the given port is left current.
  if (saved) qd_SetPort(saved);
}

// ---- Screens ----

QVScreen* scrc_CreateScreen(int32_t kind) {
  scrc_Log("CreateScreen");
  // A factory set in the conditions decides alone: its result is returned even when null, and no
  // resource check is made.
  if (g_conditions.makeScreen) return g_conditions.makeScreen(kind);
  // The main screen needs only the resource library, so it can be made before the game's folders
  // and set-up record exist.
  if (kind == 0 && CanShowScreens()) return new MainScreen();
  // The game screens also need the game's folders and set-up record.
  const bool game = CanShowScreens() && file_GameFolder(kFolderGame) && game_Setup();
  if (kind == 1 && game) return new CommandScreen();
  if (kind == 9 && game) return new BootCampScreen();
  if (kind == 11 && game) return new MapScreen();
  if (game) {
    // These kinds are a numbering of their own, not the mode numbers: kind 7 is the strategic
    // screen, whose mode is 18. A kind not listed, or one whose data is not there yet, ends in
    // null, so the caller must check. The caller owns the new screen.
    switch (kind) {
      case 2:
        return new NetScreen();
      case 3:
        return new BMMainScreen();
      case 4:
        return new DebriefScreen();
      case 5:
        return new SoldierScreen();
      case 6:
        return new Soldier2Screen();
      case 7:
        return new StrategicScreen();
      case 8:
        return new BattleGroupScreen();
      default:
        break;
    }
  }
  return nullptr;
}
// Button releases go to the scenario editor and the strategic screen.
void scrc_ButtonUp(int32_t mode, QVScreen* screen, const InputEvent& event) {
  scrc_Log("ScreenButtonUp");
  // A release meant for a screen that has since been replaced is dropped.
  if (!screen || screen != scr_CurrentScreen()) return;
  // Both the mode and the instance must match, so the typed instance can be called without casting
  // the base pointer.
  if (mode == kModeStrategic && screen == sts_Instance()) sts_Instance()->ButtonUp(event);
  if (mode == kModeBattleGroups && screen == bm_Instance()) bm_Instance()->ButtonUp(event);
}
// The screen argument is not used. The flag is cut to eight bits, so 256 would count as 0.
void scrc_NetScreenSetDirty(QVScreen*, int32_t flag) { NetScreen_SetDirty(uint8_t(flag)); }

// ---- Intro and videos ----

void scrc_IntroPlayLogo1() { IntroStep("PlayLogo1", &intro_PlayLogo1); }
void scrc_IntroPlayLogo2() { IntroStep("PlayLogo2", &intro_PlayLogo2); }
void scrc_IntroPlayIntro() { IntroStep("PlayIntro", &intro_PlayIntro); }
void scrc_IntroShowTitle() { IntroStep("ShowTitle", &intro_ShowTitle); }
// Neither logged nor held back when the resource library is absent, unlike the four steps above.
void scrc_IntroTitleTick() { intro_TitleTick(); }
void scrc_IntroRedrawTitle() { scrc_Log("RedrawTitle"), intro_RedrawTitle(); }
void scrc_IntroFreeTitle() { scrc_Log("FreeTitle"), intro_FreeTitle(); }
void scrc_IntroResumeVideo() { scrc_Log("ResumeVideo"), intro_ResumeVideo(); }
void scrc_IntroKey(const InputEvent& event) { scrc_Log("IntroKey"), intro_Key(event); }
void scrc_IntroToMenu(const InputEvent& event) { scrc_Log("IntroToMenu"), intro_ToMenu(event); }
void scrc_VideoOpen(int32_t index) { scrc_Log("VideoOpen"), vid_Open(index); }
// Pauses the film before closing it, and records the pair under one name.
void scrc_VideoStop() {
  scrc_Log("VideoStop");
  vid_Pause();
  vid_Close();
}
void scrc_VideoFrame() { scrc_Log("VideoFrame"), vid_Frame(); }

// ---- Chat ----

bool scrc_ChatIsOpen() { return chat_IsOpen(); }
void scrc_ChatSetOpen(bool open) { scrc_Log("ChatSetOpen"), chat_SetOpen(open); }
void scrc_ChatKey(const InputEvent& event) { scrc_Log("ChatKey"), chat_KeyEvent(event); }
void scrc_ChatClickConsole(const InputEvent& event) { scrc_Log("ChatClickConsole"), chat_ClickConsole(event); }
void scrc_ChatClickBar(const InputEvent& event) { scrc_Log("ChatClickBar"), chat_ClickBar(event); }
void scrc_ChatAnnounce() { chat_AnnounceScreen(); }
void scrc_ChatResetBar() { scrc_Log("ChatResetBar"), chat_ResetBar(); }
void scrc_ChatFreeBar() { scrc_Log("ChatFreeBar"), chat_FreeBar(); }

// ---- Popups and banner ----

bool scrc_PopupOpen() { return g_conditions.popupOpen >= 0 ? g_conditions.popupOpen > 0 : scr_IsPopupOpen(); }
// Read from the real popup even when the conditions override whether one is open.
int32_t scrc_PopupKind() { return scr_Popup().kind; }
void scrc_DrawPopup(DrawingPort* port) {
  scrc_Log("DrawPopup");
  scr_ShowPopupSurface(port);
}
// A banner that has not been created counts as hidden.
bool scrc_BannerVisible() { return scr_Banner() && scr_Banner()->visible; }
void scrc_HideBanner() {
  if (scr_Banner()) scr_Banner()->SetVisible(false);
}
void scrc_DrawBanner(DrawingPort* port) {
  scrc_Log("DrawBanner");
  if (scr_Banner()) scr_Banner()->Blit(port, nullptr);
}
void scrc_ShowBanner(int32_t text, DrawingPort* port) {
  scrc_Log("ShowBanner");
  if (!scr_Banner()) return;
  scr_Banner()->SetVisible(true);
  scr_Banner()->ShowMessage(res_GetString(text), port, nullptr);
}

// ---- Battle, data, network ----

bool scrc_IsSuspended() { return g_conditions.suspended >= 0 ? g_conditions.suspended != 0 : sim_IsSuspended(); }
// Entering a battle runs the battle session: its set-up, then the battle screen. The mode manager
// run without the resource library (its own tests) has no battle to set up and shows the screen.
void scrc_EnterBattle() {
  scrc_Log("EnterBattle");
  if (CanShowScreens())
    sim_EnterBattle();
  else
    scr_SetMode(kModeBattle);
}
void scrc_PlaySound(int32_t sound) { scrc_Log("PlaySound"), snd_Play(sound, false); }
// The battle screen's drawing and input go to the battle interface.
void scrc_RedrawBattle() {
  scrc_Log("RedrawBattle");
  ui_RedrawBattleScreen();
}
void scrc_BattleMouseDown(const InputEvent& event) {
  scrc_Log("BattleMouseDown");
  ui_OnBattleMouseDown(event);
}
void scrc_BattleKey(const InputEvent& event) {
  scrc_Log("BattleKey");
  ui_OnBattleKey(event);
}
void scrc_BattleButtonUp(const InputEvent& event) {
  scrc_Log("BattleButtonUp");
  ord_OnButtonUp(event);
}
void scrc_ResetTargeting() { scrc_Log("ResetTargeting"); }
void scrc_FreeUnitTables() {
  scrc_Log("FreeUnitTables");
  db_FreeUnitTables();
}
// Only a network field of exactly 1 counts as a network game. Without a set-up record the answer
// is false.
bool scrc_NetworkGame() {
  if (g_conditions.networkGame >= 0) return g_conditions.networkGame > 0;
  const GameSetup* setup = game_Setup();
  return setup && setup->network == 1;
}
// Changes the set-up record only. While the conditions override the answer, scrc_NetworkGame keeps
// returning the override.
void scrc_ClearNetworkFlag() {
  scrc_Log("ClearNetworkFlag");
  if (GameSetup* setup = game_Setup()) setup->network = 0;
}
void scrc_ConnectionLost() { scrc_Log("ConnectionLost"), net_OnConnectionLost(); }
void scrc_SetDeferredAbort() { scrc_Log("SetDeferredAbort"), net_SetWaitAborted(1); }
void scrc_ReportLobbyEnd() { scrc_Log("ReportLobbyEnd"), net_EndLobbyReport(); }
bool scrc_VideosWanted() {
  return g_conditions.videosWanted >= 0 ? g_conditions.videosWanted > 0 : pref_VideosWanted() != 0;
}
bool scrc_LobbyLaunched() {
  return g_conditions.lobbyLaunched >= 0 ? g_conditions.lobbyLaunched != 0 : dp_IsLobbyLaunched();
}

// ---- Input, cursor, clock, window ----

void scrc_FlushInput() { scrc_Log("FlushInput"), in_FlushInput(); }
void scrc_SelectCursor(int32_t cursor) { in_SelectCursor(cursor); }
// An overridden clock stands still: two reads give the same value, so time passes only when
// scr_SetConditions supplies a new one.
uint32_t scrc_Milliseconds() {
  return g_conditions.milliseconds >= 0 ? uint32_t(g_conditions.milliseconds) : rnd_Milliseconds();
}
void scrc_CursorPos(int32_t* x, int32_t* y) {
  InputPoint p{0, 0};
  in_GetCursorPos(&p);
  *x = p.x;
  *y = p.y;
}
// The primary surface must exist by now, as it is read without a check.
void scrc_ScreenSize(int32_t* width, int32_t* height) {
  Surface* primary = dd_PrimarySurface();
  *width = primary->width;
  *height = primary->height;
}
void scrc_InvalidateRect(const Rect& rect) { app_InvalidateRect(&rect); }
// The window invalidates as a whole, so its update region is the whole screen.
bool scrc_TakeUpdateRegion(ClipRegion* region) {
  // With an empty screen rectangle there is nothing to paint: the result is false and the region
  // is left untouched.
  const Rect& r = scr_ScreenRect();
  if (r.right <= r.left || r.bottom <= r.top) return false;
  // Drops whatever rectangles the region held and leaves exactly one, for example (0, 0, 800, 600)
  // on a screen of that size.
  region->rects.assign(1, pf::DdRect{r.left, r.top, r.right, r.bottom});
  return true;
}
// Taking the update region does not validate the window, so this is a separate call.
void scrc_ValidateWindow() { pf::win_Validate(); }
