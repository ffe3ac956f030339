// The battle session: entering mode 13, the ordered set-up, the frame step of the main loop, the
// run and battle flags, the cease-fire, surrender and abort requests, and the tear-down.
#include "gen/ids.h"
#include "sim/sim.h"

#include "battleui/log.h"
#include "battleui/tut.h"
#include "data/strat.h"
#include "screens/chat.h"
#include "sim/fort.h"

#include <cstdio>
#include <memory>

#include "ai/ai.h"
#include "battleui/battleui.h"
#include "data/db.h"
#include "data/game.h"
#include "data/instance.h"
#include "data/setup.h"
#include "map/map_types.h"
#include "net/net.h"
#include "battleui/ord_menu.h"
#include "battleui/sel.h"
#include "battleui/ui_screen.h"
#include "render/gfx_overlay.h"
#include "render/gfx_surface.h"
#include "render/render.h"
#include "render/view_display.h"
#include "render/view_pic.h"
#include "render/view_roof.h"
#include "render/spr_bank.h"
#include "render/spr_soldier.h"
#include "render/zfile.h"
#include "screens/screens.h"
#include "shell/app.h"
#include "shell/dd.h"
#include "shell/dlg.h"
#include "shell/gdg.h"
#include "shell/in.h"
#include "shell/popup.h"
#include "shell/pref.h"
#include "shell/res.h"
#include "shell/rnd.h"
#include "shell/scr.h"
#include "shell/snd.h"
#include "shell/sndthread.h"
#include "sim/sim_end.h"
#include "sim/sim_governor.h"
#include "sim/sim_start.h"
#include "sim/sim_tick.h"
#include "sim/team_state.h"

namespace {
// Carries a battle from set-up through its frames to tear-down, with the flags in g as the shared
// state. sim_EnterBattle calls sim_SetUpBattle, which builds the view and panels and starts the
// simulation through sim_BeginBattle; sim_FrameStep then advances it. A battle is ended by raising
// leave, and aborted tells sim_EndBattle whether to settle a result or drop it. Surrender and
// cease-fire requests that arrive during a tick are kept in the deferred flags until
// sim_ProcessDeferredRequests carries them out.
struct SessionFlags {
  bool running = false;
  bool singleStep = false;
  bool active = false;
  bool suspended = false;
  bool networkDropped = false;
  bool leave = false;
  bool aborted = false;
  bool linkLost = false;
  bool startFailed = false;  // the game record's battle start refused the battle
  bool deferredSurrender[2] = {};
  bool deferredToggle[2] = {};
  bool deferredMutual = false;
};
SessionFlags g;
// The other side's pending proposal, null when there is none. It is dropped when that side
// withdraws or the battle is torn down.
std::unique_ptr<CeaseFireProposal> g_proposal;

// Two minutes between reminders of an open proposal.
constexpr uint32_t kReminderMs = 120000;

// Null when there is no set-up. The helpers below allow for that: they answer false, and LocalSide
// answers 0.
const GameSetup* Setup() { return game_Setup(); }
bool IsNetworkGame() { return Setup() && Setup()->network == 1; }
bool IsTutorial() { return Setup() && Setup()->gameKind == kGameTutorial; }
uint8_t LocalSide() { return Setup() ? Setup()->localSide : 0; }

// Shows text n in the status banner.
void Banner(int32_t text) {
  if (StatusBanner* banner = scr_Banner()) {
    banner->SetVisible(true);
    banner->SetText(res_GetString(text));
  }
}

void ClearDeferred() {
  g.deferredSurrender[0] = g.deferredSurrender[1] = false;
  g.deferredToggle[0] = g.deferredToggle[1] = false;
  g.deferredMutual = false;
}

// Both requests set and the battle left with the result.
void EndByAgreement() {
  sim_SetCeaseFireRequest(0, 1);
  sim_SetCeaseFireRequest(1, 1);
  // Leaving with aborted off makes sim_EndBattle settle the battle's result instead of discarding
  // it.
  g.leave = true;
  g.aborted = false;
}

void MutualCeaseFireNow() {
  EndByAgreement();
  // Agreement alone stores no result code, so the cease-fire is recorded here before the server
  // announces the end.
  game_SetBattleResult(kResultCeaseFire);
  if (net_IsServer()) net_SendBattleEnd();
}

void SurrenderNow(uint8_t side) {
  EndByAgreement();
  if (GameRecord* record = game_Current()) sim_CaptureSide(*record, side, true);
  if (net_IsServer()) net_SendBattleEnd();
}

// In a campaign outside network games with videos on, the operation's end is checked first.
void ToDebrief() {
  const GameRecord* record = game_Current();
  if (pref_VideosWanted() && !IsNetworkGame() && record && record->settings.gameKind == kGameCampaign)
    strat_CheckOperationEnd();
  scr_SetMode(kModeDebrief);
}
}  // namespace

static void CentreOnLocalTeams();
static void CheckLink();

bool sim_LeaveBattleRequested() { return g.leave; }
// Raising the request marks the battle as aborted too; clearing it leaves that mark as it was.
// sim_LeaveWithResult is the way to leave and keep the result.
void sim_SetLeaveBattleRequest(bool on) {
  g.leave = on;
  if (on) g.aborted = true;
}
void sim_LeaveWithResult() {
  g.leave = true;
  g.aborted = false;
}
bool sim_IsAborted() { return g.aborted; }
bool sim_IsSuspended() { return g.suspended; }
bool sim_IsBattleActive() { return g.active; }
void sim_SetBattleActive(bool on) { g.active = on; }
bool sim_IsSimulationRunning() { return g.running; }
void sim_SetSimulationRunning(bool on) { g.running = on; }
bool sim_IsSingleStep() { return g.singleStep; }

void sim_SetNetworkDropped(bool on) { g.networkDropped = on; }
bool sim_IsNetworkDropped() { return g.networkDropped; }

void sim_SaveRunFlags(RunFlags* out) {
  out->running = g.running ? 1 : 0;
  out->singleStep = g.singleStep ? 1 : 0;
}
void sim_RestoreRunFlags(const RunFlags& flags) {
  g.running = flags.running != 0;
  g.singleStep = flags.singleStep != 0;
}
// Single stepping must be cleared as well, because sim_FrameStep ticks the battle when either flag
// is set.
void sim_PauseSimulation() {
  g.running = false;
  g.singleStep = false;
  sim_GovernorStopTiming();
}
void sim_RunSimulation() {
  g.running = true;
  g.singleStep = false;
}
void sim_ResumeSimulation() { sim_RunSimulation(); }
void sim_ContinueSimulation() { sim_RunSimulation(); }

// Suspension leaves running and singleStep alone, so after sim_Unsuspend the battle is paused or
// running as those flags say.
void sim_Suspend() {
  ord_EndTargeting();
  g.suspended = true;
  if (Setup()) net_SetPauseFlags(2, 0);
  sim_GovernorStopTiming();
}
void sim_Unsuspend() {
  g.suspended = false;
  net_SetPauseFlags(253, 0);
}

void sim_EnterBattle() {
  dd_UseBattleMode();
  if (GameSetup* setup = game_Setup()) setup->zoomedOut = 0;
  ui_SetBattleStarted(0);
  // The panels, map and teams are set up before the screen switches to battle mode.
  sim_SetUpBattle();
  // The tutorial starts running at once. Other battles open a message first and do not set running
  // here.
  if (IsTutorial()) {
    scr_SetMode(kModeBattle);
    ui_BeginBattle(1);
    g.running = true;
    g.singleStep = false;
  } else {
    ui_BuildTeamPanel();
    scr_SetMode(kModeBattle);
    const GameRecord* record = game_Current();
    const uint8_t defender = record ? record->battle.defending_side : 255;
    // A defending side of 255, also used when there is no record, means that neither side defends
    // and has its own text. The other two tell the local player whether his side is the defender.
    const int32_t text = defender == 255 ? 31218 : defender == LocalSide() ? 31216 : 31217;
    scr_OpenPopup(res_GetString(text), 1, 0);
  }
}

namespace {}  // namespace

void sim_SetUpBattle() {
  // Cleared before anything else, since both the view loading and sim_BeginBattle can set it and
  // later steps test it.
  g.startFailed = false;
  net_SetResultsRequested(0);
  net_SetBattleDataComplete(0);
  chat_FreeConsole();
  in_PumpWhilePaused();
  spr_OpenArchives();
  // A failure does not stop the set-up. It raises the flags for an aborted leave, and the
  // remaining steps go on, skipping the map background and pictures.
  if (!view_LoadBattleView()) {
    dlg_Warn(res_GetString(kTextSetUpFailed));
    g.startFailed = true;
    g.leave = true;
    g.aborted = true;
  }
  if (fx_LoadEffectTable()) fx_PreloadEffectSprites();
  // The graphics in use are unloaded before set 1 is loaded; sim_EndBattle does the same in
  // reverse with set 0.
  gdg_UnloadGraphics();
  gdg_LoadGraphics(1);
  in_PumpWhilePaused();
  log_Create();
  ui_CreateBattlePanels();
  ord_CreateOrderMenu();
  ui_CreateMessageLines();
  in_PumpWhilePaused();
  Banner(271);
  spr_LoadBaseSpriteSets();
  Banner(272);
  Banner(273);
  sim_SetTickStep(1);
  Banner(274);
  Banner(31211);
  in_PumpWhilePaused();
  ord_AssignSideControl();
  sim_BeginBattle();
  Banner(275);
  if (GameRecord* record = game_Current(); record && !g.startFailed) view_LoadMapBackground(record->battle.map_name);
  if (g_soundListener) {
    Rect view{};
    ui_ViewRect(&view.left, &view.top, &view.right, &view.bottom);
    g_soundListener->SetView(&view);
  }
  in_PumpWhilePaused();
  // Requests left over from an earlier battle must not take effect in this one.
  ClearDeferred();
  if (GameSetup* setup = game_Setup()) {
    setup->localCohesion = team_SideCohesion(setup->localSide);
    setup->flags[6] = setup->flags[7] = 0;
  }
  ord_ResetTargeting();
  sel_CreateGroups();
  {
    Rect panel{};
    ui_ViewRect(&panel.left, &panel.top, &panel.right, &panel.bottom);
    view_CreateBattleDisplayObjects(gfx_ViewSurfaces().frame, panel);
  }
  ui_CreateRosterBar();
  ui_CreateInfoBox();
  ui_BuildTeamPanel();
  ui_ToggleExpandedView(0);
  Banner(276);
  CentreOnLocalTeams();
  // Set even after a failed start, in which case leave and aborted stay raised from the failure.
  g.active = true;
  // A battle start that failed has asked to leave the battle as aborted.
  if (!g.startFailed) {
    g.leave = false;
    g.aborted = false;
  }
  net_BattleSetupDone();
  if (IsTutorial()) tut_Start();
}

// The view is centred on the mean tile of the local side's teams.
static void CentreOnLocalTeams() {
  const uint8_t side = LocalSide();
  const int32_t columns = g_mapHeader.columns, rows = g_mapHeader.rows;
  // Without map columns the divisions below would be by zero, and a side above 1 has no team list.
  if (side > 1 || columns <= 0) return;
  int32_t rowSum = 0, colSum = 0, n = 0;
  const auto& teams = g_units.teams[side];
  for (int32_t t = 0; t < g_units.teamCount[side] && size_t(t) < teams.size(); ++t) {
    // A team with a negative tile is not on the map and would distort the mean.
    if (teams[size_t(t)].tile < 0) continue;
    // Rows and columns are averaged apart, because a mean of tile numbers can land far off to the
    // side. With 30 columns, tiles 32 and 64 give row 1 and column 3, tile 33; the mean of the
    // numbers would be 48, in column 18.
    rowSum += teams[size_t(t)].tile / columns;
    colSum += teams[size_t(t)].tile % columns;
    ++n;
  }
  // A side without teams looks at the map's centre.
  const int32_t row = n ? rowSum / n : rows / 2, col = n ? colSum / n : columns / 2;
  ui_CentreOnPoint(int16_t(row * columns + col), 5, 1);
}

void sim_BeginBattle() {
  GameRecord* record = game_Current();
  game_SetBattleResult(kResultRunning);
  sim_TickState().clock = 0;
  // A missing record counts as a failed start, the same as a -1 from game_BeginBattle.
  const int32_t started = record ? game_BeginBattle(*record) : -1;
  sim_CreateGovernor();
  if (started == -1) {
    dlg_Warn(res_GetString(kTextSetUpFailed));
    g.startFailed = true;
    g.leave = true;
    g.aborted = true;
  }
  if (net_IsClient()) {
    net_WaitFullState();
    // The wait can end because the link dropped or the game is no longer a network game. There is
    // then no battle to join, so it is treated as a failed start.
    if (sim_IsNetworkDropped() || !IsNetworkGame()) {
      g.startFailed = true;
      g.leave = true;
      g.aborted = true;
    }
  }
  Banner(19427);
  spr_CreateSoldierSprites();
  spr_LoadAllVehicleShadows();
  spr_BuildVehicleSprites();
  fx_ResetFlameJets();
  // The map's pictures go to the temporary folder and its roofs are loaded; a start that failed has
  // no map to take them from.
  if (record && !g.startFailed) {
    view_CopyMapPicturesToTemp(record->battle.map_name);
    view_LoadRoofs(record->battle.map_name);
    gfx_PlaceElementOverlays();
    gfx_PlaceVictoryLocationFlags();
    gfx_ApplyImpactMarks();
    gfx_PlaceWreckOverlays();
  }
  if (record) sim_RestoreFortifications(*record);
  sim_FixSliceSize();
}

void sim_FrameStep() {
  // A client serves the network on every frame, running or paused; a server does so here only in
  // the branch where the battle stands still.
  if (net_IsClient()) net_Service();
  if (g.running || g.singleStep) {
    // An open popup holds the battle without changing the run flags.
    if (!scr_IsPopupOpen()) sim_BattleTick();
    if (g.active) app_WaitNextFrame();
    const StatusBanner* banner = scr_Banner();
    if (g_proposal && !scr_IsPopupOpen() && !(banner && banner->visible)) {
      if (g.suspended) return;
      const uint32_t now = rnd_Milliseconds();
      // Unsigned subtraction stays right when the millisecond counter wraps: shown at 0xFFFFF000
      // and now at 116000, the difference is 120096 and the reminder is due.
      if (now - g_proposal->shownMs >= kReminderMs) {
        log_PostMessage(res_GetString(g_proposal->sideText), res_GetString(g_proposal->proposalText));
        // The sound is for the side opposite the local one; in a network game only the message is
        // repeated.
        if (!IsNetworkGame()) snd_PlaySide(g_proposal->sound, (LocalSide() + 1) % 2);
        g_proposal->shownMs = now;
      }
    }
  } else {
    if (net_IsServer()) net_Service();
    if (g.active) {
      const GameSetup* setup = Setup();
      if (setup && setup->battleStarted)
        app_RunBattleSliceIfDue(rnd_Milliseconds());
      else
        app_WaitNextFrame();
    } else {
      // An inactive battle gets no tutorial step, only targeting and the link check, and a
      // suspended one not even those.
      if (g.suspended) return;
      ord_UpdateTargeting();
      CheckLink();
      return;
    }
  }
  if (g.suspended) return;
  if (IsTutorial() && !g.leave) tut_BattleStep();
  CheckLink();
}

// A lost link abandons the battle as an abort.
static void CheckLink() {
  if (!g.networkDropped) return;
  // Cleared at once, so one dropped link is handled a single time.
  g.networkDropped = false;
  net_OnConnectionLost();
  net_SetPeerScreenMode(kModeNetwork);
  if (g.active) {
    // Remembered apart from the abort so that sim_EndBattle returns to the network screen even if
    // the set-up no longer says network game.
    g.linkLost = true;
    g.leave = true;
    g.aborted = true;
    if (scr_IsPopupOpen()) scr_ClosePopup();
  }
}

const CeaseFireProposal* sim_CeaseFireProposal() { return g_proposal.get(); }

void sim_ShowCeaseFireMessage(uint8_t side, int16_t kind) {
  if (kind < 0 || kind > 3 || side > 1) return;
  const int32_t sideText = side == 0 ? 19406 : 19405;
  const bool other = side != LocalSide();
  // Kind 3 is a withdrawal. It is always logged, but only the other side's withdrawal plays a
  // sound and drops the pending proposal.
  if (kind == 3) {
    log_PostMessage(res_GetString(side == 0 ? kTextAlliedCommand : kTextAxisCommand),
                    res_GetString(kTextCeaseFireWithdrawn));
    if (other) {
      snd_PlaySide(kSoundProposalWithdrawn, 1 - side);
      g_proposal.reset();
    }
    return;
  }
  const int32_t proposalText = kind == 0 ? 19407 : kind == 1 ? 19408 : 19409;
  log_PostMessage(res_GetString(sideText), res_GetString(proposalText));
  // Kind 0, the local side's own message and a second message while one is pending are only
  // logged. The pending proposal thus keeps its text and reminder time.
  if (kind == 0 || !other || g_proposal) return;
  snd_PlaySide(kSoundAttention, 1 - side);
  g_proposal = std::make_unique<CeaseFireProposal>();
  *g_proposal = {side, 81, sideText, proposalText, rnd_Milliseconds()};
}

void sim_ToggleCeaseFire(uint8_t side) {
  if (side > 1) return;
  // Requests are not carried out in the middle of a tick; the flag has the same call repeated
  // later.
  if (sim_TickRunning()) {
    g.deferredToggle[side] = true;
    return;
  }
  if (IsTutorial()) g.aborted = true;
  GameRecord* record = game_Current();
  if (!record) return;
  // The call is a toggle: a side whose request already stands withdraws it.
  const bool asks = record->ceaseFire[side] != 1;
  sim_SetCeaseFireRequest(side, asks ? 1 : 0);
  // Outside network games the computer commander answers for the opponent straight away. This must
  // come before the agreement test, which can then succeed on the same call.
  if (!IsNetworkGame()) sim_SetCeaseFireRequest(uint8_t(1 - side), ai_CommanderAnswerCeaseFire());
  if (asks) {
    if (sim_CeaseFireAgreed(*record)) {
      g.leave = true;
      g.aborted = false;
      // A result that has already been decided is not overwritten by the cease-fire.
      if (record->resultCode == kResultRunning) game_SetBattleResult(kResultCeaseFire);
      return;
    }
    // Kind 1 is used while side 0 has no request standing, so side 1 asking alone sends 1 and side
    // 0 asking alone sends 2.
    const int16_t kind = record->ceaseFire[0] != 1 ? 1 : 2;
    sim_ShowCeaseFireMessage(side, kind);
    if (net_IsServer()) net_SendCeasefire(side, kind);
  } else {
    sim_ShowCeaseFireMessage(side, 3);
    if (net_IsServer()) net_SendCeasefire(side, 3);
  }
}

void sim_ApplyMutualCeaseFire() {
  if (!g.active) return;
  if (sim_TickRunning()) {
    g.deferredMutual = true;
    return;
  }
  MutualCeaseFireNow();
}

void sim_Surrender(uint8_t side) {
  if (side > 1) return;
  if (sim_TickRunning()) {
    g.deferredSurrender[side] = true;
    return;
  }
  SurrenderNow(side);
}

void sim_ProcessDeferredRequests() {
  const GameRecord* record = game_Current();
  // Once the battle is being left with a result, or a result is already stored, waiting requests
  // no longer matter.
  if ((g.leave && !g.aborted) || !record || record->resultCode != kResultRunning) {
    ClearDeferred();  // dropped, not kept for a later battle
    return;
  }
  // A mutual cease-fire comes before the other requests. Once it is carried out, leave is set
  // without aborted, so the next call clears whatever is still waiting. If the battle is inactive
  // or a tick is running, the request is dropped.
  if (g.deferredMutual) {
    if (g.active && !sim_TickRunning()) MutualCeaseFireNow();
    g.deferredMutual = false;
    return;
  }
  for (uint8_t side = 0; side < 2; ++side) {
    if (!g.deferredSurrender[side]) continue;
    g.deferredSurrender[side] = false;
    SurrenderNow(side);
  }
  for (uint8_t side = 0; side < 2; ++side) {
    if (!g.deferredToggle[side]) continue;
    // Cleared before the call, because sim_ToggleCeaseFire sets it again if a tick is still
    // running.
    g.deferredToggle[side] = false;
    sim_ToggleCeaseFire(side);
  }
}

void sim_ShowBattleTime() {
  ord_EndTargeting();
  char clock[32] = {};
  ui_FormatClockTenths(sim_BattleClock(), clock);
  char text[160];
  std::snprintf(text, sizeof text, res_GetString(kTextBattleTime), clock);
  scr_OpenPopup(text, 0, kPopupClock);
}

void sim_AbortBattle() {
  g.leave = true;
  g.aborted = true;
  if (scr_IsPopupOpen()) scr_ClosePopup();
}

void sim_ConfirmAbortBattle() {
  view_DimScreen();
  // When the player declines, redrawing the screen removes the dimming and the battle goes on.
  if (!dlg_ConfirmEndBattle()) {
    scr_InvalidateScreen();
    return;
  }
  g.leave = true;
  g.aborted = true;
  if (scr_IsPopupOpen()) scr_ClosePopup();
  // The server notifies the others itself, while a client has to ask with the same code.
  if (IsNetworkGame()) {
    if (net_IsServer())
      net_SendNotify(15);
    else
      cmsg_Request(15);
  }
  in_ForceCursorVisible();
}

void sim_EndBattle() {
  view_DimScreen();
  Banner(31226);
  sim_FreeGovernor();
  g.running = false;
  ord_SetTargetingMode(0);
  net_ResetBattle();
  GameRecord* record = game_Current();
  // An aborted battle skips the settling of results and the exchange of end data, and goes
  // straight to the tear-down.
  if (!g.aborted) {
    g.running = false;
    g.singleStep = false;
    if (GameSetup* setup = game_Setup()) setup->battleStarted = 0;
    if (record) game_EndBattle(*record, Setup() ? Setup()->workPath : "");
    if (IsNetworkGame() && record) {
      net_SyncBattleResult();
      // The two branches are counterparts: the server sends the end data and the client waits for
      // it.
      if (net_IsServer()) {
        net_SendBattleEndData();
      } else {
        net_WaitBattleEndData();
        const int32_t kind = record->settings.gameKind;
        if (kind == kGameOperation || kind == kGameCampaign) {
          strat_CheckOperationEnd();
          if (record->outcome == 0 && Setup()) {
            net_RequestGameFile();
            // The requested game file is loaded into a separate record, so the current one is not
            // disturbed. It is freed whether or not the load succeeded.
            auto temp = std::make_unique<GameRecord>();
            game_InitRecord(*temp);
            if (game_LoadSavedGame(*temp, Setup()->workPath, true) == 1) {
              // The local side is set to this machine's own before the file is saved again.
              temp->settings.localSide = Setup()->localSide;
              game_SaveGame(*temp, Setup()->workPath);
            }
            game_FreeRecord(*temp);
          }
        }
      }
    }
  }
  ord_ResetTargeting();
  spr_FreeWreckList();
  sel_DestroyGroups();
  view_FreeBattleDisplayObjects();
  fx_FreeEffectTable();
  g_proposal.reset();
  spr_CloseArchives();
  g.active = false;
  snd_StopAll();
  if (g_soundListener) g_soundListener->SetView(nullptr);
  if (IsTutorial()) tut_End();
  spr_FreeSpriteBank();
  view_FreeMapBackground();
  view_FreeRoofs();
  view_FreeBattleView();
  ui_FreeBattlePanels();
  log_Destroy();
  ord_FreeOrderMenu();
  gdg_UnloadGraphics();
  gdg_LoadGraphics(0);
  ui_FreeMessageLines();
  // Only an abort frees the unit tables here; after a settled battle they are left in place.
  if (g.aborted) db_FreeUnitTables();
  // When the program is closing, no further screen is opened.
  if (app_ExitRequest()) return;
  if (IsTutorial()) {
    scr_SetMode(kModeBootCamp);
  } else if (g.aborted) {
    // linkLost is read and cleared here, after the tear-down, so it does not affect a later
    // battle.
    if (IsNetworkGame() || g.linkLost) {
      g.linkLost = false;
      scr_SetMode(kModeNetwork);
    } else {
      scr_SetMode(kModeCommand);
    }
    chat_CreateConsole();
    net_EndLobbyReport();
  } else {
    ToDebrief();
    chat_CreateConsole();
  }
}

void sim_GoToDebrief() { ToDebrief(); }

void sim_FreeEffectPools() {}

// Points into the current game record, which keeps ownership; null when there is no record.
const FortificationList* fort_BattleList() {
  const GameRecord* record = game_Current();
  return record ? record->battle.fortifications : nullptr;
}
int16_t fort_ElementTypeAt(const FortificationList* list, int16_t tile, int16_t element) {
  return fort_CoveringElementType(list, tile, element);
}
