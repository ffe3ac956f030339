// The network screen's state and its shared set-up record.
#include "screens/netscr.h"

#include <cstdio>
#include <cstring>

#include "data/bytes.h"
#include "data/setup.h"
#include "net/dp.h"
#include "net/net.h"
#include "net/net_msg.h"
#include "net/smsg.h"
#include "screens/chat.h"
#include "screens/screens.h"
#include "shell/snd.h"

namespace {
constexpr int32_t kSoundSetupChange = 79;

struct ScreenState {
  int32_t state = 0;
  int32_t connectionChoice = -1;
  int32_t selectedSession = -1;
  int32_t scrollOffset = 0;
  int32_t setupReceived = 0;
  int32_t setupValid = 0;
};
ScreenState g_state;
NetSetupRecord g_setup;

// The end condition of the record from the set-up's rule bytes.
int32_t EndCondition(const GameSetup& s) {
  const uint8_t* r = s.ruleFlags;
  const bool death = r[kRuleEndSDeath] != 0, warn = r[kRuleEndSDWarn] != 0, timer = r[kRuleEndTimer] != 0;
  if (death && !warn) return 1;
  if (death && warn) return 2;
  if (timer) return 3;
  return 0;
}
void CopyName(char (&dst)[26], const char* src) { std::snprintf(dst, sizeof dst, "%.25s", src ? src : ""); }

// Fills what the server's record takes from the set-up (its own name, the other slot empty).
void FillFromSetup(NetSetupRecord& r, const GameSetup& s) {
  std::snprintf(r.gameName, sizeof r.gameName, "%s", s.fileName);
  r.serverSide = s.localSide;
  r.clientSide = s.localSide ? 0 : 1;
  for (int side = 0; side < 2; ++side) {
    r.strength[side] = s.strength[side];
    r.score[side] = game_SetupScore(&s, side);
    r.ready[side] = 0;
  }
  r.kindCode = dp_GameKindCode(s.gameKind, s.listChoice != 0);
  r.endCondition = EndCondition(s);
  r.timeLimit = s.ruleFlags[kRuleEndTimer] ? s.timeLimit : 0;
  r.moraleRule = s.ruleFlags[kRuleEndMorale];
}

}  // namespace

void NetScreen::Redraw() {
  if (scr_GetMode() != kModeNetwork) return;
  if (chat_IsOpen()) chat_RedrawOverNetScreen();
  else netscr_Draw();
  scr_Present();
}

void netscr_WriteSetup(const NetSetupRecord& r, uint8_t* out) {
  std::memset(out, 0, kNetSetupBytes);
  net_PutText(out, r.gameName, 520);
  out[520] = r.serverSide;
  out[521] = r.clientSide;
  for (int i = 0; i < 2; ++i) {
    le::PutI32(out + 524 + 4 * i, r.strength[i]);
    out[532 + i] = r.sideBytes[i];
    le::PutI32(out + 536 + 4 * i, r.score[i]);
    le::PutI32(out + 544 + 4 * i, r.ready[i]);
    net_PutText(out + 552 + 26 * i, r.names[i], 26);
  }
  le::PutI32(out + 604, r.kindCode);
  le::PutI32(out + 608, r.endCondition);
  le::PutI32(out + 612, r.timeLimit);
  le::PutI32(out + 616, r.balance);
  out[620] = r.moraleRule;
}

void netscr_ReadSetup(const uint8_t* in, NetSetupRecord* r) {
  net_CopyPeerText(r->gameName, in, 520);
  r->serverSide = in[520] ? 1 : 0;
  r->clientSide = in[521] ? 1 : 0;
  for (int i = 0; i < 2; ++i) {
    r->strength[i] = le::I32(in + 524 + 4 * i);
    r->sideBytes[i] = in[532 + i];
    r->score[i] = le::I32(in + 536 + 4 * i);
    r->ready[i] = le::I32(in + 544 + 4 * i);
    net_CopyPeerText(r->names[i], in + 552 + 26 * i, 26);
  }
  r->kindCode = le::I32(in + 604);
  r->endCondition = le::I32(in + 608);
  r->timeLimit = le::I32(in + 612);
  r->balance = le::I32(in + 616);
  r->moraleRule = in[620];
}

NetSetupRecord* NetScreen::GetSetupRecord() { return &g_setup; }

void NetScreen::ReceiveSetup(const uint8_t* record) {
  netscr_ReadSetup(record, &g_setup);
  snd_Play(kSoundSetupChange, false);
  Redraw();
}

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
  FillFromSetup(g_setup, *s);
  g_setup.sideBytes[0] = g_setup.sideBytes[1] = 255;
  CopyName(g_setup.names[s->localSide ? 1 : 0], s->playerName);
  g_setup.names[s->localSide ? 0 : 1][0] = 0;
  g_state.setupValid = 1;
}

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

void NetScreen::ResetState() {
  g_state.state = 0;
  g_state.connectionChoice = -1;
  g_state.scrollOffset = 0;
  g_state.selectedSession = -1;
}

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
  g_state.setupReceived = 1;
  UpdateControls();
  Redraw();
}

void NetScreen::UpdateControls() { netscr_UpdateControls(); }
void NetScreen::SetSetupReceived(int32_t on) { g_state.setupReceived = on; }
int32_t NetScreen::GetSetupValid() { return g_state.setupValid; }
void NetScreen::SetSetupValid(int32_t on) { g_state.setupValid = on; }
int32_t NetScreen::State() { return g_state.state; }

void NetScreen::SetPeerReady(int32_t on) {
  const GameSetup* s = game_Setup();
  if (!s) return;
  int32_t& flag = g_setup.ready[s->localSide ? 0 : 1];
  if ((flag != 0) == (on != 0)) return;
  flag = on ? 1 : 0;
  snd_Play(kSoundSetupChange, false);
  if (scr_GetMode() == kModeNetwork) {
    UpdateControls();
    Redraw();
  }
}

void net_PublishGameSetup() {
  if (!net_IsServer()) return;
  GameSetup* s = game_Setup();
  if (!s) return;
  FillFromSetup(g_setup, *s);
  NetScreen::StorePlayerNames();
  if (net_GetLinkState() == kLinkUp) smsg_GameSetup();
  else dp_UpdateSessionName(s->fileName, g_setup.kindCode, s->localSide);
}

// Until the screen object exists, drawing the screen draws whatever screen is current in mode 6,
// and there are no gadgets to update.
void netscr_Draw() {
  if (QVScreen* screen = scr_CurrentScreen(); screen && scr_GetMode() == kModeNetwork) screen->Draw();
}
void netscr_UpdateControls() {}
