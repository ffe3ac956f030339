// The network screen's state and its shared set-up record.
#include "gen/ids.h"
#include "screens/netscr.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "base/bytes.h"
#include "base/net_role.h"
#include "data/setup.h"
#include "platform/headless/headless.h"
#include "screens/chat.h"
#include "screens/command.h"
#include "screens/filelist.h"
#include "screens/scr_net.h"
#include "screens/screens.h"
#include "Tools/pic.h"
#include "Tools/qd.h"
#include "shell/app.h"
#include "shell/dlg.h"
#include "shell/gdg.h"
#include "shell/in.h"
#include "shell/popup.h"
#include "shell/pref.h"
#include "shell/res.h"
#include "shell/rnd.h"
#include "shell/scr_calls.h"
#include "shell/ui_text.h"
#include "battleui/ord_target.h"
#include <string>
#include "shell/snd.h"

namespace {

// Kept outside the NetScreen object, so a session survives a trip to the command screen. State 0
// is the choice of connection, 1 the session list and 2 the set-up inside a session. 3 is a
// request left by SetLobbyStart, which SetState turns into 2, or into 1 on failure. A
// connectionChoice or selectedSession of -1 means none. While setupValid is set, entering state 2
// again keeps the record as it is.
struct ScreenState {
  int32_t state = 0;
  int32_t shownCount = 0;
  uint32_t lastRowClick = 0;
  int32_t connectionChoice = -1;
  int32_t selectedSession = -1;
  int32_t scrollOffset = 0;
  int32_t setupReceived = 0;
  int32_t setupValid = 0;
};
ScreenState g_state;
// The one record both roles draw from: the host fills it from its own set-up, the guest gets it
// through ReceiveSetup.
NetSetupRecord g_setup;

// The end condition of the record from the set-up's rule bytes.
int32_t EndCondition(const GameSetup& s) {
  // Sudden death wins over the timer, and the warning counts only together with sudden death:
  // warning and timer without sudden death give 3.
  const uint8_t* r = s.ruleFlags;
  const bool death = r[kRuleEndSDeath] != 0, warn = r[kRuleEndSDWarn] != 0, timer = r[kRuleEndTimer] != 0;
  if (death && !warn) return 1;
  if (death && warn) return 2;
  if (timer) return 3;
  return 0;
}
void CopyName(char (&dst)[26], const char* src) { std::snprintf(dst, sizeof dst, "%.25s", src ? src : ""); }

// The force balance of the game file chosen on the command screen (0 without a choice).
int32_t ChosenBalance() {
  // Side 0 takes the upper list, any other side the lower one. The index is checked against the
  // list's count because the choice and the list are kept apart.
  CommandScreen* command = cmd_Instance();
  const CommandListState& lists = cmd_ListState();
  GameFileList* list = lists.side == 0 ? lists.upperList : lists.lowerList;
  const int32_t index = command ? command->ChosenIndex() : -1;
  return list && index >= 0 && index < list->count ? list->GetStrengthSum(index) : 0;
}

// Fills what the server's record takes from the set-up (its own name, the other slot empty).
void FillFromSetup(NetSetupRecord& r, const GameSetup& s) {
  // Names and side bytes are left to the callers. Both ready flags are cleared, so an agreement
  // given for one game does not carry over to the next.
  std::snprintf(r.gameName, sizeof r.gameName, "%s", s.fileName);
  r.serverSide = s.localSide;
  r.clientSide = s.localSide ? 0 : 1;
  for (int side = 0; side < 2; ++side) {
    r.strength[side] = s.strength[side];
    r.score[side] = game_SetupScore(&s, side);
    r.ready[side] = 0;
  }
  r.kindCode = scr_NetServices().gameKindCode(s.gameKind, s.listChoice != 0);
  r.endCondition = EndCondition(s);
  // The limit follows the timer rule alone. With sudden death and the timer both on, endCondition
  // is 1 or 2 and the limit is still kept.
  r.timeLimit = s.ruleFlags[kRuleEndTimer] ? s.timeLimit : 0;
  r.moraleRule = s.ruleFlags[kRuleEndMorale];
  r.balance = ChosenBalance();
}

}  // namespace

// An open chat draws through its own routine, since a plain redraw of the screen would paint over
// it.
void NetScreen::Redraw() {
  if (scr_GetMode() != kModeNetwork) return;
  if (chat_IsOpen())
    chat_RedrawOverNetScreen();
  else
    netscr_Draw();
  scr_Present();
}

// The buffer must hold kNetSetupBytes. It is zeroed first so that the bytes no field covers, such
// as 522, 523, 534 and 535, go out as zero. netscr_ReadSetup uses the same offsets, and the two
// must change together.
void netscr_WriteSetup(const NetSetupRecord& r, uint8_t* out) {
  std::memset(out, 0, kNetSetupBytes);
  scr_NetServices().putText(out, r.gameName, 520);
  out[520] = r.serverSide;
  out[521] = r.clientSide;
  for (int i = 0; i < 2; ++i) {
    // Fields that exist per side lie next to each other: for side 1 the strength is at 528, the
    // score at 540, the ready flag at 548 and the name at 578.
    le::PutI32(out + 524 + 4 * i, r.strength[i]);
    out[532 + i] = r.sideBytes[i];
    le::PutI32(out + 536 + 4 * i, r.score[i]);
    le::PutI32(out + 544 + 4 * i, r.ready[i]);
    scr_NetServices().putText(out + 552 + 26 * i, r.names[i], 26);
  }
  le::PutI32(out + 604, r.kindCode);
  le::PutI32(out + 608, r.endCondition);
  le::PutI32(out + 612, r.timeLimit);
  le::PutI32(out + 616, r.balance);
  out[620] = r.moraleRule;
}

void netscr_ReadSetup(const uint8_t* in, NetSetupRecord* r) {
  scr_NetServices().copyPeerText(r->gameName, in, 520);
  // Any non-zero byte becomes 1, so both sides stay within the two-element arrays and compare
  // correctly with a side number.
  r->serverSide = in[520] ? 1 : 0;
  r->clientSide = in[521] ? 1 : 0;
  for (int i = 0; i < 2; ++i) {
    r->strength[i] = le::I32(in + 524 + 4 * i);
    r->sideBytes[i] = in[532 + i];
    r->score[i] = le::I32(in + 536 + 4 * i);
    r->ready[i] = le::I32(in + 544 + 4 * i);
    scr_NetServices().copyPeerText(r->names[i], in + 552 + 26 * i, 26);
  }
  r->kindCode = le::I32(in + 604);
  r->endCondition = le::I32(in + 608);
  r->timeLimit = le::I32(in + 612);
  r->balance = le::I32(in + 616);
  r->moraleRule = in[620];
}

NetSetupRecord* NetScreen::GetSetupRecord() { return &g_setup; }

// The whole record is replaced, including names and ready flags, so what was stored locally before
// is gone. The sound plays in any mode; the redraw happens only on the network screen.
void NetScreen::ReceiveSetup(const uint8_t* record) {
  netscr_ReadSetup(record, &g_setup);
  snd_Play(kSoundNotice, false);
  Redraw();
}

// Names are stored by side, not by role: with localSide 1 the own name goes to slot 1 and the
// other player's to slot 0.
void NetScreen::StorePlayerNames() {
  const GameSetup* s = game_Setup();
  if (!s) return;
  const int own = s->localSide ? 1 : 0;
  CopyName(g_setup.names[own], s->playerName);
  CopyName(g_setup.names[1 - own], s->otherName);
}

void NetScreen::FillSetupFromGame() {
  GameSetup* s = game_Setup();
  if (!s) return;
  // The set-up takes the game from the command screen's choice, which this screen may be shown
  // without: the host who came straight from the menu has chosen nothing there yet.
  if (CommandScreen* command = cmd_Instance()) command->RestoreChoice();
  FillFromSetup(g_setup, *s);
  // FillFromSetup does not touch the side bytes, so they are reset here.
  g_setup.sideBytes[0] = g_setup.sideBytes[1] = 255;
  CopyName(g_setup.names[s->localSide ? 1 : 0], s->playerName);
  // The other slot stays empty until StorePlayerNames copies the other player's name in.
  g_setup.names[s->localSide ? 0 : 1][0] = 0;
  g_state.setupValid = 1;
}

// The guest's counterpart of FillSetupFromGame: here the local player is the client, so localSide
// goes to clientSide. A fresh record replaces the old one whole, leaving nothing of an earlier
// host's game.
void NetScreen::ResetSetup() {
  const GameSetup* s = game_Setup();
  if (!s) return;
  NetSetupRecord r;
  r.clientSide = s->localSide;
  r.serverSide = s->localSide ? 0 : 1;
  CopyName(r.names[s->localSide ? 1 : 0], s->playerName);
  CopyName(r.names[s->localSide ? 0 : 1], s->otherName);
  g_setup = r;
  g_state.setupValid = 1;
}

// The record and its two flags are not touched here. SetState(0) clears setupReceived when the
// screen is next entered.
void NetScreen::ResetState() {
  g_state.state = 0;
  g_state.connectionChoice = -1;
  g_state.scrollOffset = 0;
  g_state.selectedSession = -1;
}

// Marking the record as not valid makes the next SetState(2) within the session build it again.
// ClearReadyAndShow withdraws the flags too but keeps the record.
void NetScreen::ClearReady() {
  g_setup.ready[0] = g_setup.ready[1] = 0;
  g_state.setupValid = 0;
}

void NetScreen::ClearReadyAndShow() {
  g_setup.ready[0] = g_setup.ready[1] = 0;
  g_state.setupValid = 1;
  UpdateControls();
  Redraw();
}

void NetScreen::Refresh() {
  if (scr_GetMode() != kModeNetwork) return;
  // This mark is what lets a guest use the ready toggle, see ApplyControls. Outside the network
  // screen the call returns before setting it.
  g_state.setupReceived = 1;
  UpdateControls();
  Redraw();
}

void NetScreen::SetSetupReceived(int32_t on) { g_state.setupReceived = on; }
int32_t NetScreen::GetSetupValid() { return g_state.setupValid; }
void NetScreen::SetSetupValid(int32_t on) { g_state.setupValid = on; }
int32_t NetScreen::State() { return g_state.state; }
// This only leaves the request. Enter passes the stored state to SetState, and the connecting is
// done there, once the gadget lists exist.
void NetScreen::SetLobbyStart() { g_state.state = 3; }

void NetScreen::SetPeerReady(int32_t on) {
  const GameSetup* s = game_Setup();
  if (!s) return;
  // The peer's flag is the one on the side the local player does not hold: localSide 1 gives slot
  // 0.
  int32_t& flag = g_setup.ready[s->localSide ? 0 : 1];
  // Compared as yes or no, so a repeated message makes no sound and no redraw.
  if ((flag != 0) == (on != 0)) return;
  flag = on ? 1 : 0;
  snd_Play(kSoundNotice, false);
  if (scr_GetMode() == kModeNetwork) {
    UpdateControls();
    Redraw();
  }
}

// Does nothing on a guest. Filling the record clears both ready flags, so publishing a game
// withdraws both players' agreement. With no link up there is no peer to tell, and the session's
// name is updated instead.
void net_PublishGameSetup() {
  if (!net_IsServer()) return;
  GameSetup* s = game_Setup();
  if (!s) return;
  FillFromSetup(g_setup, *s);
  NetScreen::StorePlayerNames();
  if (scr_NetServices().getLinkState() == kLinkUp)
    scr_NetServices().gateGameSetup();
  else
    scr_NetServices().updateSessionName(s->fileName, g_setup.kindCode, s->localSide);
}

// ---- the screen ----
namespace {
constexpr int32_t kChatBarX = 11, kChatBarY = 580;
constexpr uint32_t kLobbyRetryMs = 30000;
constexpr Rect kListBox{26, 344, 425, 504};
constexpr int32_t kEmblemImage = 233, kEmblemX = 476, kEmblemY = 69;
constexpr int32_t kBalanceImage = 326, kBalanceX = 526, kBalanceY = 219;
constexpr int32_t kStrengthImage[2] = {322, 328}, kStrengthX[2] = {666, 504}, kStrengthY = 300;
constexpr int32_t kMoraleImage = 327, kMoraleX = 501, kMoraleY = 353;
constexpr int32_t kTimeImage = 351, kTimeX = 498, kTimeY = 388;
constexpr int32_t kEndImage = 352, kEndX = 496, kEndY = 422;
constexpr int32_t kRowHeight = 16;
// 504 - 344 is 160 pixels, at 16 a row: 10 rows.
constexpr int32_t kVisibleRows = (kListBox.bottom - kListBox.top) / kRowHeight;

// The order is shared by kLists and lists_, and SetState, Click and ApplyControls pick lists by
// it.
enum ListId : int32_t { kBottom = 0, kConnection = 1, kSession = 2, kSetup = 3 };
constexpr int32_t kButton = kGadgetHeldHoverButton, kToggle = kGadgetHeldHoverToggle;
const GadgetRow kBottomRows[] = {{0, 341, kButton, 603, 548, 96, 24}, {1, 340, kButton, 700, 548, 96, 24}};
// Slots 0 to 3 pick a connection and match kConnectionKinds entry by entry. Slots 4 and 5 lead to
// the outside lobby service, and ApplyControls keeps them disabled.
const GadgetRow kConnectionRows[] = {{0, 331, kToggle, 11, 116, 96, 24}, {1, 332, kToggle, 11, 82, 96, 24},
                                     {2, 336, kToggle, 12, 150, 96, 24}, {3, 348, kToggle, 12, 184, 96, 24},
                                     {4, 338, kToggle, 13, 217, 96, 24}, {5, 337, kToggle, 13, 251, 96, 24}};
// Slots 3 and 4 share one position. Slot 4, the search, is shown in state 1 only, and slot 3 is
// never enabled.
const GadgetRow kSessionRows[] = {{0, 330, kButton, 303, 284, 96, 24}, {1, 329, kButton, 303, 82, 96, 24},
                                  {2, 335, kButton, 303, 116, 96, 24}, {3, 343, kButton, 303, 150, 96, 24},
                                  {4, 323, kButton, 303, 150, 96, 24}, {5, 333, kGadgetPicture, 140, 289, 64, 48}};
const GadgetRow kSetupRows[] = {{0, 324, kButton, 303, 184, 96, 24},
                                {1, 342, kToggle, 303, 217, 96, 24},
                                {2, 325, kButton, 303, 251, 96, 24},
                                {3, 339, kButton, 609, 272, 56, 24}};
struct ListRows {
  const GadgetRow* rows;
  int32_t count;
};
const ListRows kLists[4] = {{kBottomRows, 2}, {kConnectionRows, 6}, {kSessionRows, 6}, {kSetupRows, 4}};
constexpr int32_t kConnectionKinds[4] = {kProviderTcpIp, kProviderOwnProtocol, kProviderModem, kProviderSerial};
constexpr int32_t kProviderOfButton[6] = {kProviderTcpIp,  kProviderOwnProtocol, kProviderModem,
                                          kProviderSerial, kProviderTcpIp,       kProviderTcpIp};

NetScreen* g_instance = nullptr;

constexpr int32_t kNetScreenBuilder = 2;  // the row builder of the network screen
void Present() { scr_Present(); }
void DrawAll() {
  if (g_instance) g_instance->Draw();
  Present();
}
void ShowBanner(int32_t text, bool on) {
  if (StatusBanner* b = scr_Banner()) {
    if (on) b->ShowMessage(res_GetString(text), scr_PrimaryPort(), nullptr);
    b->SetVisible(on);
  }
}
bool Server() { return scr_NetServices().state()->serverRole != 0; }
int32_t OwnSide() {
  const GameSetup* s = game_Setup();
  return s && s->localSide ? 1 : 0;
}
void CopyText(char* dst, size_t n, const char* src) { std::snprintf(dst, n, "%s", src ? src : ""); }

// The addresses are fetched once, for connection slots 0 and 1; a filled first text stops a second
// fetch.
void FetchAddresses() {
  NetSessionState* st = scr_NetServices().state();
  if ((g_state.connectionChoice == 0 || g_state.connectionChoice == 1) && !st->addressTexts[0][0])
    scr_NetServices().getOwnAddresses(st->addressTexts[0], st->addressTexts[1]);
}

// The lobby's guest connects through the lobby, trying again with frames between the tries until
// it is connected; Escape or 30 s without success end the tries with the warning.
bool LobbyConnect() {
  const uint32_t start = rnd_Milliseconds();
  while (!scr_NetServices().connectToSession()) {
    // The unsigned difference stays right when the clock wraps: from 0xFFFFFFF0 to 0x10 gives 32
    // ms. A connection is tried before this test, so at least one attempt is made.
    if (in_EscapeDown() || rnd_Milliseconds() - start >= kLobbyRetryMs) {
      dlg_Warn(res_GetString(kTextConnectionLost));
      return false;
    }
    app_WaitNextFrame();
  }
  return true;
}

// Hosting: the session is made and the link opened; false (state 1, no network game) when either
// fails.
bool HostSession(GameSetup* s) {
  snd_Play(kSoundSessionOpened, false);
  // The network mark is set before the record is filled and the session made, and taken back when
  // either call fails. The link is opened only after createSession has succeeded.
  s->network = 1;
  NetScreen::FillSetupFromGame();
  if (scr_NetServices().createSession() && scr_NetServices().openLink()) return true;
  s->network = 0;
  g_state.state = 1;
  return false;
}

// A guest in the session: the link opened, its options sent and the set-up reset until the host's
// arrives; false (state 1, no network game) when the link does not open.
bool GuestLinkUp(GameSetup* s) {
  if (!scr_NetServices().openLink()) {
    s->network = 0;
    g_state.state = 1;
    return false;
  }
  // The options need the open link. The record is blanked so that the guest does not show an old
  // game while waiting.
  scr_NetServices().sendClientOptions();
  NetScreen::ResetSetup();
  return true;
}

void SearchSessions() {
  ShowBanner(kTextSearching, true);
  // Presented before the search, so the banner is on the screen while enumSessions runs. A failed
  // search leaves scroll offset and selection as they were, and the caller redraws the controls.
  Present();
  if (scr_NetServices().enumSessions()) NetScreen::RefreshSessionList(true);
  pf::hl_Log("net sessions " + std::to_string(scr_NetServices().countSessions()));
  ShowBanner(kTextSearching, false);
}

// The kind and side words of a session row.
std::string RowDetail(int32_t index) {
  std::string kind;
  // Code 3 puts the word for saved before the word for battle, code 4 before the one for
  // operation. Any other code outside 0 to 4 leaves the kind empty, so the row shows just the
  // comma and the side.
  switch (scr_NetServices().getSessionKindCode(index)) {
    case 0:
      kind = res_GetString(kTextKindBattle);
      break;
    case 1:
      kind = res_GetString(kTextKindOperation);
      break;
    case 2:
      kind = res_GetString(kTextKindCampaign);
      break;
    case 3:
      kind = std::string(res_GetString(kTextSaved)) + " " + res_GetString(kTextKindBattle);
      break;
    case 4:
      kind = std::string(res_GetString(kTextSaved)) + " " + res_GetString(kTextKindOperation);
      break;
    default:
      break;
  }
  const char* side = res_GetString(scr_NetServices().getSessionHostSide(index) == 0 ? kTextHostSide0 : kTextHostSide1);
  return "(" + kind + ", " + (side ? side : "") + ")";
}
}  // namespace

NetScreen* netscr_Instance() { return g_instance; }

NetScreen::NetScreen() : QVScreen(0) {
  // The gadgets of this screen live in the four lists_, not in the base class's list.
  Destroy();
  g_instance = this;
}

NetScreen::~NetScreen() {
  for (auto& l : lists_) gdg_FreeList(l);
  if (g_instance == this) g_instance = nullptr;
}

int32_t NetScreen::SelectedSession() { return g_state.selectedSession; }

void NetScreen::Enter() {
  scr_SetCurrentScreen(this);
  chat_CreateBar(kChatBarX, kChatBarY);
  scr_ReleaseScreenPicture();
  scr_SetScreenPicture(res_GetPicture(kNetworkPicture));
  scr_SetLayoutRect(Rect{0, 0, kMenuWidth, kMenuHeight});
  GadgetRowBuilder& b = scr_RowBuilder(kNetScreenBuilder);
  for (int32_t l = 0; l < 4; ++l) {
    // Freed before it is replaced, so entering twice without a Leave does not leak a list.
    gdg_FreeList(lists_[l]);
    lists_[l] = gdg_CreateList(scr_BackBuffer(), kLists[l].count);
    b.list = lists_[l];
    b.defaultCallback = &NetScreen::ButtonCallback;
    const GadgetTable table{kLists[l].count, kLists[l].rows};
    for (int32_t i = 0; i < kLists[l].count; ++i) {
      b.rowIndex = kLists[l].rows[i].index;
      gdg_CreateFromRow(&b, table, i);
    }
  }
  // The builder comes from scr_RowBuilder and outlives this call, so it must not keep a pointer to
  // a list that Leave will free.
  b.list = nullptr;
  GameSetup* s = game_Setup();
  // Coming from the command screen, the morale rule set there is copied to the record. Otherwise
  // the rule is switched on in the set-up.
  if (s && scr_History()[1] == kModeCommand)
    g_setup.moraleRule = s->ruleFlags[kRuleEndMorale];
  else if (s)
    s->ruleFlags[kRuleEndMorale] = 1;
  const Rect& menu = scr_MenuRect();
  in_SetCursorOffset(-menu.left, -menu.top);
  SetSurface(scr_BackBuffer());
  g_state.shownCount = 0;
  RefreshSessionList(true);
  // Runs the stored state again: 2 resumes a session, 3 starts the lobby's game. It also sets the
  // controls and does the first drawing, so the lists must be built by now.
  SetState(g_state.state);
}

void NetScreen::Leave() {
  scr_ReleaseScreenPicture();
  for (auto& l : lists_) {
    gdg_FreeList(l);
    // Set to null so that neither the destructor nor the next Enter frees the same list again.
    l = nullptr;
  }
  in_ClearCursorOffset();
  chat_FreeBar();
}

void NetScreen::SetSurface(DrawingPort* port) {
  // The base class knows only its own list, so the four lists here need the port handed to them
  // one by one.
  QVScreen::SetSurface(port);
  for (GadgetList* l : lists_) scrc_SetGadgetListPort(l, port);
}

// The argument is the state asked for; g_state.state is the one reached, which is 1 when
// connecting fails. A break leads to the log line, the controls and the redraw, while a return
// skips all three.
void NetScreen::SetState(int32_t n) {
  NetSessionState* st = scr_NetServices().state();
  GameSetup* s = game_Setup();
  switch (n) {
    case 0:
      g_state.setupReceived = 0;
      scr_NetServices().enumProviders();
      g_setup.ready[0] = g_setup.ready[1] = 0;
      st->peerScreenMode = kModeNetwork;
      g_state.state = 0;
      break;
    case 1:
      // Hosting is switched off so that a later SetState(2) from the session list joins a session.
      // The host button sets it again just before its own call.
      st->hosting = 0;
      g_state.state = 1;
      break;
    case 2:
      // A guest has to wait for the host's set-up again, and its ready toggle stays disabled until
      // Refresh marks it received.
      if (!st->serverRole) g_state.setupReceived = 0;
      // Already in a session, as after a visit to the command screen: nothing is connected again.
      // The record is rebuilt only when ClearReady has marked it not valid, by the host from its
      // game, by the guest as a blank followed by a request to the host.
      if (g_state.state == 2) {
        if (!g_state.setupValid) {
          scr_NetServices().endLobbyReport();
          if (st->serverRole) {
            FillSetupFromGame();
          } else {
            ResetSetup();
            scr_NetServices().request(13);
          }
        }
        StorePlayerNames();
        break;
      }
      if (!s) return;
      if (st->hosting) {
        if (!HostSession(s)) break;
      } else {
        st->serverRole = 0;
        s->network = 1;
        // A join that fails takes back the network mark and searches again, so the player sees a
        // current list instead of the one that named the lost session.
        if (!scr_NetServices().joinSession(g_state.selectedSession)) {
          s->network = 0;
          g_state.state = 1;
          SearchSessions();
          break;
        }
        if (!GuestLinkUp(s)) break;
      }
      FetchAddresses();
      StorePlayerNames();
      // Reached only after the link has opened, so a failure above never shows the set-up
      // controls.
      g_state.state = 2;
      break;
    case 3:
      // The state is set ahead here, and each failure below puts it back to 1. Connection slot 0
      // is chosen as well, because FetchAddresses works for slots 0 and 1 only.
      g_state.state = 2;
      g_state.connectionChoice = 0;
      st->connectionKind = kProviderTcpIp;
      if (!s) return;
      s->network = 1;
      // The role is already known when a lobby starts the game, so it decides between hosting and
      // joining. The guest goes through LobbyConnect, as it has no row of the session list to
      // join.
      if (st->serverRole) {
        st->hosting = 1;
        if (!HostSession(s)) break;
      } else {
        st->hosting = 0;
        if (!LobbyConnect()) {
          s->network = 0;
          g_state.state = 1;
          break;
        }
        if (!GuestLinkUp(s)) break;
      }
      FetchAddresses();
      StorePlayerNames();
      break;
    default:
      return;
  }
  // The state reached, in the event log (scripted runs wait for it).
  pf::hl_Log("net state " + std::to_string(g_state.state));
  UpdateControls();
  DrawAll();
}

void NetScreen::RefreshSessionList(bool keep) {
  const int32_t count = scr_NetServices().countSessions();
  if (!keep) g_state.scrollOffset = 0;
  // With 14 sessions and 10 visible rows the largest offset is 4, so an offset of 6 becomes 4.
  // With 9 sessions it is 0.
  const int32_t maxOffset = count > kVisibleRows ? count - kVisibleRows : 0;
  if (g_state.scrollOffset > maxOffset) g_state.scrollOffset = maxOffset;
  g_state.shownCount = count;
  // The selection is kept by index. One outside the list moves to the first row, and an empty list
  // gives -1, which the join button refuses.
  if (count > 0 && (g_state.selectedSession < 0 || g_state.selectedSession >= count)) g_state.selectedSession = 0;
  if (count == 0) g_state.selectedSession = -1;
}

void NetScreen::UpdateControls() {
  if (g_instance) g_instance->ApplyControls();
}

void netscr_Draw() {
  if (g_instance && scr_GetMode() == kModeNetwork) g_instance->Draw();
}

// Sets every gadget from the state, the role, the link and the record, so it has to run after any
// of them changes. The start button needs state 2, the host's role and both ready flags.
void NetScreen::ApplyControls() {
  const int32_t st = g_state.state;
  const bool server = Server();
  const int32_t choice = g_state.connectionChoice;
  // A hidden gadget is also disabled, whatever the caller asked for, so it cannot be used unseen.
  auto set = [&](int32_t list, int32_t slot, bool enabled, bool shown = true) {
    Gadget* g = gdg_Get(lists_[list], slot);
    if (!g) return;
    if (shown)
      gdg_Show(g);
    else
      gdg_Hide(g);
    gdg_SetEnabled(g, enabled && shown);
  };
  set(kBottom, 0, true);
  set(kBottom, 1, st == 2 && server && g_setup.ready[0] && g_setup.ready[1]);
  for (int32_t i = 0; i < 6; ++i) {
    set(kConnection, i, scr_NetServices().hasProvider(kProviderOfButton[i]) && i < 4);
    // In state 0 no toggle is checked, even if a connection was chosen before.
    if (Gadget* g = gdg_Get(lists_[kConnection], i)) gdg_SetChecked(g, st != 0 && i == choice);
  }
  set(kSession, 0, st == 1 && (choice == 0 || choice == 1));
  set(kSession, 1, st == 1);
  set(kSession, 2, st == 1 && scr_NetServices().countSessions() > 0);
  const bool modem = scr_NetServices().state()->connectionKind == kProviderModem;
  set(kSession, 3, false, !(st == 1 && modem));
  set(kSession, 4, st == 1, st == 1);
  set(kSession, 5, false);
  // The ready toggle works only while the peer is on the network or command screen, and for a
  // guest only after a set-up has arrived.
  const int32_t peerMode = scr_NetServices().getPeerScreenMode();
  set(kSetup, 0, st == 2 && server);
  set(kSetup, 1,
      st == 2 && (server || g_state.setupReceived) && (peerMode == kModeNetwork || peerMode == kModeCommand));
  if (Gadget* g = gdg_Get(lists_[kSetup], 1)) gdg_SetChecked(g, st == 2 && g_setup.ready[OwnSide()] != 0);
  set(kSetup, 2, st == 2 && scr_NetServices().getLinkState() == kLinkUp);
  set(kSetup, 3, st == 2 && !scr_NetServices().isLobbyLaunched());
}

// The gadgets are drawn first and the texts over them. State 2 adds the names and scores, then the
// images, once the text drawing has ended.
void NetScreen::Draw() {
  DrawingPort* saved = nullptr;
  if (!scr_BeginScreenDraw(&saved)) return;
  gdg_DrawList(lists_[kBottom]);
  gdg_DrawList(lists_[kConnection]);
  gdg_DrawList(lists_[kSession]);
  gdg_DrawList(lists_[kSetup]);
  const NetSessionState* st = scr_NetServices().state();
  const int32_t choice = g_state.connectionChoice;
  qd_BeginDraw();
  qd_SetFont(1000, 14, 0);
  if (choice == 0 || choice == 1) {
    std::string both = std::string(st->addressTexts[0]) + "; " + st->addressTexts[1];
    if (st->addressTexts[0][0]) ui_DrawText(both.c_str(), 205, 546, 24);
    if (g_state.state == 1 || g_state.state == 2)
      ui_DrawText(st->hostAddress[0] ? st->hostAddress : res_GetString(kTextNoAddress), 155, 305, 24);
  }
  // The session list: one row per visible session from the scroll offset.
  for (int32_t i = 0; i < kVisibleRows && g_state.scrollOffset + i < scr_NetServices().countSessions(); ++i) {
    const int32_t index = g_state.scrollOffset + i;
    const int32_t top = kListBox.top + i * kRowHeight;
    char name[kTruncateField];
    CopyText(name, sizeof name, scr_NetServices().getSessionName(index));
    ui_TruncateText(name, 123, true, sizeof name);
    // The text sits 12 pixels below the top of its row: 356 for the first row, 372 for the second.
    ui_DrawText(name, kListBox.left + 5, top + kRowHeight - 4, 56);
    ui_DrawText(RowDetail(index).c_str(), kListBox.left + 128, top + kRowHeight - 4, 56);
    if (index == g_state.selectedSession) {
      qd_ForeColorIndex(0);
      qd_FrameRect(Rect{kListBox.left, top, kListBox.right, top + kRowHeight});
    }
  }
  if (g_state.state == 2) {
    int32_t x = 633;
    ui_CentreTextX(g_setup.gameName, 0, 633, &x);
    ui_DrawText(g_setup.gameName, x, 262, 24);
    qd_SetFont(1000, 12, 0);
    for (int side = 0; side < 2; ++side) {
      // Side 0 is the right-hand column and side 1 the left-hand one, as with kStrengthX.
      const int32_t cx = side == 0 ? 723 : 546;
      // The client's ready flag counts only while the link is up, so a flag left from a lost guest
      // is not shown as ready. The host's flag needs no link.
      const bool ready =
          g_setup.ready[side] && (side != g_setup.clientSide || scr_NetServices().getLinkState() == kLinkUp);
      char shown[kTruncateField];
      CopyText(shown, sizeof shown, g_setup.names[side]);
      ui_TruncateText(shown, 112, true, sizeof shown);
      ui_CentreTextX(shown, 0, cx, &x);
      ui_DrawText(shown, x, 286, ready ? 88 : 24);
      // A negative score means there is none to show.
      if (g_setup.score[side] >= 0) {
        char pct[16];
        std::snprintf(pct, sizeof pct, "%d%%", g_setup.score[side]);
        ui_CentreTextX(pct, 0, side == 0 ? 724 : 543, &x);
        ui_DrawText(pct, x, 330, 3);
      }
    }
  }
  qd_EndDraw();
  if (g_state.state == 2) DrawSideAndBalance(scr_BackBuffer());
  if (saved) qd_SetPort(saved);
}

// The own side's emblem and the force-balance bar: the whole bar shaded (image 1), then the left
// part of the lit one (image 0) up to the balance of the chosen game and the two strengths.
void NetScreen::DrawSideAndBalance(DrawingPort* back) {
  const GameSetup* s = game_Setup();
  if (!s) return;
  gdg_DrawImageKeyed(back, kEmblemImage, kEmblemX, kEmblemY, s->localSide ? 1 : 0);
  ImageSize size{0, 0};
  gdg_GetImageEntry(kBalanceImage, 0, &size);
  // Without a width there is no bar to scale, and the rules below are not drawn either.
  if (size.width <= 0) return;
  gdg_DrawImageKeyed(back, kBalanceImage, kBalanceX, kBalanceY, 1);
  // The strengths come from the local set-up, the balance from the shared record.
  const int32_t width = netscr_BalanceWidth(s->strength[0], s->strength[1], g_setup.balance, size.width);
  gdg_DrawImagePart(back, kBalanceImage, Rect{0, 0, width, size.height}, kBalanceX, kBalanceY);
  DrawRules(back);
}

// Both sides' strengths and the end rules of the record: morale, the time limit (15, 30, 45 or
// 60 minutes, else another) and the end condition (sudden death, with a warning, else none).
void NetScreen::DrawRules(DrawingPort* back) {
  for (int side = 0; side < 2; ++side)
    if (g_setup.strength[side] != -1)
      gdg_DrawImageKeyed(back, kStrengthImage[side], kStrengthX[side], kStrengthY, uint32_t(g_setup.strength[side]));
  // Image 0 stands for the rule being on, image 1 for off.
  gdg_DrawImageKeyed(back, kMoraleImage, kMoraleX, kMoraleY, g_setup.moraleRule ? 0 : 1);
  uint32_t time = 4;
  for (uint32_t i = 0; i < 4; ++i)
    if (g_setup.timeLimit == int32_t(9000 * (i + 1))) time = i;
  gdg_DrawImageKeyed(back, kTimeImage, kTimeX, kTimeY, time);
  const int32_t end = g_setup.endCondition;
  // Conditions 0 and 3 share image 2; a timer end shows in the time image instead.
  gdg_DrawImageKeyed(back, kEndImage, kEndX, kEndY, end == 1 ? 0 : end == 2 ? 1 : 2);
}

// The bar is counted in twentieths of its width, plus half the remainder. Strengths 1 and 4,
// balance 5 and width 210 give (3 / 2 + 20 - 5) * 10 + 5 = 165. Equal strengths and balance 10
// give 105, the middle. A strength outside 0 to 4 counts as 2.
int32_t netscr_BalanceWidth(int32_t strength0, int32_t strength1, int32_t balance, int32_t w) {
  auto code = [](int32_t v) { return v >= 0 && v <= 4 ? v : 2; };
  if (w <= 0) return 0;
  // Whole numbers throughout: half the difference of the strengths is cut toward zero.
  const int64_t width = (int64_t(code(strength1) - code(strength0)) / 2 + 20 - balance) * (w / 20) + (w % 20) / 2;
  // At least one pixel stays lit and the bar never passes its image. The early return for w <= 0
  // matters here, since clamp needs its lower bound not above the upper one.
  return int32_t(std::clamp<int64_t>(width, 1, w));
}

void NetScreen::Click(const InputEvent& event) {
  DrawingPort* saved = qd_CurrentPort();
  if (DrawingPort* back = scr_BackBuffer()) qd_SetPort(back);
  const Rect& menu = scr_MenuRect();
  const int32_t x = event.x - menu.left, y = event.y - menu.top;
  const int16_t flags = int16_t(event.modifiers);
  const int32_t stateList = g_state.state == 0 ? kConnection : g_state.state == 1 ? kSession : kSetup;
  // The gadgets get the press first, and the session rows are looked at only when neither list
  // took it. The list not belonging to the current state is not tested.
  if (gdg_HitTest(lists_[kBottom], x, y, flags) < 0 && gdg_HitTest(lists_[stateList], x, y, flags) < 0 &&
      g_state.state == 1 && x >= kListBox.left && x < kListBox.right && y >= kListBox.top && y < kListBox.bottom) {
    // At y 380 the row is (380 - 344) / 16 = 2, so with offset 4 it is session 6. A press below
    // the last session is ignored.
    const int32_t index = g_state.scrollOffset + (y - kListBox.top) / kRowHeight;
    if (index < scr_NetServices().countSessions()) {
      g_state.selectedSession = index;
      const uint32_t now = rnd_Milliseconds();
      // The unsigned difference holds when the clock wraps. The selection was stored just above,
      // so a double click joins the row under the pointer.
      const bool twice = now - g_state.lastRowClick <= uint32_t(app_DoubleClickTime());
      g_state.lastRowClick = now;
      snd_Play(kSoundDrag, false);
      if (twice) {
        SetState(2);
      } else {
        UpdateControls();
        Draw();
      }
    }
  }
  if (saved) qd_SetPort(saved);
  Present();
}

void NetScreen::Idle() {
  if (!chat_IsOpen()) {
    // Hover follows the same two lists that Click tests, and rests while the chat is open.
    scr_UpdateHover(lists_[kBottom]);
    scr_UpdateHover(lists_[g_state.state == 0 ? kConnection : g_state.state == 1 ? kSession : kSetup]);
  }
  chat_BarTick();
  Present();
}

void NetScreen::ButtonCallback(int32_t releasedInside) {
  if (!releasedInside || !g_instance) return;
  const Gadget* g = ord_PressedGadget();
  if (!g) return;
  // Slot numbers repeat from list to list, so the gadget is found by comparing pointers, and the
  // list found tells Action which button it was.
  for (GadgetList* list : g_instance->lists_)
    if (gdg_Get(list, g->index) == g) {
      g_instance->Action(list, g->index);
      return;
    }
}

void NetScreen::Action(GadgetList* list, int32_t slot) {
  NetSessionState* st = scr_NetServices().state();
  GameSetup* s = game_Setup();
  if (list == lists_[kBottom]) {
    if (slot == 1) {
      if (g_state.state != 2) return;
      // The ready flags are cleared and the start is sent to the peer before the host starts its
      // own game.
      scr_ClearReadyFlags();
      scr_NetServices().sendGameStart();
      scr_NetServices().startGame();
      return;
    }
    if (slot != 0) return;
    // Inside a session the player is asked first, and a No changes nothing. A game that a lobby
    // launched also shuts the program down, as there is no menu session to return to.
    if (g_state.state == 2) {
      if (!dlg_AskYesNo(res_GetString(kTextLeaveNetworkGame))) return;
      if (Server() && scr_NetServices().getLinkState() == kLinkUp) scr_NetServices().markClientGone();
      scr_NetServices().closeSession();
      if (scr_NetServices().isLobbyLaunched()) app_Shutdown();
    }
    // The stored state would otherwise bring the next visit back into the session just closed.
    ResetState();
    scr_SetMode(kModeMainMenu);
    return;
  }
  if (list == lists_[kConnection]) {
    if (slot == 4 || slot == 5) {
      // The outside lobby service: its page or its program, then the game closes.
      if (dlg_AskYesNo(res_GetString(slot == 4 ? kTextLobbyPage : kTextLobbyProgram))) {
        if (slot == 4)
          scr_NetServices().openLobbyPage();
        else
          scr_NetServices().startLobbyProgram();
        app_Shutdown();
      } else if (Gadget* g = gdg_Get(list, slot)) {
        // The press has checked the toggle, so a No has to clear it again.
        gdg_SetChecked(g, false);
      }
      return;
    }
    if (slot > 3) return;
    const int32_t kind = kConnectionKinds[slot];
    // A connection that cannot be initialised leaves the choice and the state as they were.
    if (!scr_NetServices().initializeConnection(kind)) return;
    g_state.connectionChoice = slot;
    st->connectionKind = kind;
    if (slot <= 1) pref_SetValue(kPrefNetLobbyConnectType, kind);
    SetState(1);
    return;
  }
  if (list == lists_[kSession]) {
    switch (slot) {
      case 0: {
        char address[25];
        CopyText(address, sizeof address, st->hostAddress);
        if (dlg_AskText2(address)) {
          std::snprintf(st->hostAddress, sizeof st->hostAddress, "%.15s", address);
          scr_NetServices().initializeConnection(kProviderTcpIp);
          SetState(1);
        }
        break;
      }
      case 1:
        // Both must be set before the call, as SetState(2) reads hosting to choose between making
        // and joining a session.
        st->hosting = 1;
        st->serverRole = 1;
        SetState(2);
        break;
      case 2:
        if (g_state.selectedSession >= 0) SetState(2);
        break;
      case 4:
        // No state change follows a search, so the controls and the screen are brought up to date
        // here.
        SearchSessions();
        UpdateControls();
        DrawAll();
        break;
      default:
        break;
    }
    return;
  }
  if (list == lists_[kSetup]) {
    switch (slot) {
      case 0:
        // The state stays 2, so coming back from the command screen resumes this session.
        scr_SetMode(kModeCommand);
        break;
      case 1: {
        int32_t& mine = g_setup.ready[OwnSide()];
        // The flag turns over and the new value is sent: 5 for ready, 4 for not ready, as a notice
        // from the host or a request from the guest.
        mine = mine ? 0 : 1;
        if (Server())
          scr_NetServices().sendNotify(mine ? 5 : 4);
        else
          scr_NetServices().request(int16_t(mine ? 5 : 4));
        snd_Play(kSoundNotice, false);
        UpdateControls();
        DrawAll();
        break;
      }
      case 2:
        if (Server()) {
          if (dlg_AskYesNo(res_GetString(kTextCloseSession))) scr_NetServices().sendNotify(14);
        } else if (dlg_AskYesNo(res_GetString(kTextLeaveSession))) {
          scr_NetServices().connectionLost();
        }
        break;
      case 3: {
        if (!s) break;
        char name[25];
        CopyText(name, sizeof name, s->playerName);
        // A cancelled dialog or an unchanged name ends here, so neither the preference nor the
        // peer is touched.
        if (!dlg_AskText2(name) || std::strcmp(name, s->playerName) == 0) break;
        pref_SetValue(kPrefPlayerName, name);
        std::snprintf(s->playerName, sizeof s->playerName, "%s", name);
        // The guest sends its name at once; the host does so only while a guest is linked.
        // Afterwards the record takes the new name, so the redraw shows it.
        if (!Server())
          scr_NetServices().playerName();
        else if (scr_NetServices().getLinkState() == kLinkUp)
          scr_NetServices().gatePlayerName();
        StorePlayerNames();
        DrawAll();
        break;
      }
      default:
        break;
    }
  }
}
