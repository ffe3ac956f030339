// One side of a network session for the two-process tests: "host NAME" opens a session and answers
// the guest's first chat line; "join NAME" finds the session, joins, says hello, waits for the
// answer and leaves. "hostbattle NAME" and "joinbattle NAME" link up the same way, then carry a
// small battle: the full state, ticks of seeded changes with each tick's digest of all units on
// both sides, the battle result and the battle-end data. Each step is reported on standard output
// as one line.
#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

#include "Tools/qd.h"
#include "data/setup.h"
#include "net/dp.h"
#include "net/net.h"
#include "screens/chat.h"
#include "screens/netscr.h"
#include "screens/screens.h"
#include "platform/display/display.h"
#include "shell/colour.h"
#include "shell/dd.h"
#include "shell/popup.h"
#include "shell/pref.h"
#include "shell/reg.h"
#include "shell/res.h"
#include "sim/sim.h"
#include "sim/sim_tick.h"
#include "data/game.h"
#include "net/net_gate.h"
#include "net/net_link.h"
#include "net/net_msg.h"
#include "net/cmsg.h"
#include "small_battle.h"

namespace {
using Clock = std::chrono::steady_clock;

void Say(const std::string& line) {
  std::printf("%s\n", line.c_str());
  std::fflush(stdout);
}
// Chat lines are taken where a battle's message lines would get them: no display is needed.
std::string g_lastLine;
void CaptureLine(const char* text, int32_t) { g_lastLine = text ? text : ""; }
std::string LastLine() { return g_lastLine; }
void Pause() { std::this_thread::sleep_for(std::chrono::milliseconds(10)); }

// Opens the session of a single battle on the small map as its host; false when it cannot.
bool OpenHostSession() {
  NetSessionState* st = net_State();
  st->serverRole = 1;
  st->hosting = 1;
  std::snprintf(game_Setup()->fileName, kSetupPathSize, "Tiny");
  game_Setup()->gameKind = 1;
  game_Setup()->network = 1;
  NetScreen::FillSetupFromGame();
  if (!dp_CreateSession() || !net_OpenLink()) return Say("HOST FAILED"), false;
  Say("HOSTING");
  return true;
}

int Host() {
  NetSessionState* st = net_State();
  if (!OpenHostSession()) return 1;
  std::string seen = LastLine();
  bool up = false, answered = false;
  for (auto until = Clock::now() + std::chrono::seconds(30); Clock::now() < until; Pause()) {
    net_Service();
    if (!up && st->linkState == kLinkUp) up = true, Say("LINKUP");
    if (LastLine() != seen) {
      seen = LastLine();
      Say("CHAT " + seen);
      if (!answered) {
        answered = true;
        net_SendChat("welcome", kChatColourServer);
        seen = LastLine();
      }
    }
    if (up && (sim_IsNetworkDropped() || game_Setup()->network != 1)) return Say("LOST"), 0;
  }
  return Say("TIMEOUT"), 1;
}

int Join() {
  NetSessionState* st = net_State();
  st->serverRole = 0;
  game_Setup()->network = 1;
  auto until = Clock::now() + std::chrono::seconds(30);
  while (!(dp_EnumSessions() && dp_CountSessions() > 0))
    if (Clock::now() > until) return Say("NOT FOUND"), 1;
  Say(std::string("FOUND ") + dp_GetSessionName(0));
  if (!dp_JoinSession(0) || !net_OpenLink()) return Say("JOIN FAILED"), 1;
  NetScreen::ResetSetup();
  Say(std::string("JOINED ") + game_Setup()->otherName);
  std::string seen = LastLine();
  bool up = false;
  for (; Clock::now() < until; Pause()) {
    net_Service();
    if (!up && st->linkState == kLinkUp) {
      up = true;
      Say("LINKUP");
      net_SendChat("hello host", kChatColourClient);
      seen = LastLine();
    }
    if (LastLine() != seen) {
      seen = LastLine();
      Say("CHAT " + seen);
      Say(std::string("SETUP ") + NetScreen::GetSetupRecord()->gameName);
      dp_CloseSession();
      return 0;
    }
  }
  return Say("TIMEOUT"), 1;
}
constexpr int kTicks = 60;

std::string DigestLine(int tick) {
  char line[64];
  std::snprintf(line, sizeof line, "TICK %d %016llx", tick, static_cast<unsigned long long>(smallbattle::Digest()));
  return line;
}

// Up to the link and the handshake; false after a timeout or a lost link.
bool LinkUp(Clock::time_point until) {
  for (; Clock::now() < until; Pause()) {
    net_Service();
    if (net_State()->linkState == kLinkUp) return true;
    if (sim_IsNetworkDropped()) return false;
  }
  return false;
}

int HostBattle() {
  NetSessionState* st = net_State();
  if (!OpenHostSession()) return 1;
  const auto until = Clock::now() + std::chrono::seconds(60);
  if (!LinkUp(until)) return Say("NO LINK"), 1;
  Say("LINKUP");
  // The battle set-up: the client's battle data may flow, the full state goes with the set-up.
  game_NewGameRecord();
  game_Setup()->battleStarted = 0;
  smallbattle::Build();
  sim_SetBattleActive(true);
  net_SetBattleSendFlag(nullptr);
  net_BattleSetupDone();
  Say("STATE SENT");
  // The battle runs once the client has ended its deployment (CM_REQUEST 2) and this side has.
  while (!(net_Peer()->flags & kPeerDeployed)) {
    if (Clock::now() > until || sim_IsNetworkDropped()) return Say("NO DEPLOYMENT"), 1;
    net_Service();
    Pause();
  }
  game_Setup()->battleStarted = 1;
  st->thisSideBegan = 1;
  uint32_t seed = 4242;
  for (int tick = 1; tick <= kTicks; ++tick) {
    // The tick waits while the client has more than ten clocks unanswered.
    while (net_Service() == 0) {
      if (Clock::now() > until || sim_IsNetworkDropped()) return Say("STALLED"), 1;
      Pause();
    }
    smallbattle::Tick(seed);
    net_FlushBundle();
    sim_TickState().clock = tick;
    net_SendTick();
    Say(DigestLine(tick));
  }
  game_SetBattleResult(3);
  sim_SetBattleActive(false);
  game_Setup()->battleStarted = 0;
  net_ResetBattle();
  Say("RESULT " + std::to_string(net_ExchangeBattleResult(3)));
  net_SendBattleStartData();
  Say("END DATA SENT");
  for (; Clock::now() < until; Pause()) {
    net_Service();
    if (sim_IsNetworkDropped() || net_GetLinkState() != kLinkUp) return Say("LOST"), 0;
  }
  return Say("TIMEOUT"), 1;
}

int JoinBattle() {
  NetSessionState* st = net_State();
  st->serverRole = 0;
  game_Setup()->network = 1;
  const auto until = Clock::now() + std::chrono::seconds(60);
  while (!(dp_EnumSessions() && dp_CountSessions() > 0))
    if (Clock::now() > until) return Say("NOT FOUND"), 1;
  if (!dp_JoinSession(0) || !net_OpenLink()) return Say("JOIN FAILED"), 1;
  if (!LinkUp(until)) return Say("NO LINK"), 1;
  Say("LINKUP");
  game_NewGameRecord();
  sim_SetBattleActive(true);
  net_BattleSetupDone();
  net_WaitBattleState();
  if (!net_HasFullState()) return Say("NO STATE"), 1;
  Say("STATE");
  cmsg_Request(2);
  // One message at a time, so that the digest is taken at each clock, which follows its tick's bundle.
  static uint8_t buffer[12960];
  int32_t seen = 0;
  while (seen < kTicks) {
    if (Clock::now() > until || sim_IsNetworkDropped()) return Say("LOST IN BATTLE"), 1;
    int32_t size = int32_t(sizeof buffer);
    if (!dp_Receive(buffer, &size)) {
      Pause();
      continue;
    }
    if (size > 0) net_DispatchServerMessage(buffer, size);
    if (sim_TickState().clock != seen) {
      seen = sim_TickState().clock;
      Say(DigestLine(seen));
    }
  }
  sim_SetBattleActive(false);
  Say("RESULT " + std::to_string(net_ExchangeBattleResult(0)));
  net_WaitBattleStartData();
  Say("END DATA");
  dp_CloseSession();
  return 0;
}
}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return 2;
  // The display stand-in, so that leaving for the network screen after a lost link can draw.
  pf::dsp_Register();
  pf::dsp_SetModes({{800, 600, 16, 60}});
  res_OpenLibrary();
  reg_Open();
  pref_ReadAll();
  pref_SetValue(kPrefPlayerName, argv[2]);
  game_CreateSetup();
  if (!dd_Init()) return Say("NO DISPLAY"), 1;
  qd_LoadPalette();
  qd_InitPensAndBrushes();
  qd_InitFonts();
  scr_CreateBanner();
  ChatLinks links = chat_SetLinks(nullptr);
  links.mode = [] { return int32_t(kModeBattle); };
  links.addBattleLine = &CaptureLine;
  chat_SetLinks(&links);
  net_Init();
  net_State()->connectionKind = kProviderTcpIp;
  if (!dp_EnumProviders() || !dp_InitializeConnection(kProviderTcpIp)) return Say("NO PROVIDER"), 1;
  const std::string mode = argv[1];
  int rc = mode == "host" ? Host() : mode == "join" ? Join() : mode == "hostbattle" ? HostBattle() : JoinBattle();
  net_Shutdown();
  game_FreeSetup();
  // The display's surfaces are not taken apart one by one: the process simply ends.
  std::fflush(stdout);
  std::_Exit(rc);
}
