// One side of a network session for the two-process tests: "host NAME" opens a session and answers
// the guest's first chat line; "join NAME" finds the session, joins, says hello, waits for the
// answer and leaves. Each step is reported on standard output as one line.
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

int Host() {
  NetSessionState* st = net_State();
  st->serverRole = 1;
  st->hosting = 1;
  std::snprintf(game_Setup()->fileName, kSetupPathSize, "Tiny");
  game_Setup()->gameKind = 1;
  game_Setup()->network = 1;
  NetScreen::FillSetupFromGame();
  if (!dp_CreateSession() || !net_OpenLink()) return Say("HOST FAILED"), 1;
  Say("HOSTING");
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
  int rc = std::strcmp(argv[1], "host") == 0 ? Host() : Join();
  net_Shutdown();
  game_FreeSetup();
  // The display's surfaces are not taken apart one by one: the process simply ends.
  std::fflush(stdout);
  std::_Exit(rc);
}
