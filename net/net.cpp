// The network service: the session state, the per-frame service with the link-up handshake,
// pause bits, game speed and the begin-battle exchange.
#include "gen/ids.h"
#include "net/net.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "battleui/battleui.h"
#include "battleui/ord_target.h"
#include "data/db.h"
#include "data/game.h"
#include "data/roster.h"
#include "data/setup.h"
#include "data/strat.h"
#include "net/cmsg.h"
#include "net/dp.h"
#include "net/net_delta.h"
#include "net/net_file.h"
#include "net/net_gate.h"
#include "net/net_link.h"
#include "net/net_lobby.h"
#include "net/net_msg.h"
#include "net/smsg.h"
#include "screens/bgroup_scr.h"
#include "screens/chat.h"
#include "screens/debrief.h"
#include "screens/filelist.h"
#include "screens/screens.h"
#include "screens/netscr.h"
#include "shell/app.h"
#include "shell/dlg.h"
#include "shell/in.h"
#include "shell/popup.h"
#include "shell/pref.h"
#include "shell/res.h"
#include "shell/rnd.h"
#include "shell/scr.h"
#include "shell/scr_calls.h"
#include "shell/snd.h"
#include "shell/sndthread.h"
#include "platform/fs/fs.h"
#include "platform/headless/headless.h"
#include "platform/thread/thread.h"
#include "sim/sim.h"
#include "sim/sim_governor.h"
#include "sim/sim_tick.h"
#include "sim/team_state.h"

// Keeps two machines in step around a game: link-up, pause, speed, strategic turns, and the data
// exchanged before and after a battle. net_Service runs once per frame, moves messages and file
// transfers along, and starts the version handshake when the link comes up. The exchanges send
// first and then loop, taking in messages until a flag or block arrives, with Escape or a dropped
// link as the way out. Message handlers set those flags through the small setters here, so each
// wait depends on its flag being cleared at the right time. The host's role leads to the gate and
// smsg calls, the client's to the cmsg calls.
uint8_t net_HostSavedFlag = 0;

namespace {
// g_fullState ends net_WaitFullState, g_battleStateReceived spares net_SyncBattleResult a second
// request, and g_takesBattleState tells dp_ReceiveLoop whether to hold or dispatch the battle's
// state.
uint8_t g_fullState = 0, g_battleStateReceived = 0, g_takesBattleState = 0;
}  // namespace

namespace {
constexpr int32_t kNotifyLeft = 14;
constexpr int32_t kSpeedColour = 24;
constexpr int32_t kPeerGroupsReadyColour = 6;

NetSessionState g_state;
uint8_t g_battleDataBegun = 0, g_battleDataEnded = 0;
std::unique_ptr<StrategicTurnBlock> g_peerTurn;  // the other side's turn block, until the exchange takes it
uint8_t g_strategicResultReady = 0;
uint8_t g_strategicEntries[2] = {0, 0};
uint8_t g_peerGroupsReady = 0;
uint8_t g_clientDataArrived = 0;
// Indexed by side 0 or 1; net_PeerCohesion answers 0 for other sides.
int32_t g_peerCohesion[2] = {0, 0};
uint32_t g_expectedTotal = 0;  // the size the server announced for the running transfer
bool g_unpacked = false;       // the last received game file was unpacked

// Fills the pattern's "%s" marks with the arguments in order, bounded by the buffer; the pattern
// is read as text, never as a format.
void FillMarks(char* out, size_t capacity, const char* pattern, const char* first, const char* second) {
  const char* args[2] = {first ? first : "", second ? second : ""};
  size_t o = 0;
  int used = 0;
  for (const char* p = pattern ? pattern : ""; *p && o + 1 < capacity; ++p) {
    if (p[0] == '%' && p[1] == 's') {
      // For example, "a%sb" with first argument "xy" gives "axyb". A third mark gives nothing, and
      // text beyond the capacity is cut so that the closing zero fits.
      for (const char* a = used < 2 ? args[used] : ""; *a && o + 1 < capacity; ++a) out[o++] = *a;
      ++used;
      ++p;
    } else {
      out[o++] = *p;
    }
  }
  out[o] = 0;
}

bool NetworkGame() {
  const GameSetup* s = game_Setup();
  return s && s->network == 1;
}

// A null text leaves the banner's wording alone and only shows or hides it.
void Banner(const char* text, bool visible) {
  StatusBanner* b = scr_Banner();
  if (!b) return;
  if (text) b->ShowMessage(text, scr_PrimaryPort(), nullptr);
  b->SetVisible(visible);
}

constexpr uint32_t kVersionWaitMs = 10000;

// The link-up handshake; false when it failed (aborted, the link gone, no version in time, a quit,
// or the versions differ).
bool Handshake() {
  NetSessionState& st = g_state;
  net_SendVersion();
  const uint32_t start = rnd_Milliseconds();
  // net_Service must not be called in this loop: the new link state is not stored yet, so it would
  // start the handshake again. The receive calls are therefore made directly.
  while (!st.versionReceived) {
    if (app_QuitFlag() || (st.serverRole && net_ClientAbsent())) return false;
    // A peer that never sends its version would hold up the screen for good, so after 10000 ms the
    // host refuses the guest and the client drops the link.
    if (rnd_Milliseconds() - start >= kVersionWaitMs) {
      if (st.serverRole) {
        dp_RefuseClient("no version within 10 s");
      } else {
        pf::hl_Log("net gave up the link: no version within 10 s");
        net_DropLink();
      }
      return false;
    }
    if (in_EscapeDown() || sim_IsNetworkDropped()) {
      if (st.serverRole)
        net_CloseConnection(0);
      else
        net_DropLink();
      return false;
    }
    if (st.serverRole)
      net_ServerPoll();
    else
      dp_ReceiveLoop();
    // Receiving can itself handle a lost link and end the network game, so this is tested again
    // before the next frame.
    if (!NetworkGame()) return false;
    app_WaitNextFrame();
  }
  if (!net_CheckVersion()) return false;
  // After matching versions the host passes on the game set-up and the client its options; neither
  // goes out to a peer of another version.
  if (st.serverRole) {
    NetScreen::StorePlayerNames();
    if (scr_GetMode() == kModeNetwork) NetScreen::Refresh();
    net_GateGameSetup();
  } else {
    net_SendClientOptions();
  }
  snd_Play(kSoundAttention, false);
  return true;
}

// A program launched by a lobby has no other session to go back to, so it shuts down; otherwise
// the player stays in the program.
void HandshakeFailed() {
  if (g_state.serverRole) net_SendNotify(kNotifyLeft);
  if (dp_IsLobbyLaunched()) app_Shutdown();
}
}  // namespace

NetSessionState* net_State() { return &g_state; }

// Clears role and connection kind too, so it may not run after these have been chosen. Only the
// speed starts from a preference instead of zero.
void net_ResetState() {
  g_state = NetSessionState{};
  g_state.speedFactor = g_state.appliedSpeedFactor = sim_SpeedFactorOf(pref_GetGameSpeed());
  g_battleDataBegun = g_battleDataEnded = g_strategicResultReady = g_peerGroupsReady = g_clientDataArrived = 0;
  g_strategicEntries[0] = g_strategicEntries[1] = 0;
  net_HostSavedFlag = 0;
  g_peerTurn.reset();
  net_SetRosterSection(-1);
}

void net_Init() {
  net_InstallServices();
  net_StartTransport();
  net_ResetState();  // before the lobby's settings set the role
  dp_Create();
}

void net_Shutdown() {
  net_StopTransport();
  net_EndLobbyReport();
  dp_Release();
}

bool net_RoleIsServer() { return NetworkGame() && g_state.serverRole != 0; }
bool net_RoleIsClient() { return NetworkGame() && g_state.serverRole == 0; }

// The host judges the link by its peer record. The client needs both its own player and the client
// flag, which dp_CreateOwnPlayer sets together.
int32_t net_GetLinkState() {
  if (g_state.serverRole) return net_ClientAbsent() ? kLinkDown : kLinkUp;
  return dp_OwnPlayerCreated() && dp_ClientPlayerFlag() ? kLinkUp : kLinkDown;
}

// The version flag and the dropped flag are cleared first, since leftovers of an earlier link
// would end the handshake at once, either as passed or as failed.
int32_t net_OpenLink() {
  g_state.versionReceived = 0;
  sim_SetNetworkDropped(false);
  if (!dp_CreateOwnPlayer()) return 0;
  g_state.ownPause = g_state.otherPause = 0;
  return 1;
}

// Returns 0 only when the host is too far ahead in a running battle; the other paths return 1,
// even after a failed handshake.
int32_t net_Service() {
  if (!NetworkGame()) return 1;
  NetSessionState& st = g_state;
  if (st.serverRole) {
    net_ServerPoll();
    const GameSetup* s = game_Setup();
    // The client may lag 10 clocks behind: with 10 unacknowledged the service goes on, with 11 it
    // returns 0 and skips the rest of its work for this call.
    if (s && s->battleStarted && net_GetLinkState() == kLinkUp && st.thisSideBegan && st.otherSideBegan &&
        net_Peer()->unackedClocks > 10)
      return 0;
    if (st.serverTransferState == 1) net_SendGameFileLoop();
  } else {
    dp_ReceiveLoop();
    if (st.clientTransferState == 1 && net_ReceiveBegun()) {
      const uint32_t total = net_ReceivedBytes();
      if (net_ReceivedFileOpen()) {
        // The product is taken in 64 bits, as 50,000,000 bytes times 100 no longer fits 32. With
        // 750 of 3000 bytes received the bar shows 25; an unknown total shows 0.
        scr_UpdateProgress(g_expectedTotal ? int32_t(uint64_t(total) * 100 / g_expectedTotal) : 0);
      } else {
        // A closed file after a begun transfer means the transfer has ended. State 0 releases the
        // loop in net_RequestGameFile, which then reads g_unpacked.
        st.clientTransferState = 0;
        scr_UpdateProgress(100);
        g_unpacked = net_UnpackTransferFile();
      }
    }
  }
  const int32_t now = net_GetLinkState();
  if (now == st.linkState) return 1;
  if (now == kLinkUp) {
    if (!NetworkGame() || !Handshake()) HandshakeFailed();
  }
  // A failed handshake also stores the state, so it is not run again on every frame.
  st.linkState = net_GetLinkState();
  return 1;
}

void net_SetJoinable(int32_t open) {
  if (net_IsServer()) dp_SetJoinable(open);
}

void net_SendVersion() {
  if (g_state.serverRole)
    net_GateVersion(kNetVersionText);
  else
    cmsg_Version(kNetVersionText);
}

void net_SetVersionReceived(uint8_t on) { g_state.versionReceived = on; }
float net_GetSpeedFactor() { return g_state.speedFactor; }
void net_SetSpeedFactor(float factor) { g_state.speedFactor = g_state.appliedSpeedFactor = factor; }

void net_StorePeerVersion(const char* text) {
  std::snprintf(g_state.peerVersion, sizeof g_state.peerVersion, "%s", text ? text : "");
}

// The texts must match exactly. Both machines name the server's version first and the client's
// second, so the players see the same warning.
bool net_CheckVersion() {
  if (std::strcmp(g_state.peerVersion, kNetVersionText) == 0) return true;
  const char* serverText = g_state.serverRole ? kNetVersionText : g_state.peerVersion;
  const char* clientText = g_state.serverRole ? g_state.peerVersion : kNetVersionText;
  char line[256];
  FillMarks(line, sizeof line, res_GetString(kTextVersionMismatch), serverText, clientText);
  dlg_Warn(line);
  return false;
}

// A value other than 0 marks a difference. Value i selects the text kTextDifferenceFirst + i, so
// the six texts must keep consecutive ids. This only warns; the link stays up.
void net_CheckSessionValues(const int32_t values[6]) {
  bool differs = false;
  for (int i = 0; i < 6; ++i) differs |= values[i] != 0;
  if (!differs) return;
  std::string text = res_GetString(kTextGameDiffers) ? res_GetString(kTextGameDiffers) : "";
  for (int i = 0; i < 6; ++i)
    if (values[i] != 0 && res_GetString(kTextDifferenceFirst + i)) text += res_GetString(kTextDifferenceFirst + i);
  if (res_GetString(kTextMayNotStayInStep)) text += res_GetString(kTextMayNotStayInStep);
  dlg_Warn(text.c_str());
}

// The host goes to the mode it is given; the client goes to the main menu or, for any other mode,
// to the network screen.
void net_FollowPeerToMenu(int32_t mode) {
  char line[256];
  FillMarks(line, sizeof line, res_GetString(kTextPeerWentTo),
            res_GetString(mode == kModeMainMenu ? kTextPlaceMainMenu : kTextPlaceNetworkScreen), nullptr);
  dlg_Warn(line);
  if (scr_GetMode() == kModeDebrief) scrc_FreeUnitTables();
  if (g_state.serverRole)
    scr_SetMode(mode);
  else
    scr_SetMode(mode == kModeMainMenu ? kModeMainMenu : kModeNetwork);
}

// Meets net_OnPeerBegan: both set their side's flag, and whichever comes second starts the
// simulation. A side that is first shows the waiting banner.
void net_BeginBattle() {
  if (!NetworkGame()) return;
  g_state.thisSideBegan = 1;
  if (g_state.serverRole)
    net_GateBattleBegun();
  else
    cmsg_Request(2);
  net_SetPauseFlags(0, 0);
  if (g_state.otherSideBegan) {
    net_ApplyPeerPause(0);
    sim_RunSimulation();
  } else {
    Banner(res_GetString(kTextWaitingForHostSave), true);
  }
  if (g_soundThread && g_soundThread->thread) pf::mq_Post(pf::thr_Queue(g_soundThread->thread), 1037, 0, 0);
  // Cleared at the start of the battle so that net_SyncBattleResult cannot take the result of the
  // previous battle for this one.
  g_battleStateReceived = 0;
}

void net_OnPeerBegan() {
  g_state.otherSideBegan = 1;
  // This does nothing until both sides have begun, so an early notice leaves the pause bits alone.
  net_ApplyPeerPause(0);
  if (g_state.thisSideBegan) {
    Banner(nullptr, false);
    sim_RunSimulation();
  }
}

// Values 1 to 8 are bits to set, larger ones are masks that clear: with ownPause 3, the value 254
// leaves 2. Bit 0 is kept in both sides' bytes, because either player may lift that pause.
void net_SetPauseFlags(uint8_t value, uint8_t) {
  if (!NetworkGame() || net_GetLinkState() != kLinkUp) return;
  NetSessionState& st = g_state;
  if (value == 0) {
    st.ownPause = 0;
  } else if (value <= 8) {
    st.ownPause |= value;
    if (value == 1) st.otherPause |= 1;
  } else {
    st.ownPause &= value;
    if (value == 254) st.otherPause &= 254;
  }
  if (st.serverRole)
    net_GatePause(st.ownPause);
  else
    cmsg_Pause(st.ownPause);
}

void net_ApplyPeerPause(uint8_t bits) {
  NetSessionState& st = g_state;
  const GameSetup* s = game_Setup();
  if (!s || !s->battleStarted || net_GetLinkState() != kLinkUp || !st.thisSideBegan || !st.otherSideBegan) return;
  switch (bits) {
    case 1:
      if (!(st.ownPause & 1)) sim_ShowBattleTime();
      st.ownPause |= 1;
      st.otherPause |= 1;
      break;
    case 254:
      st.ownPause &= 254;
      st.otherPause &= 254;
      // The simulation resumes only when no reason to pause is left on either side; another bit
      // still set keeps it standing.
      if (!st.ownPause && !st.otherPause) sim_ResumeSimulation();
      scr_ClosePopup();
      break;
    case 2:
    case 4:
      sim_PauseSimulation();
      if (StatusBanner* b = scr_Banner())
        b->SetText(res_GetString(bits == 2 ? kTextPeerWindowInactive : kTextPeerChangingSettings));
      ord_EndTargeting();
      Banner(nullptr, true);
      st.otherPause |= bits;
      break;
    case 253:
    case 251:
      // 253 clears the bit set by 2, and 251 the one set by 4. With otherPause 6, 253 leaves 4 and
      // the banner stays; 251 then leaves 0, and the battle goes on.
      st.otherPause &= bits;
      if (st.otherPause == 0) {
        Banner(nullptr, false);
        sim_ResumeSimulation();
      } else if (st.otherPause == 1) {
        // Only the shared pause is left, which has no banner from here, so the banner goes but the
        // simulation stays paused.
        Banner(nullptr, false);
      }
      break;
    case 0:
      st.otherPause = 0;
      break;
    default:
      break;
  }
}

void net_OnConnectionLost() {
  dp_CloseSession();
  net_StopTransport();
  net_StartTransport();
  // With the stored state down, the next link-up counts as a change and net_Service runs the
  // handshake again.
  g_state.linkState = kLinkDown;
  if (dp_IsLobbyLaunched()) app_Shutdown();
}

// The host asks whether its client has reported ready; the client asks whether the host's full
// state has arrived.
bool net_IsPeerNotReady() {
  if (!NetworkGame()) return false;
  return g_state.serverRole ? net_Peer()->battleReady == 0 : !net_HasFullState();
}

int32_t net_GetPeerScreenMode() { return g_state.peerScreenMode; }
void net_SetPeerScreenMode(int32_t mode) { g_state.peerScreenMode = mode; }

void net_SendScreenMode(int32_t mode) {
  if (!NetworkGame()) return;
  if (g_state.serverRole) {
    if (net_Peer()->connection) smsg_ScreenMode(net_Peer(), mode);
  } else {
    cmsg_ScreenMode(mode);
  }
}

void net_SendClientOptions() {
  if (net_IsClient()) cmsg_ClientOptions();
}

void net_SendChat(const char* text, int32_t colour) {
  if (!NetworkGame()) return;
  const GameSetup* s = game_Setup();
  const char* own = s ? s->playerName : "";
  // The line is shown here directly, before it is sent on to the peer.
  chat_ReceiveLine(own, text, colour);
  if (g_state.serverRole)
    net_GateChat(own, text, colour, -1);
  else
    cmsg_Chat(text, colour);
}

void net_Trace(const char*, ...) {}

int32_t net_PeerCohesion(int32_t side) { return side == 0 || side == 1 ? g_peerCohesion[side] : 0; }
void net_SetPeerCohesion(int32_t side0, int32_t side1) {
  g_peerCohesion[0] = side0;
  g_peerCohesion[1] = side1;
}

// Client: asks for the saved game and blocks until net_Service sees the file closed. True only
// when it was also unpacked.
bool net_RequestGameFile() {
  NetSessionState& st = g_state;
  if (!NetworkGame()) return false;
  net_ResetTransfer();
  // Cleared before the request, so that the success of an earlier transfer cannot pass for this
  // one.
  g_unpacked = false;
  cmsg_Request(6);
  st.clientTransferState = 1;
  if (chat_IsOpen()) chat_SetOpen(false);
  scr_OpenProgress(res_GetString(kTextReceiving), 100);
  // Every wait ends on Escape, a dropped link or the end of the network game.
  while (st.clientTransferState == 1 && NetworkGame()) {
    if (in_EscapeDown() || sim_IsNetworkDropped()) {
      net_DropLink();
      net_ResetTransfer();
      st.clientTransferState = 0;
      return false;
    }
    net_Service();
    app_WaitNextFrame();
  }
  if (!NetworkGame()) return false;
  // A lost link also sets the transfer state to 0 and so ends the loop; g_unpacked is then still
  // false and the failure is reported.
  if (!g_unpacked) dlg_Warn(res_GetString(kTextTransferFailed));
  return g_unpacked;
}

// Both sides end up with the same game: the host starts or resumes it and saves it, the client
// fetches that file and loads it. A failure returns before any screen change.
void net_StartGame() {
  GameSetup* s = game_Setup();
  GameRecord* record = game_NewGameRecord();
  scr_ClearReadyFlags();
  NetScreen::ClearReady();
  if (!s || !record) return;
  const std::string saved = net_SavedGamePath();
  if (g_state.serverRole) {
    // listChoice is set when the chosen file is a saved game: the game is resumed from it.
    // A game that does not start or read is reported where it failed, and nothing goes on.
    if (!game_StartChosenGame(*record, s, s->listChoice != 0, saved.c_str())) return;
    if (!s->listChoice) game_SaveGame(*record, saved);  // the saved game the client is sent
  } else {
    if (!net_RequestGameFile()) return;
    // The received file names the game the client now plays.
    std::snprintf(s->workPath, sizeof s->workPath, "%s", saved.c_str());
    if (game_LoadSavedGame(*record, saved, true) != 1) return;  // reported by the reader
    // The loaded record carries the side stored in the file. The client's own side is put in
    // before the import copies the settings back into the set-up.
    record->settings.localSide = s->localSide;
    game_ImportSetup(s, &record->settings);
    if (s->gameKind == 1)
      pf::fs_Delete(saved);
    else
      game_SaveGame(*record, saved);
  }
  net_StartLobbyReport();
  snd_SetAmbience(0);
  file_FreeGameLists();
  ord_EndTargeting();
  if (s->gameKind == 1) {
    scr_SetMode(kModeBattleGroupEdit);
  } else {
    strat_PrepareTurn();
    scr_SetMode(kModeStrategic);
  }
}

void net_SetExpectedTransfer(uint32_t total) { g_expectedTotal = total; }

void net_SetSideResult(int32_t side, uint8_t value) {
  if (side == 0 || side == 1) g_strategicEntries[side] = value;
}
void net_SendGroupsReady() {
  if (!NetworkGame()) return;
  if (g_state.serverRole)
    net_GateGroupsReady();
  else
    cmsg_GroupsReady();
}
// All slots are sent, empty ones included, so the host's copy also learns which slots have been
// emptied.
void net_SendForcePoolUnits(const ForcePool& pool) {
  if (!net_IsClient()) return;
  scr_OpenProgress(res_GetString(kTextForcePool), kPoolSlots);
  for (int32_t slot = 0; slot < kPoolSlots; ++slot) {
    cmsg_ForcePoolUnit(pool, slot);
    scr_UpdateProgress(slot + 1);
  }
}
void net_SendTeamNames(int32_t group) {
  if (net_IsClient()) cmsg_TeamNames(group);
}
// Notes the peer's readiness, and starts the battle at once when this side is already waiting on
// the battle-group screen.
void net_OnPeerGroupsReady() {
  g_peerGroupsReady = 1;
  scr_SetPeerReady(1);
  chat_ReceiveLine(nullptr, res_GetString(kTextPeerGroupsReady), kPeerGroupsReadyColour);
  // Only the battle-group screen's own ready launches; the other screens' ready flags wait for their
  // own notices.
  if (scr_GetLocalReady() && scr_GetMode() == kModeBattleGroupEdit) BattleGroupScreen::LaunchBattle();
}
void net_SetClientDataArrived(uint8_t on) { g_clientDataArrived = on; }
uint8_t net_ClientDataArrived() { return g_clientDataArrived; }
// Host only. The flag may be set before the wait starts, in which case the loop is skipped.
bool net_WaitGroupsReady() {
  while (!g_clientDataArrived) {
    if (!NetworkGame() || !g_state.serverRole) return false;
    if (in_EscapeDown() || sim_IsNetworkDropped()) {
      net_DropLink();
      return false;
    }
    net_Service();
    if (!g_clientDataArrived) app_WaitNextFrame();
  }
  // The arrival is used up here, so the next wait needs a new one.
  g_clientDataArrived = 0;
  return true;
}
// Moves on only when both players have pressed. If this side has not, just the peer's mark is kept
// for its later press.
void net_OnPeerPressedOn(int32_t modeIfWaiting, bool clearFlags) {
  scr_SetPeerReady(1);
  if (!scr_GetLocalReady()) return;
  if (clearFlags) {
    scr_SetLocalReady(0);
    scr_SetPeerReady(0);
  }
  Banner(nullptr, false);
  if (modeIfWaiting != kModeNone) scr_SetMode(modeIfWaiting);
}
void net_OnPeerContinued() {
  // The debriefing's next press of Continue goes on; a player already waiting sees its banner go.
  // The shell's ready marks are left alone: they belong to the strategic map's press on (notice
  // 17), and the peer sends this notice again with its second press, when this side may already
  // be on the strategic map.
  ContinueFlags& flags = deb_ContinueFlags();
  flags.peer = 1;
  if (flags.local) Banner(nullptr, false);
}
uint8_t net_PeerGroupsReady() { return g_peerGroupsReady; }
void net_SetPeerGroupsReady(uint8_t value) { g_peerGroupsReady = value; }

void net_GateStrategicResult(uint8_t entrySide0, uint8_t entrySide1) {
  if (net_IsServer() && net_GetLinkState() == kLinkUp) smsg_StrategicResult(net_Peer(), entrySide0, entrySide1);
}

// ---- the strategic turn exchange ----
namespace {}  // namespace

// The block may arrive before this side has finished its own turn, so it is stored until
// net_ExchangeStrategicTurn takes it. The caller must supply kTurnBlockSize bytes.
void net_StorePeerTurn(const uint8_t* bytes) {
  if (!g_peerTurn) g_peerTurn = std::make_unique<StrategicTurnBlock>();
  std::memcpy(g_peerTurn->bytes, bytes, kTurnBlockSize);
}

// Sends this side's block and then overwrites it in place with the peer's. When the wait is broken
// off, the caller's block keeps its own contents.
void net_ExchangeStrategicTurn(StrategicTurnBlock* block) {
  if (!block || !NetworkGame()) return;
  if (g_state.serverRole)
    net_GateStrategicTurn(block->bytes);
  else
    cmsg_StrategicTurn(block->bytes);
  Banner(res_GetString(kTextTurnWait), true);
  scr_Present();
  // If the peer was faster its block is already here and the loop does not run at all.
  while (!g_peerTurn) {
    if (!NetworkGame()) return;  // the banner goes with the network screen
    if (in_EscapeDown() || sim_IsNetworkDropped()) {
      net_DropLink();
      Banner(nullptr, false);
      return;
    }
    net_Service();
    if (!g_peerTurn) app_WaitNextFrame();
  }
  if (!NetworkGame()) {
    g_peerTurn.reset();
    return;
  }
  std::memcpy(block->bytes, g_peerTurn->bytes, kTurnBlockSize);
  // Without this the next exchange would find the old block and not wait for the new turn.
  g_peerTurn.reset();
  Banner(nullptr, false);
}

// ---- battle set-up, start and end exchanges ----
namespace {
int32_t g_receivedItems = 0;
uint8_t g_waitAborted = 0;

// One step of a client wait: false when it must end (Escape or a dropped link close the link).
bool ClientWaitGoesOn() {
  if (!NetworkGame()) return false;
  if (in_EscapeDown() || sim_IsNetworkDropped()) {
    net_DropLink();
    return false;
  }
  dp_ReceiveLoop();
  return true;
}

// The 64-bit product keeps large counts from overflowing, and the cap of 100 covers more items
// than expected. With 3 of 8 the result is 37; an expected count of 0 gives 0.
int32_t Percent(int32_t got, int32_t expected) {
  if (expected <= 0) return 0;
  const int32_t p = int32_t(int64_t(got) * 100 / expected);
  return p > 100 ? 100 : p;
}

// Estimated from the client's own units, weapons plus both sides' soldiers, teams and vehicles. It
// only drives the progress bar and does not decide when the state is complete.
int32_t ExpectedStateItems() {
  int32_t n = int32_t(g_units.weapons.size());
  for (int side = 0; side < 2; ++side)
    n += int32_t(g_units.soldiers[side].size()) + g_units.teamCount[side] + int32_t(g_units.vehicles[side].size());
  return n;
}
}  // namespace

void net_SetFullStateReceived(uint8_t on) { g_fullState = on; }
uint8_t net_TakesBattleState() { return g_takesBattleState; }
uint8_t net_HasFullState() { return g_fullState; }
void net_SetBattleStateReceived(uint8_t on) { g_battleStateReceived = on; }
uint8_t net_BattleStateReceived() { return g_battleStateReceived; }
void net_CountStartItem() { ++g_receivedItems; }
int32_t net_ReceivedItems() { return g_receivedItems; }

// The client merely reports ready. The host clears both began flags before it sends the state, so
// the start exchange of this battle begins from nothing.
void net_BattleSetupDone() {
  if (!NetworkGame()) return;
  if (!g_state.serverRole) {
    cmsg_BattleReady();
    return;
  }
  g_state.thisSideBegan = g_state.otherSideBegan = 0;
  net_SendFullState();
  const int32_t setting = pref_GetGameSpeed();
  // Only the settings 0 to 2 are passed on, the same range that net_SyncGameSpeed accepts.
  if (setting >= 0 && setting <= 2) net_GateGameSpeed(setting);
}

void net_SetWaitAborted(uint8_t on) { g_waitAborted = on; }
uint8_t net_WaitAborted() { return g_waitAborted; }

// The client may call this only after its units are made, because it opens the way for the held
// messages that fill them.
void net_WaitFullState() {
  if (!net_IsClient()) return;
  g_receivedItems = 0;
  g_waitAborted = 0;
  // From here dp_ReceiveLoop replays what it held, so the state may already be complete after the
  // first step of the loop.
  g_takesBattleState = 1;
  scr_OpenProgress(res_GetString(kTextFullState), 100);
  // A handler can also end the wait through net_SetWaitAborted; callers tell the two endings apart
  // with net_WaitAborted.
  while (!g_fullState && !g_waitAborted) {
    if (!ClientWaitGoesOn()) {
      g_waitAborted = 1;
      break;
    }
    if (g_receivedItems) scr_UpdateProgress(Percent(g_receivedItems, ExpectedStateItems()));
    if (!g_fullState) app_WaitNextFrame();
  }
  scr_UpdateProgress(100);
}

void net_SendBattleResult() {
  if (!net_IsServer() || !net_Peer()->connection) return;
  const GameRecord* record = game_Current();
  // At once, never in a bundle: the tick that would flush it may not come again.
  const NetPacket p =
      smsg_PackBattleState(record ? record->resultCode : 0, team_ComputeSideCohesion(0), team_ComputeSideCohesion(1));
  net_ServerSend(net_Peer(), p.data, p.length, true);
}

// The host sends its result and returns it at once. The client returns a result it already has, or
// asks for it and waits; 0 means there is none.
uint8_t net_SyncBattleResult() {
  if (!NetworkGame()) return 0;
  GameRecord* record = game_Current();
  if (g_state.serverRole) {
    net_SendBattleResult();
    return record ? record->resultCode : 0;
  }
  if (!g_battleStateReceived) {
    // The old result is cleared before the request, because the loop takes any value other than 0
    // as the host's answer.
    game_SetBattleResult(0);
    cmsg_Request(9);
    while (!record || record->resultCode == 0) {
      // Without a game record no result can show up, so the loop then ends only here, when the
      // wait is given up.
      if (!ClientWaitGoesOn()) return 0;
      if (record && record->resultCode != 0) break;
      app_WaitNextFrame();
    }
    g_battleStateReceived = 1;
  }
  return record ? record->resultCode : 0;
}

namespace {
// The roster of a side's current battle group in the game record.
Roster* CurrentRoster(GameRecord& record, int32_t side) {
  if (side < 0 || side > 1) return nullptr;
  BattleGroup* group = strat_Group(record.selectedGroup[side], &record);
  return group ? &group->roster : nullptr;
}
Roster* OwnRoster(GameRecord& record) {
  const GameSetup* s = game_Setup();
  return s ? CurrentRoster(record, s->localSide) : nullptr;
}
// The host's view of its peer: with localSide 0 this is side 1 and the other way round. A side
// above 1 gives null.
Roster* ClientRoster(GameRecord& record) {
  const GameSetup* s = game_Setup();
  return s && s->localSide <= 1 ? CurrentRoster(record, 1 - s->localSide) : nullptr;
}
}  // namespace

// Waits until net_SetResultsRequested reports the client's request, then sends the data between a
// begin and an end message. Both go out even without a game record, so the client's wait can
// finish.
void net_SendBattleEndData() {
  if (!net_IsServer()) return;
  PeerRecord* peer = net_Peer();
  while (!g_battleDataBegun) {
    if (!NetworkGame() || !peer->connection) return;
    if (in_EscapeDown() || sim_IsNetworkDropped()) {
      net_CloseConnection(0);
      return;
    }
    net_ServerPoll();
    if (!g_battleDataBegun) app_WaitNextFrame();
  }
  smsg_BattleDataBegin(peer);
  if (GameRecord* record = game_Current()) {
    net_GateCampaignState();
    // Each victory location of the battle's map with its owner from the game record (255 none).
    const uint8_t map = record->battle.map_index;
    const auto* owners = map < kMapSlots && record->owners[map] ? record->owners[map].get() : nullptr;
    for (uint8_t point = 0; point < 16; ++point)
      if (record->battle.points[point].value > 0)
        net_GateMapPointOwner(point, owners && point < owners->size() ? (*owners)[point] : 255);
    // Both sides' battle soldier tables, then the client's battle group's roster.
    for (uint8_t side = 0; side < 2; ++side)
      for (int16_t i = 0; i < kSoldierRecordRows; ++i)
        net_GateBattleRosterSoldier(g_units.soldierRecords[side][i], side, i);
    if (const Roster* roster = ClientRoster(*record)) {
      for (int32_t i = 0; i < roster->soldierCount && i < kRosterSoldiers; ++i) smsg_RosterSoldier(peer, *roster, i);
      for (int32_t i = 0; i < roster->vehicleCount && i < kRosterVehicles; ++i) smsg_RosterVehicle(peer, *roster, i);
      for (int32_t i = 0; i < roster->teamCount && i < kRosterTeams; ++i) smsg_RosterTeam(peer, *roster, i);
    }
  }
  // The end mark comes last, since the client stops waiting when it arrives.
  net_GateBattleDataEnd();
}

// Client side of net_SendBattleEndData: asks for the data and waits for the end mark. The item
// count moves only the bar, so a wrong estimate cannot end the wait early.
void net_WaitBattleEndData() {
  if (!net_IsClient()) return;
  cmsg_Request(10);
  g_receivedItems = 0;
  scr_OpenProgress(res_GetString(kTextBattleEndData), 100);
  // One for the campaign state plus both soldier tables. Five points with a value and a roster of
  // 30 soldiers, 2 vehicles and 9 teams then add 46.
  int32_t expected = 1 + 2 * kSoldierRecordRows;
  if (GameRecord* record = game_Current()) {
    for (const auto& point : record->battle.points) expected += point.value > 0 ? 1 : 0;
    if (const Roster* roster = OwnRoster(*record))
      expected += roster->soldierCount + roster->vehicleCount + roster->teamCount;
  }
  while (!g_battleDataEnded) {
    if (!ClientWaitGoesOn()) break;
    scr_UpdateProgress(Percent(g_receivedItems, expected));
    if (!g_battleDataEnded) app_WaitNextFrame();
  }
  scr_UpdateProgress(100);
}

namespace {
constexpr int32_t kRosterWaitSteps = 180;
int32_t g_rosterSection = -1;
}  // namespace

void net_SetRosterSection(int32_t code) { g_rosterSection = code; }
int32_t net_RosterSection() { return g_rosterSection; }

// Sends the whole table sizes, not just the counts. Each count follows its entries in a section
// mark, and the last mark, 2, is what net_WaitClientRoster waits for.
void net_SendBattleGroupRoster() {
  if (!net_IsClient()) return;
  GameRecord* record = game_Current();
  const Roster* roster = record ? OwnRoster(*record) : nullptr;
  if (!roster) return;
  cmsg_RosterSection(-1, 0);
  for (int32_t i = 0; i < kRosterSoldiers; ++i) cmsg_RosterSoldier(*roster, i);
  cmsg_RosterSection(0, roster->soldierCount);
  for (int32_t i = 0; i < kRosterVehicles; ++i) cmsg_RosterVehicle(*roster, i);
  cmsg_RosterSection(1, roster->vehicleCount);
  for (int32_t i = 0; i < kRosterTeams; ++i) cmsg_RosterTeam(*roster, i);
  cmsg_RosterSection(2, roster->teamCount);
}

void net_WaitClientRoster() {
  if (!net_IsServer()) return;
  GameRecord* record = game_Current();
  Roster* roster = record ? ClientRoster(*record) : nullptr;
  // Emptied before the client's entries come in, so that nothing of the former roster is left
  // among them.
  if (roster) bg_ResetRoster(uint8_t(1 - game_Setup()->localSide), *roster);
  g_rosterSection = -1;
  scr_OpenProgress(res_GetString(kTextRosterWait), kRosterWaitSteps);
  PeerRecord* peer = net_Peer();
  // Sections -1, 0 and 1 mean that more parts follow; only 2 ends the loop.
  for (int32_t bar = 0; g_rosterSection <= 1;) {
    if (!NetworkGame() || !peer->connection) break;
    if (in_EscapeDown() || sim_IsNetworkDropped()) {
      net_CloseConnection(0);
      break;
    }
    net_Service();
    // The bar moves one step per turn of the loop and stops at its end; it shows time spent, not
    // entries received.
    if (bar < kRosterWaitSteps) scr_UpdateProgress(++bar);
    if (g_rosterSection <= 1) app_WaitNextFrame();
  }
  scr_UpdateProgress(kRosterWaitSteps);
}

namespace {
// The client's last report of the team under the cursor.
struct HoverReport {
  uint8_t side = 255;
  int16_t index = -1;
  int32_t tick = 0;
};
HoverReport g_hover;
}  // namespace

// Reports the team under the cursor, or 255 and -1 for none, only when it changes and at least 5
// clock steps after the last report. After a report at 100, a change at 103 is not sent, but it
// can go out at 105, since g_hover still holds the old team.
void net_ReportHoverUnit(const TeamInstance* team) {
  if (!net_IsClient()) return;
  const uint8_t side = team ? team->side : 255;
  const int16_t index = team ? team->index : -1;
  const int32_t clock = sim_TickState().clock;
  // A clock below the stored one means that it has started again; without this the difference
  // would stay negative and block reports for a long time.
  if (clock < g_hover.tick) g_hover.tick = 0;
  const GameSetup* setup = game_Setup();
  if (!setup || !setup->battleStarted || clock - g_hover.tick < 5) return;
  if (side == g_hover.side && index == g_hover.index) return;
  cmsg_HoverUnit(side, index);
  g_hover.side = side;
  g_hover.index = index;
  g_hover.tick = clock;
}

// Prepares for the next battle. Clearing g_takesBattleState makes dp_ReceiveLoop hold an early
// state again until net_WaitFullState is reached.
void net_ResetBattle() {
  g_hover.side = 255;
  g_hover.index = -1;
  g_fullState = 0;
  g_takesBattleState = 0;
  net_SetUnitCountsSent(false);
  net_FreeShadows(0);
  g_state.thisSideBegan = g_state.otherSideBegan = 0;
  g_state.clientTransferState = g_state.serverTransferState = 0;
  PeerRecord* p = net_Peer();
  p->battleReady = 0;
  // An assignment, so other bits left in the peer's flags from the last battle are dropped.
  p->flags = kPeerMaySendBattle;
}

void net_SetResultsRequested(uint8_t on) { g_battleDataBegun = on; }
void net_SetBattleDataComplete(uint8_t on) { g_battleDataEnded = on; }
void net_SetStrategicResultFlag(uint8_t value) { g_strategicResultReady = value; }
uint8_t net_StrategicResultFlag() { return g_strategicResultReady; }
uint8_t net_SideResult(int32_t side) { return side == 0 || side == 1 ? g_strategicEntries[side] : 0; }

void net_ShowPeerWaitBanner() { Banner(res_GetString(kTextWait), true); }

// The host's preference rules: the host compares it with the factor in use and announces a change
// once. The client ignores its own preference and returns the factor stored in the session state.
float net_SyncGameSpeed() {
  NetSessionState& st = g_state;
  if (!NetworkGame()) return sim_SpeedFactorOf(pref_GetGameSpeed());
  if (!st.serverRole) return st.speedFactor;
  const int32_t setting = pref_GetGameSpeed();
  // A setting outside 0 to 2 has no message or text of its own, so the last applied factor stays
  // in force.
  if (setting < 0 || setting > 2) return st.appliedSpeedFactor;
  const float f = sim_SpeedFactorOf(setting);
  if (f != st.speedFactor) {
    st.speedFactor = st.appliedSpeedFactor = f;
    net_GateGameSpeed(setting);
    // The three speed texts must have consecutive ids from kTextSpeedNormal, as the setting is
    // used as the offset.
    chat_ReceiveLine(nullptr, res_GetString(kTextSpeedNormal + setting), kSpeedColour);
  }
  return st.appliedSpeedFactor;
}
