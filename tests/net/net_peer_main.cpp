// One side of a network session for the two-process tests: "host NAME" opens a session and answers
// the guest's first chat line; "join NAME" finds the session, joins, says hello, waits for the
// answer and leaves. "hostbattle NAME" and "joinbattle NAME" link up the same way, then carry a
// small battle: the full state, ticks of seeded changes with each tick's digest of all units on
// both sides, the battle result and the battle-end data. "hostfight NAME" and "joinfight NAME" play
// the sample single battle from the installation named by QV5_GAME_DIR: the host starts the game,
// the guest receives it, both set the battle up, deploy and give their teams orders, and the host's
// simulation fights the battle to its end under the time limit, with the digest of every unit after
// each tick on both sides. "hostop NAME" and "joinop NAME" play the operation or campaign named by
// QV5_PEER_OPERATION (its kind in QV5_PEER_KIND) through the program's own screens, turn after turn,
// to its end (or, with QV5_PEER_BATTLES=n, to the end of its n-th battle): the host orders its
// group onto the enemy's sector in the first turn, both press on through every phase, fight each
// battle with the digest of every unit after each tick, and at the start of each turn write the
// game as they hold it to turn-N.sav in QV5_PEER_TURNS with a line per sector of the strategic map.
// Each step is reported on standard output as one line.
#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "Tools/pic.h"
#include "Tools/qd.h"
#include "data/setup.h"
#include "net/dp.h"
#include "net/net.h"
#include "screens/chat.h"
#include "screens/netscr.h"
#include "screens/debrief.h"
#include "screens/strat_scr.h"
#include "data/strat.h"
#include "shell/file.h"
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
#include "net/smsg.h"
#include "net/cmsg.h"
#include "battleui/ord.h"
#include "battleui/ui_panel.h"
#include "base/bytes.h"
#include "shell/app.h"
#include "shell/rnd.h"
#include "sim/sim_governor.h"
#include "small_battle.h"
#include "tests/session/battle_run.h"
#include "tests/sim/sample_battle.h"

namespace {
using Clock = std::chrono::steady_clock;

void Say(const std::string& line) {
  std::printf("%s\n", line.c_str());
  std::fflush(stdout);
}
// Chat lines are taken where a battle's message lines would get them: no display is needed.
std::string g_lastLine;
// The line the other copy sends once it has reached the end of the operation, and whether it came.
const char* g_awaitedLine = nullptr;
bool g_awaitedSeen = false;
void CaptureLine(const char* text, int32_t) {
  g_lastLine = text ? text : "";
  if (g_awaitedLine && g_lastLine.find(g_awaitedLine) != std::string::npos) g_awaitedSeen = true;
}
std::string LastLine() { return g_lastLine; }
void Pause() { std::this_thread::sleep_for(std::chrono::milliseconds(10)); }

// Opens the session of a single battle on the named map as its host; false when it cannot.
bool OpenHostSession(const char* battle = "Tiny") {
  NetSessionState* st = net_State();
  st->serverRole = 1;
  st->hosting = 1;
  std::snprintf(game_Setup()->fileName, kSetupPathSize, "%s", battle);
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

// The fought battle's digest: everything the client holds of each unit, except the values the
// protocol leaves to the client's own clock or to a unit's next update: the elapsed ticks of a
// soldier's actions, the sight values of soldiers and teams, a team's count of members arrived and
// its shown order. The small battle's digest covers every carried field (its changes are all sent).
uint64_t FoughtDigest() {
  struct Span {
    int32_t size, from, to;  // record size, bytes [from, to)
  };
  static constexpr Span kLeftOut[] = {
      {kSoldierImageBytes, 88, 92}, {kSoldierImageBytes, 104, 108}, {kSoldierImageBytes, 117, 119},
      {kTeamImageBytes, 97, 98},    {kTeamImageBytes, 138, 140},    {kTeamImageBytes, 144, 156},
  };
  uint64_t h = 1469598103934665603ull;
  for (smallbattle::Bytes b : smallbattle::UnitImages()) {
    for (const Span& span : kLeftOut)
      if (int32_t(b.size()) == span.size) std::fill(b.begin() + span.from, b.begin() + span.to, uint8_t(0));
    for (uint8_t v : b) h = (h ^ v) * 1099511628211ull;
  }
  return h;
}
bool g_fought = false;  // the fought battle's digest is taken

std::string DigestLine(int tick) {
  char line[64];
  const uint64_t digest = g_fought ? FoughtDigest() : smallbattle::Digest();
  std::snprintf(line, sizeof line, "TICK %d %016llx", tick, static_cast<unsigned long long>(digest));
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
    net_SendClock();
    Say(DigestLine(tick));
  }
  game_SetBattleResult(3);
  sim_SetBattleActive(false);
  game_Setup()->battleStarted = 0;
  net_ResetBattle();
  Say("RESULT " + std::to_string(net_SyncBattleResult()));
  net_SendBattleEndData();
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
  net_WaitFullState();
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
  Say("RESULT " + std::to_string(net_SyncBattleResult()));
  net_WaitBattleEndData();
  Say("END DATA");
  dp_CloseSession();
  return 0;
}

// ---- the sample battle fought by the host's simulation ----
constexpr int32_t kFightTicks = 2400;  // the battle's time limit

bool LoadInstallation() {
  if (!sample::EnterGameFolder()) return false;
  if (!res_OpenPictureFile(file_GameFolder(kFolderGraphics), kPictureLibraryName)) return false;
  return db_LoadGameData() == 1 && db_ReadMapIndex() && bg_LoadBattleGroupTypes() && fp_LoadForcePoolTypes() &&
         map_LoadElementTypes() == 1;
}

// Waits, servicing the link, until the condition holds; false after a time-out or a lost link.
template <typename Cond>
bool ServiceUntil(Cond cond, Clock::time_point until) {
  while (!cond()) {
    if (Clock::now() > until || sim_IsNetworkDropped() || game_Setup()->network != 1) return false;
    net_Service();
    Pause();
  }
  return true;
}

std::vector<int16_t> g_startTiles[2];  // where the teams stood as the battle began

// Every team of the side in use moves towards the first team of the other side.
void OrderAdvance(uint8_t side) {
  for (int s = 0; s < 2; ++s) {
    g_startTiles[s].clear();
    for (const TeamInstance& t : g_units.teams[s]) g_startTiles[s].push_back(t.tile);
  }
  Say("ORDERS " + std::to_string(battle_run::OrderAdvance(side)));
}

// What the battle did to the units each side holds, for both sides to report alike.
void SayLosses() {
  int hit = 0, moved = 0;
  for (int side = 0; side < 2; ++side) {
    for (const SoldierInstance& s : g_units.soldiers[side]) hit += s.state >= 0 && s.health >= kWounded;
    for (size_t t = 0; t < g_units.teams[side].size() && t < g_startTiles[side].size(); ++t)
      moved += g_units.teams[side][t].tile != g_startTiles[side][t];
  }
  Say("HIT " + std::to_string(hit));
  Say("MOVED " + std::to_string(moved));
}

// The battle left as the main loop leaves it, with the program quitting so that no next screen is
// made: the result exchange and the battle-end data run inside.
void LeaveBattle() {
  app_SetExitRequest(true);
  sim_EndBattle();
  app_SetExitRequest(false);
}

int HostFight() {
  g_fought = true;
  if (!LoadInstallation()) return Say("NO INSTALLATION"), 1;
  GameSetup* s = game_Setup();
  s->localSide = 0;
  s->ruleFlags[kRuleEndTimer] = 1;
  s->timeLimit = kFightTicks;
  if (!OpenHostSession("Village")) return 1;
  const auto until = Clock::now() + std::chrono::seconds(240);
  if (!LinkUp(until)) return Say("NO LINK"), 1;
  Say("LINKUP");
  // The start button: the client is told, both build the game, the client receives it as a file.
  rnd_SetSeed(4242);
  rnd_SeedRuntime(4242u);
  game_BuildChosenPath(s);
  smsg_GameStart(net_Peer());
  net_StartGame();
  if (!game_Current() || !game_Current()->op.gameKind) return Say("NO GAME"), 1;
  Say("GAME");
  // The battle-group screen's launch: both players ready, the battle data may flow.
  if (!ServiceUntil([] { return net_PeerGroupsReady() != 0; }, until)) return Say("NO GROUPS"), 1;
  smsg_GroupsReady(net_Peer());
  net_SetBattleSendFlag(nullptr);
  game_Current()->resultCode = kResultRunning;
  sim_SetUpBattle();
  if (!sim_IsBattleActive()) return Say("NO BATTLE"), 1;
  Say("SET UP");
  if (const char* mark = std::getenv("QV5_PEER_STATE_MARK")) std::fclose(std::fopen(mark, "w"));
  ui_BeginBattle(1);
  if (!ServiceUntil([] { return sim_IsSimulationRunning(); }, until)) return Say("NOT BEGUN"), 1;
  Say("BEGUN");
  if (BattleSpeedGovernor* g = sim_Governor()) g->targetTickMs = g->toleranceMs = 0;
  OrderAdvance(0);
  auto lastTick = Clock::now();
  Clock::duration longest{};
  for (int32_t seen = 0; !sim_LeaveBattleRequested();) {
    if (Clock::now() > until) return Say("STALLED"), 1;
    if (sim_IsNetworkDropped()) {
      // The guest is gone: the battle is left, and with QV5_PEER_SAVE the game saved there.
      Say("LOST IN BATTLE");
      LeaveBattle();
      const char* path = std::getenv("QV5_PEER_SAVE");
      if (!path || !game_Current() || game_SaveGame(*game_Current(), path) != 1) return 1;
      Say("SAVED");
      return 0;
    }
    if (BattleSpeedGovernor* g = sim_Governor()) g->dueMs = 0;
    sim_BattleTick();
    if (sim_TickState().clock != seen) {
      seen = sim_TickState().clock;
      Say(DigestLine(seen));
      longest = std::max(longest, Clock::now() - lastTick);
      lastTick = Clock::now();
    } else {
      Pause();
    }
  }
  Say("LONGEST STALL " + std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(longest).count()));
  Say("RESULT " + std::to_string(game_Current()->resultCode));
  SayLosses();
  LeaveBattle();
  Say("END DATA SENT");
  for (; Clock::now() < until; Pause()) {
    net_Service();
    if (sim_IsNetworkDropped() || net_GetLinkState() != kLinkUp) return Say("LOST"), 0;
  }
  return Say("TIMEOUT"), 1;
}

// The guest's battle to its result. One message at a time: each tick's changes come between its
// clock and the next one, so the state just before a clock is that of the tick before it; the last
// tick's is taken as the result arrives. False when the time ran out or the link was lost.
bool FollowBattle(Clock::time_point until) {
  static uint8_t buffer[12960];
  int32_t seen = 0;
  for (bool ended = false; !ended;) {
    if (Clock::now() > until || sim_IsNetworkDropped()) return false;
    int32_t size = int32_t(sizeof buffer);
    if (!dp_Receive(buffer, &size)) {
      sim_BattleTick();  // the client's side of the tick: its orders go out
      Pause();
      continue;
    }
    if (size < 4) continue;
    const uint32_t id = le::U32(buffer);
    if (id == SM_CLOCK && seen > 0) Say(DigestLine(seen));
    if (id == SM_BATTLE_STATE && size > 4 && int8_t(buffer[4]) > kResultRunning) {
      Say(DigestLine(seen));
      ended = true;
    }
    net_DispatchServerMessage(buffer, size);
    seen = sim_TickState().clock;
  }
  return true;
}

int JoinFight() {
  g_fought = true;
  if (!LoadInstallation()) return Say("NO INSTALLATION"), 1;
  NetSessionState* st = net_State();
  st->serverRole = 0;
  game_Setup()->network = 1;
  const auto until = Clock::now() + std::chrono::seconds(240);
  while (!(dp_EnumSessions() && dp_CountSessions() > 0))
    if (Clock::now() > until) return Say("NOT FOUND"), 1;
  if (!dp_JoinSession(0) || !net_OpenLink()) return Say("JOIN FAILED"), 1;
  if (!LinkUp(until)) return Say("NO LINK"), 1;
  Say("LINKUP");
  // The host's start message starts the game here: the game file is received and loaded, and the
  // battle-group screen comes.
  if (!ServiceUntil(
          [] { return scr_GetMode() == kModeBattleGroupEdit && game_Current() && game_Current()->op.gameKind; }, until))
    return Say("NO GAME"), 1;
  Say("GAME");
  Say("SIDE " + std::to_string(game_Setup()->localSide));
  cmsg_GroupsReady();
  if (!ServiceUntil([] { return net_PeerGroupsReady() != 0; }, until)) return Say("NO GROUPS"), 1;
  // With a state mark, the guest sets its battle up only once the host's full state has come (as a
  // slow machine would).
  if (const char* mark = std::getenv("QV5_PEER_STATE_MARK")) {
    for (int i = 0; i < 6000 && !std::filesystem::exists(mark); ++i) Pause();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    net_Service();
  }
  game_Current()->resultCode = kResultRunning;
  sim_SetUpBattle();
  if (!sim_IsBattleActive() || !net_HasFullState()) return Say("NO STATE"), 1;
  Say("SET UP");
  ui_BeginBattle(1);
  if (!ServiceUntil([] { return sim_IsSimulationRunning(); }, until)) return Say("NOT BEGUN"), 1;
  Say("BEGUN");
  OrderAdvance(1);
  if (!FollowBattle(until)) return Say("LOST IN BATTLE"), 1;
  Say("RESULT " + std::to_string(game_Current()->resultCode));
  SayLosses();
  LeaveBattle();
  Say("END DATA");
  dp_CloseSession();
  return 0;
}

// ---- an operation played through the screens ----
constexpr int32_t kOperationBattleTicks = 150;  // each battle's time limit
constexpr int32_t kBeginGadget = 17;            // the battle group screen's Begin

std::string OperationName() {
  const char* v = std::getenv("QV5_PEER_OPERATION");
  return v ? v : "";
}
// The command screen's chosen entry: the operation file in its folder by the game's kind.
bool OperationPath(char* out) {
  const DirectoryRef* ref = file_GameFolder(game_Setup()->gameKind == 3 ? kFolderCampaign : kFolderOps);
  const char* folder = ref ? file_FolderPath(*ref) : nullptr;
  if (!folder) return false;
  const int n = std::snprintf(out, kSetupPathSize, "%s%s", folder, OperationName().c_str());
  return n > 0 && n < kSetupPathSize;
}

// The first own group beside an enemy's group moves onto its sector, as a drag on the map does.
void OrderOntoEnemy() {
  const uint8_t own = game_Setup()->localSide, enemy = uint8_t(1 - own);
  for (StrategicMapNode* n = g_opManager.nodes.get(); n; n = n->next.get()) {
    if (n->group[own] < 0) continue;
    for (int j = 0; j < n->neighbourCount; ++j) {
      const StrategicMapNode* q = n->neighbours[j];
      if (q && q->group[enemy] >= 0 && strat_OrderMove(n->group[own], q->mapIndex)) {
        Say("ORDER " + std::to_string(n->group[own]) + " TO " + std::to_string(q->mapIndex));
        return;
      }
    }
  }
  Say("NO ORDER");
}

// The game as this side holds it at a turn's start: the record with the strategic map to a file,
// and each sector's state that both sides share (the recon marks are each side's own look).
void SnapshotTurn(int32_t turn) {
  const char* dir = std::getenv("QV5_PEER_TURNS");
  GameRecord* record = game_Current();
  if (!dir || !record) return;
  const std::string path = std::string(dir) + "/turn-" + std::to_string(turn) + ".sav";
  game_SaveGame(*record, path);
  Say("TURN " + std::to_string(turn) + " day " + std::to_string(g_opManager.day) + " phase " +
      std::to_string(g_opManager.phase));
  for (const StrategicMapNode* n = g_opManager.nodes.get(); n; n = n->next.get()) {
    char line[160];
    std::snprintf(line, sizeof line,
                  "SECTOR %d map %d owner %d groups %d %d targets %d %d from %d %d fought %d %d supply %d %d %d", turn,
                  n->mapIndex, n->owner, n->group[0], n->group[1], n->moveTarget[0], n->moveTarget[1], n->cameFrom[0],
                  n->cameFrom[1], n->fought[0], n->fought[1], n->supply, n->inSupply[0], n->inSupply[1]);
    Say(line);
  }
}

// One battle from its deployment to its end, each tick's digest said; false when it stalled.
bool FightBattle(bool host, int32_t battle, Clock::time_point until) {
  if (scr_IsPopupOpen()) scr_ClosePopup();
  ui_BeginBattle(1);
  if (!ServiceUntil([] { return sim_IsSimulationRunning(); }, until)) return Say("NOT BEGUN"), false;
  Say("BATTLE " + std::to_string(battle));
  OrderAdvance(host ? 0 : 1);
  if (host) {
    if (BattleSpeedGovernor* g = sim_Governor()) g->targetTickMs = g->toleranceMs = 0;
    for (int32_t seen = 0; !sim_LeaveBattleRequested();) {
      if (Clock::now() > until || sim_IsNetworkDropped()) return Say("LOST IN BATTLE"), false;
      if (BattleSpeedGovernor* g = sim_Governor()) g->dueMs = 0;
      sim_BattleTick();
      if (sim_TickState().clock != seen) {
        seen = sim_TickState().clock;
        Say(DigestLine(seen));
      } else {
        Pause();
      }
    }
  } else {
    if (!FollowBattle(until)) return Say("LOST IN BATTLE"), false;
  }
  Say("RESULT " + std::to_string(game_Current()->resultCode));
  sim_SetLeaveBattleRequest(false);
  sim_EndBattle();  // the result exchange and the battle-end data, then the debriefing
  Say("ENDED " + std::to_string(battle));
  return true;
}

int PlayOperation(bool host) {
  g_fought = true;
  if (!LoadInstallation()) return Say("NO INSTALLATION"), 1;
  strat_InitOperationManager();
  const char* kind = std::getenv("QV5_PEER_KIND");
  const char* battlesText = std::getenv("QV5_PEER_BATTLES");
  const int32_t battles = battlesText ? std::atoi(battlesText) : 0;
  GameSetup* s = game_Setup();
  NetSessionState* st = net_State();
  const auto until = Clock::now() + std::chrono::seconds(170);
  g_awaitedLine = host ? "guest at the end" : "host at the end";
  if (host) {
    s->localSide = 0;
    s->ruleFlags[kRuleEndTimer] = 1;
    s->timeLimit = kOperationBattleTicks;
    st->serverRole = 1;
    st->hosting = 1;
    std::snprintf(s->fileName, kSetupPathSize, "%s", "netop");
    s->gameKind = kind ? std::atoi(kind) : 2;
    s->network = 1;
    NetScreen::FillSetupFromGame();
    if (!dp_CreateSession() || !net_OpenLink()) return Say("HOST FAILED"), 1;
    if (!LinkUp(until)) return Say("NO LINK"), 1;
    Say("LINKUP");
    rnd_SetSeed(4242);
    rnd_SeedRuntime(4242u);
    game_SetListPathSource(&OperationPath);
    game_BuildChosenPath(s);
    smsg_GameStart(net_Peer());
    net_StartGame();
  } else {
    st->serverRole = 0;
    s->network = 1;
    while (!(dp_EnumSessions() && dp_CountSessions() > 0))
      if (Clock::now() > until) return Say("NOT FOUND"), 1;
    if (!dp_JoinSession(0) || !net_OpenLink()) return Say("JOIN FAILED"), 1;
    if (!LinkUp(until)) return Say("NO LINK"), 1;
    Say("LINKUP");
  }
  int32_t mode = -1, turn = 0, battle = 0, lastDay = -1, lastPhase = -1;
  bool acted = false, ordered = false;
  while (Clock::now() < until) {
    if (sim_IsNetworkDropped() || s->network != 1) return Say("LOST"), 1;
    scr_ApplyPendingMode();
    if (scr_GetMode() != mode) {
      mode = scr_GetMode();
      acted = false;
      // The guest's loop may begin before the host's game start has come: no screen yet.
      if (mode != kModeNone) Say("MODE " + std::to_string(mode));
      if (mode == kModeNetwork || mode == kModeCommand) {
        if (!game_Current() || !g_opManager.over) return Say("LEFT"), 1;
        Say("END");
        // Neither copy leaves before the other has reached the end too (a copy still on its
        // debriefing would lose the link before its last Continue); then the guest leaves first,
        // and the host waits for that.
        net_SendChat(host ? "host at the end" : "guest at the end", host ? kChatColourServer : kChatColourClient);
        if (!ServiceUntil([] { return g_awaitedSeen; }, until)) return Say("NO PEER END"), 1;
        if (!host) {
          dp_CloseSession();
        } else {
          ServiceUntil([] { return false; }, std::min(until, Clock::now() + std::chrono::seconds(20)));
        }
        return 0;
      }
    }
    if (mode == kModeStrategic && sts_Instance()) {
      StrategicView& view = sts_View();
      if (view.phase == kPhaseOrders && (g_opManager.day != lastDay || g_opManager.phase != lastPhase)) {
        lastDay = g_opManager.day;
        lastPhase = g_opManager.phase;
        SnapshotTurn(turn++);
        if (host && !ordered) {
          OrderOntoEnemy();
          ordered = true;
        }
      }
      if (!view.waiting) sts_Instance()->Continue();
    } else if (mode == kModeBattleGroupEdit && !acted) {
      acted = true;
      if (QVScreen* screen = scr_CurrentScreen()) screen->Command(kBeginGadget, 0);
    } else if (mode == kModeBattle && sim_IsBattleActive() && !acted) {
      acted = true;
      if (!FightBattle(host, ++battle, until)) return 1;
      if (battles > 0 && battle >= battles) {
        Say("BATTLES DONE");
        // The guest leaves first, so that the host's waits end on the link's loss.
        if (!host) dp_CloseSession();
        ServiceUntil([] { return false; }, std::min(until, Clock::now() + std::chrono::seconds(20)));
        return 0;
      }
    } else if (mode == kModeDebrief || mode == kModeDebrief2) {
      // Continue, and once the other player's notice has come, Continue again.
      const ContinueFlags& flags = deb_ContinueFlags();
      if (QVScreen* screen = scr_CurrentScreen(); screen && (!flags.local || flags.peer))
        static_cast<DebriefScreen*>(screen)->Continue();
    }
    if (mode != kModeBattle) scr_IdleTick();
    net_Service();
    Pause();
  }
  return Say("TIMEOUT"), 1;
}
}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return 2;
  // The display stand-in, so that leaving for the network screen after a lost link can draw.
  pf::dsp_Register();
  pf::dsp_SetModes({{800, 600, 16, 60}});
  pf::dsp_SetFormat565(true);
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
  int rc = mode == "host"         ? Host()
           : mode == "join"       ? Join()
           : mode == "hostbattle" ? HostBattle()
           : mode == "joinbattle" ? JoinBattle()
           : mode == "hostfight"  ? HostFight()
           : mode == "hostop"     ? PlayOperation(true)
           : mode == "joinop"     ? PlayOperation(false)
                                  : JoinFight();
  net_Shutdown();
  game_FreeSetup();
  // The display's surfaces are not taken apart one by one: the process simply ends.
  std::fflush(stdout);
  std::_Exit(rc);
}
