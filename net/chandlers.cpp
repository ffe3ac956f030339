#include "net/chandlers.h"

#include "battleui/battleui.h"
#include "data/bytes.h"
#include "data/game.h"
#include "data/setup.h"
#include "net/cmsg.h"
#include "net/dp.h"
#include "net/net.h"
#include "net/net_file.h"
#include "net/net_msg.h"
#include "screens/chat.h"
#include "screens/netscr.h"
#include "screens/screens.h"
#include "shell/popup.h"
#include "shell/pref.h"
#include "shell/res.h"
#include "shell/scr.h"
#include "shell/snd.h"
#include "sim/sim.h"
#include "sim/sim_tick.h"

namespace {
constexpr int32_t kSpeedColour = 24;
}  // namespace

int32_t chandlers_Clock(const uint8_t* msg, int32_t) {
  const int32_t clock = le::I32(msg + 4);
  sim_TickState().clock = clock;
  net_SetPeerCohesion(le::I32(msg + 8), le::I32(msg + 12));
  cmsg_ClockAck(clock);
  return 0;
}

int32_t chandlers_GameSetup(const uint8_t* msg, int32_t) {
  GameSetup* s = game_Setup();
  if (!s) return 1;
  const uint16_t serverSide = be::U16(msg + 4), kind = be::U16(msg + 6), difficulty = be::U16(msg + 8);
  // Kind 0: the host has not chosen a game yet.
  if (serverSide > 1 || kind > 4 || difficulty > 3) return 1;
  for (int i = 0; i < kSetupRuleFlags; ++i)
    if (msg[20 + i] > 1) return 1;
  const int32_t side = serverSide == 0 ? 1 : 0;
  game_SetSideAndStore(s, side, false);
  pref_SetValue(kPrefPlayerSide, side);
  s->gameKind = kind;
  game_SetDifficulty(s, difficulty);
  s->strength[0] = le::I32(msg + 12);
  s->strength[1] = le::I32(msg + 16);
  for (int i = 0; i < kSetupRuleFlags; ++i) s->ruleFlags[i] = msg[20 + i];
  s->timeLimit = le::I32(msg + 36);
  s->listChoice = be::U16(msg + 40) != 0;
  s->spare1[0] = be::U16(msg + 42) != 0;
  s->spare1[1] = be::U16(msg + 44) != 0;
  s->copiedBattle = be::U16(msg + 46) != 0;
  net_CopyPeerText(s->fileName, msg + 48, kSetupPathSize);
  game_BuildChosenPath(s);
  game_NewGameRecord();
  if (sim_IsBattleActive()) cmsg_Request(3);
  NetScreen::ReceiveSetup(msg + 308);
  cmsg_Request(4);
  NetScreen::Refresh();
  return 0;
}

int32_t chandlers_Chat(const uint8_t* msg, int32_t) {
  char name[80], text[kChatLineBytes];
  net_CopyPeerText(name, msg + 6, 80);
  net_CopyPeerText(text, msg + 86, kChatLineBytes);
  chat_ReceiveLine(name, text, be::U16(msg + 4));
  chat_SetBlink(true);
  return 0;
}

int32_t chandlers_FileBegin(const uint8_t* msg, int32_t) {
  return net_BeginReceivedFile(msg[4], be::U32(msg + 8)) ? 0 : 1;
}

int32_t chandlers_FileChunk(const uint8_t* msg, int32_t) {
  return net_ReceiveChunk(be::U16(msg + 4), msg + 8, be::U16(msg + 6)) ? 0 : 1;
}

int32_t chandlers_Pause(const uint8_t* msg, int32_t) {
  net_ApplyPeerPause(msg[4]);
  return 0;
}

int32_t chandlers_GroupsReady(const uint8_t*, int32_t) {
  net_OnPeerGroupsReady();
  return 0;
}

int32_t chandlers_BattleBegun(const uint8_t*, int32_t) {
  log_PostMessage(res_GetString(19523), res_GetString(19524));
  net_OnPeerBegan();
  return 0;
}

int32_t chandlers_Version(const uint8_t* msg, int32_t) {
  char text[32];
  net_CopyPeerText(text, msg + 4, 32);
  int32_t values[6];
  for (int i = 0; i < 6; ++i) values[i] = le::I32(msg + 36 + 4 * i);
  net_State()->versionReceived = 1;
  net_StorePeerVersion(text);
  net_CheckSessionValues(values);
  return 0;
}

int32_t chandlers_ScreenMode(const uint8_t* msg, int32_t) {
  const int32_t mode = le::I16(msg + 4);
  const int32_t current = scr_GetMode();
  const int32_t previous = net_GetPeerScreenMode();
  net_SetPeerScreenMode(mode);
  if (mode == kModeNetwork && current == kModeNetwork) NetScreen::Refresh();
  if (mode == kModeMainMenu || mode == kModeNetwork) {
    static constexpr int32_t kGameScreens[] = {11, 12, 14, 15, 16, 17, 18, 19, 23, 24};
    bool inGame = false;
    for (int32_t m : kGameScreens) inGame |= m == current;
    if (inGame && previous != kModeCommand) net_FollowPeerToMenu(mode);
  }
  if (current != kModeBattle) chat_ScreenNotice(mode);
  return 0;
}

int32_t chandlers_Notify(const uint8_t* msg, int32_t) {
  switch (le::I16(msg + 4)) {
    case 4: NetScreen::SetPeerReady(0); break;
    case 5: NetScreen::SetPeerReady(1); break;
    case 6: net_HostSavedFlag = 1; break;
    case 14: dp_ConnectionLost(); break;
    case 15: sim_AbortBattle(); break;
    case 16: net_OnPeerPressedOn(kModeNone, false); break;
    case 17: net_OnPeerPressedOn(kModeBattleGroupEdit, true); break;
    default: break;
  }
  return 0;
}

int32_t chandlers_BattleDataBegin(const uint8_t*, int32_t) { return 0; }

// Each inner message needs an id with a handler and a length between 4 and what is left of the
// payload; the first one that fails drops the rest of the bundle.
int32_t chandlers_Bundle(const uint8_t* msg, int32_t length) {
  const int32_t payload = int32_t(le::U32(msg + 4));
  const int32_t end = 8 + payload < length ? 8 + payload : length;
  int32_t at = 8;
  while (end - at >= 4) {
    const uint8_t* inner = msg + at;
    const uint32_t id = le::U32(inner);
    if (id < 1 || id > uint32_t(kServerMessageCount) || id == SM_BUNDLE) return 1;
    const int32_t n = net_ServerMessageLength(inner, end - at);
    if (n < 4 || n > end - at) return 1;
    ServerMessageTable[id - 1].clientHandler(inner, n);
    at += n;
  }
  return 0;
}

int32_t chandlers_GameSpeed(const uint8_t* msg, int32_t) {
  const int32_t setting = le::I32(msg + 4);
  if (setting < 0 || setting > 2) return 1;
  static constexpr float kFactors[3] = {1.0f, 2.0f, 4.0f};
  NetSessionState* st = net_State();
  if (st->speedFactor == kFactors[setting]) return 0;
  st->speedFactor = st->appliedSpeedFactor = kFactors[setting];
  chat_ReceiveLine(nullptr, res_GetString(2090 + setting), kSpeedColour);
  return 0;
}

int32_t chandlers_StrategicResult(const uint8_t* msg, int32_t) {
  net_SetStrategicResult(msg[4], msg[5]);
  return 0;
}

int32_t chandlers_PlayerName(const uint8_t* msg, int32_t) {
  GameSetup* s = game_Setup();
  if (!s) return 1;
  net_CopyPeerText(s->otherName, msg + 4, kSetupNameSize);
  if (scr_GetMode() == kModeNetwork) {
    NetScreen::StorePlayerNames();
    snd_Play(79, false);
    NetScreen::Redraw();
  }
  return 0;
}
