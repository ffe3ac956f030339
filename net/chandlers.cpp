/*
 * Applies the server's messages to the client's copy of the game. Each handler reads fields at
 * fixed byte offsets, in the byte order that field uses, and where it checks ranges it does so
 * before it changes the shared state: g_units, the game record, the setup and the tick state.
 * chandlers_Bundle unpacks several messages and passes them to other handlers through
 * ServerMessageTable. For unit state, chandlers_UnitCounts must come first because it sizes the
 * arrays; full images then fill the entries, and deltas, updates and battle events change them.
 * Accepted start-up items are counted with net_CountStartItem.
 */
#include "net/chandlers.h"

#include "ai/ai.h"
#include "battleui/battleui.h"
#include "base/bytes.h"
#include "data/game.h"
#include "data/setup.h"
#include "data/strat.h"
#include "map/map.h"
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
#include "sim/sim_hook.h"
#include "sim/sim_tick.h"
#include "battleui/log.h"
#include "battleui/ord.h"
#include "data/db.h"
#include "data/instance.h"
#include "map/map_types.h"
#include "net/net_delta.h"
#include "net/net_gate.h"
#include "render/fx_effect.h"
#include "render/spr_soldier.h"
#include "render/spr_vehicle.h"
#include "render/view_map.h"
#include "battleui/ord_target.h"
#include "sim/com_contest.h"
#include "sim/sim_effect.h"
#include "sim/team_state.h"

#include <cstring>
#include <vector>

namespace {
constexpr int32_t kSpeedColour = 24;
}  // namespace

// The server's clock replaces the local one outright. Handlers that start animations and effects
// read this clock, so it sets the time base for them. The acknowledgement sends the same value
// back.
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
  // All three are unsigned, so one upper bound each is enough: side 0 to 1, kind 0 to 4,
  // difficulty 0 to 3.
  const uint16_t serverSide = be::U16(msg + 4), kind = be::U16(msg + 6), difficulty = be::U16(msg + 8);
  // Kind 0: the host has not chosen a game yet.
  if (serverSide > 1 || kind > 4 || difficulty > 3) return 1;
  // The flags are checked in a loop of their own, before the first write, so a bad flag leaves the
  // current setup as it was.
  for (int i = 0; i < kSetupRuleFlags; ++i)
    if (msg[20 + i] > 1) return 1;
  // The client plays the side the server does not: server side 0 gives local side 1, and server
  // side 1 gives 0.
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
  // Runs once the kind, the list choice and the file name are stored in the setup it receives.
  // Move it up and it would work on the values of the previous setup.
  game_BuildChosenPath(s);
  game_NewGameRecord();
  // Request 3 goes out only when a battle is already running here; request 4 follows in either
  // case, after the network screen has taken its part of the message from byte 308 on.
  if (sim_IsBattleActive()) cmsg_Request(3);
  NetScreen::ReceiveSetup(msg + 308);
  cmsg_Request(4);
  NetScreen::Refresh();
  return 0;
}

// The name takes 80 bytes from byte 6, so the text starts at 86. The colour is the 16-bit value in
// front of both.
int32_t chandlers_Chat(const uint8_t* msg, int32_t) {
  char name[80], text[kChatLineBytes];
  net_CopyPeerText(name, msg + 6, 80);
  net_CopyPeerText(text, msg + 86, kChatLineBytes);
  chat_ReceiveLine(name, text, be::U16(msg + 4));
  chat_SetBlink(true);
  return 0;
}

// A refusal by net_BeginReceivedFile is turned into the handlers' result 1. The chunks of
// chandlers_FileChunk follow this message.
int32_t chandlers_FileBegin(const uint8_t* msg, int32_t) {
  return net_BeginReceivedFile(msg[4], be::U32(msg + 8)) ? 0 : 1;
}

int32_t chandlers_FileChunk(const uint8_t* msg, int32_t) {
  // Set before the chunk is tried, so it records that a chunk arrived even when net_ReceiveChunk
  // refuses it.
  net_SetFileChunkSeen();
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

int32_t chandlers_GameStart(const uint8_t*, int32_t) {
  // The ready flags are cleared before the game starts, so net_StartGame runs with none of them
  // left over from the wait.
  scr_ClearReadyFlags();
  net_StartGame();
  return 0;
}

// The text fills bytes 4 to 35 and six 32-bit values follow, the last at byte 56. The version text
// is stored before the values are compared, so it is in place when net_CheckSessionValues runs.
int32_t chandlers_Version(const uint8_t* msg, int32_t) {
  char text[32];
  net_CopyPeerText(text, msg + 4, 32);
  int32_t values[6];
  for (int i = 0; i < 6; ++i) values[i] = le::I32(msg + 36 + 4 * i);
  net_SetVersionReceived(1);
  net_StorePeerVersion(text);
  net_CheckSessionValues(values);
  return 0;
}

// Keeps track of the screen the peer is on and, in some cases, takes this client along to it.
int32_t chandlers_ScreenMode(const uint8_t* msg, int32_t) {
  const int32_t mode = le::I16(msg + 4);
  const int32_t current = scr_GetMode();
  // Read before the new mode is stored; afterwards the old screen would be lost, and the test
  // below needs it.
  const int32_t previous = net_GetPeerScreenMode();
  net_SetPeerScreenMode(mode);
  if (mode == kModeNetwork && current == kModeNetwork) NetScreen::Refresh();
  if (mode == kModeMainMenu || mode == kModeNetwork) {
    static constexpr int32_t kGameScreens[] = {11, 12, 14, 15, 16, 17, 18, 19, 23, 24};
    bool inGame = false;
    for (int32_t m : kGameScreens) inGame |= m == current;
    // The client follows to the main menu or the network screen only from one of the listed
    // screens, and not when the peer came from the command screen. With current at 12 and the peer
    // moving from another screen to the main menu, it follows; with current at 13 it stays.
    if (inGame && previous != kModeCommand) net_FollowPeerToMenu(mode);
  }
  if (current != kModeBattle) chat_ScreenNotice(mode);
  return 0;
}

// One message type carries several parameterless events, told apart by the code at byte 4. An
// unknown code changes nothing and still counts as applied.
int32_t chandlers_Notify(const uint8_t* msg, int32_t) {
  switch (le::I16(msg + 4)) {
    case 4:
      NetScreen::SetPeerReady(0);
      break;
    case 5:
      NetScreen::SetPeerReady(1);
      break;
    case 6:
      net_HostSavedFlag = 1;
      break;
    case 14:
      dp_ConnectionLost();
      break;
    case 15:
      sim_AbortBattle();
      break;
    case 16:
      net_OnPeerContinued();
      break;
    case 17:
      net_OnPeerPressedOn(kModeBattleGroupEdit, true);
      break;
    default:
      break;
  }
  return 0;
}

// Accepted without effect. The end of the battle data is what sets a flag, in
// chandlers_BattleDataEnd.
int32_t chandlers_BattleDataBegin(const uint8_t*, int32_t) { return 0; }

// Each inner message needs an id with a handler and a length between 4 and what is left of the
// payload; the first one that fails drops the rest of the bundle.
int32_t chandlers_Bundle(const uint8_t* msg, int32_t length) {
  // The payload length comes from the peer: added in 64 bits, so no value of it overflows.
  const int64_t claimed = 8 + int64_t(int32_t(le::U32(msg + 4)));
  // The bundle ends at the smaller of what it claims and what was received. A claim of 20 gives 28
  // with the 8-byte header, but with 24 bytes received the end is 24. A negative claim puts the
  // end before the first message, so the loop does not run.
  const int32_t end = claimed < length ? int32_t(claimed) : length;
  int32_t at = 8;
  // An inner message needs at least its 4-byte id, so one to three bytes left over end the loop
  // without an error.
  while (end - at >= 4) {
    const uint8_t* inner = msg + at;
    const uint32_t id = le::U32(inner);
    // Checked before the id is used as a table index, since ids start at 1 and rows at 0. Refusing
    // a bundle within a bundle keeps this function from calling itself.
    if (id < 1 || id > uint32_t(kServerMessageCount) || id == SM_BUNDLE) return 1;
    const int32_t n = net_ServerMessageLength(inner, end - at);
    // The lower limit also makes each pass move forward; a length of 0 would repeat the same
    // message for ever.
    if (n < 4 || n > end - at) return 1;
    // The result is not looked at: a message its handler refuses does not stop the ones after it,
    // and those already applied stay applied.
    ServerMessageTable[id - 1].clientHandler(inner, n);
    at += n;
  }
  return 0;
}

// Settings 0, 1 and 2 select the factors 1, 2 and 4, and the chat strings 2090, 2091 and 2092.
int32_t chandlers_GameSpeed(const uint8_t* msg, int32_t) {
  const int32_t setting = le::I32(msg + 4);
  if (setting < 0 || setting > 2) return 1;
  static constexpr float kFactors[3] = {1.0f, 2.0f, 4.0f};
  // A repeated setting is accepted quietly, so the chat shows a line only when the speed changes.
  // The exact comparison works because the factor is stored from this same table.
  if (net_GetSpeedFactor() == kFactors[setting]) return 0;
  net_SetSpeedFactor(kFactors[setting]);
  chat_ReceiveLine(nullptr, res_GetString(2090 + setting), kSpeedColour);
  return 0;
}

int32_t chandlers_StrategicTurn(const uint8_t* msg, int32_t) {
  net_StorePeerTurn(msg + 4);
  return 0;
}

int32_t chandlers_StrategicResult(const uint8_t* msg, int32_t) {
  net_SetSideResult(0, msg[4]);
  net_SetSideResult(1, msg[5]);
  net_SetStrategicResultFlag(1);
  return 0;
}

int32_t chandlers_PlayerName(const uint8_t* msg, int32_t) {
  GameSetup* s = game_Setup();
  if (!s) return 1;
  net_CopyPeerText(s->otherName, msg + 4, kSetupNameSize);
  // The name is stored on any screen, but the sound and the redraw belong to the network screen
  // alone.
  if (scr_GetMode() == kModeNetwork) {
    NetScreen::StorePlayerNames();
    snd_Play(79, false);
    NetScreen::Redraw();
  }
  return 0;
}

// ---- unit state, deltas and battle events ----
namespace {
// Returns null for a bad side, a negative index or one past the end. The sign is tested before the
// conversion to size_t. The pointer lasts only until the vector is assigned again, as
// chandlers_UnitCounts does.
template <class U>
U* At(std::vector<U>& units, uint8_t side, int32_t index) {
  if (side > 1 || index < 0 || size_t(index) >= units.size()) return nullptr;
  return &units[size_t(index)];
}
// The side must be tested here as well as in At, because it already selects the vector that is
// passed to At.
SoldierInstance* SoldierOf(uint8_t side, int32_t index) {
  return side <= 1 ? At(g_units.soldiers[side], side, index) : nullptr;
}
// A team inside the side's team count (a team added later waits for SM_TEAM_COUNT).
TeamInstance* TeamOf(uint8_t side, int32_t index) {
  if (side > 1 || index >= g_units.teamCount[side]) return nullptr;
  return At(g_units.teams[side], side, index);
}
VehicleInstance* VehicleOf(uint8_t side, int32_t index) {
  return side <= 1 ? At(g_units.vehicles[side], side, index) : nullptr;
}
// True only if the team is of a vehicle or gun kind and also has its vehicle at the moment.
bool CrewedWeapon(const TeamInstance& t) { return team_IsVehicleOrGunTeam(t) && team_VehicleOf(t) != nullptr; }
// A crewed vehicle team gets only the vehicle pose, a crewed gun team gets the pose and new
// soldier animations, and a team without its weapon gets only the animations.
void RefreshTeamSprites(TeamInstance& team) {
  const bool crewed = CrewedWeapon(team);
  if (crewed) spr_UpdateVehiclePose(&team);
  if (!(crewed && team_HasVehicleClass(team.teamClass))) spr_RepickTeamAnimations(&team);
}
}  // namespace

// Rebuilds the unit arrays at the announced sizes with blank entries. Both sides and the weapons
// are checked before anything is freed, so a refused message leaves the old units whole. Pointers
// into the old arrays are invalid afterwards.
int32_t chandlers_UnitCounts(const uint8_t* msg, int32_t) {
  int32_t soldiers[2], teams[2], capacity[2], vehicles[2];
  for (int side = 0; side < 2; ++side) {
    soldiers[side] = be::U16(msg + 4 + 2 * side);
    teams[side] = be::U16(msg + 8 + 2 * side);
    capacity[side] = be::U16(msg + 12 + 2 * side);
    vehicles[side] = be::U16(msg + 16 + 2 * side);
    // A side's teams must fit its capacity, and the capacity may not exceed its soldiers and
    // vehicles together: 100 soldiers and 5 vehicles allow 105 places, of which 90 may be in use
    // at first. The limit of 255 vehicles also keeps their indices within one byte.
    if (soldiers[side] > kNetMaxSoldiers || vehicles[side] > kNetMaxVehicles ||
        capacity[side] > soldiers[side] + vehicles[side] || teams[side] > capacity[side])
      return 1;
  }
  const int32_t weapons = be::U16(msg + 20);
  if (weapons > kNetMaxWeapons) return 1;
  // Released before the unit arrays change and allocated again once both sides have their new
  // sizes.
  sim_FreeTeamAwareness();
  // The battle set-up gave the teams being replaced their AI records; the server's AI plays them.
  ai_ResetTeams();
  for (uint8_t side = 0; side < 2; ++side) {
    g_units.soldiers[side].assign(size_t(soldiers[side]), SoldierInstance{});
    for (int32_t i = 0; i < soldiers[side]; ++i) {
      g_units.soldiers[side][size_t(i)].index = int16_t(i);
      g_units.soldiers[side][size_t(i)].side = side;
    }
    g_units.teamCount[side] = int16_t(teams[side]);
    g_units.teams[side].assign(size_t(capacity[side]), TeamInstance{});
    // All places up to the capacity are initialised, not just the teams in use, because
    // chandlers_TeamCount may later raise the count without touching the entries.
    for (int32_t i = 0; i < capacity[side]; ++i) team_InitTeamInstance(i, side);
    g_units.vehicles[side].assign(size_t(vehicles[side]), VehicleInstance{});
    for (int32_t i = 0; i < vehicles[side]; ++i) {
      g_units.vehicles[side][size_t(i)].index = uint8_t(i);
      g_units.vehicles[side][size_t(i)].side = side;
    }
  }
  sim_AllocTeamAwareness();
  g_units.weapons.assign(size_t(weapons), WeaponInstance{});
  for (int32_t i = 0; i < weapons; ++i) g_units.weapons[size_t(i)].index = int16_t(i);
  return 0;
}

// Overwrites a soldier with a full image. The animation is restarted only during a battle and only
// for slot 0 or 1; other slot values mean no change of action to show.
int32_t chandlers_SoldierFull(const uint8_t* msg, int32_t) {
  SoldierInstance* s = SoldierOf(msg[6], le::I16(msg + 4));
  if (!s) return 1;
  net_ReadSoldierImage(msg, *s);
  const uint8_t slot = msg[80];
  if (sim_IsBattleActive() && slot <= 1)
    spr_OnSoldierActionChanged(s->index, s->side, float(sim_TickState().clock), slot);
  net_CountStartItem();
  return 0;
}

int32_t chandlers_TeamFull(const uint8_t* msg, int32_t) {
  TeamInstance* t = TeamOf(msg[6], le::I16(msg + 4));
  if (!t) return 1;
  net_ReadTeamImage(msg, *t);
  net_CountStartItem();
  return 0;
}

int32_t chandlers_VehicleFull(const uint8_t* msg, int32_t) {
  VehicleInstance* v = VehicleOf(msg[8], msg[5]);
  if (!v) return 1;
  net_ReadVehicleImage(msg, *v);
  net_CountStartItem();
  return 0;
}

// Unlike the full image, this update is accepted only while a battle is active, and it is not
// counted as a start item.
int32_t chandlers_VehicleUpdate(const uint8_t* msg, int32_t) {
  VehicleInstance* v = VehicleOf(msg[8], msg[5]);
  if (!v || !sim_IsBattleActive()) return 1;
  net_ReadVehicleUpdate(msg, *v);
  return 0;
}

int32_t chandlers_Weapon(const uint8_t* msg, int32_t) {
  const int32_t index = le::I16(msg + 4);
  if (index < 0 || size_t(index) >= g_units.weapons.size()) return 1;
  net_ReadWeaponImage(msg, g_units.weapons[size_t(index)]);
  net_CountStartItem();
  return 0;
}

// The flag is set with or without a battle. The banner is hidden only if a battle is active and a
// banner exists.
int32_t chandlers_StateComplete(const uint8_t*, int32_t) {
  net_SetFullStateReceived(1);
  if (sim_IsBattleActive())
    if (StatusBanner* b = scr_Banner()) b->SetVisible(false);
  return 0;
}

// Pending orders of the team are dropped before its sprites are refreshed.
int32_t chandlers_TeamRefresh(const uint8_t* msg, int32_t) {
  TeamInstance* t = TeamOf(msg[4], int16_t(be::U16(msg + 6)));
  if (!t) return 1;
  ord_ClearPendingForTeam(t);
  RefreshTeamSprites(*t);
  return 0;
}

int32_t chandlers_TeamMark(const uint8_t* msg, int32_t) {
  const uint8_t side = msg[4];
  const int32_t index = int16_t(be::U16(msg + 6));
  // Looks the team up by the array's size, not by the team count, so a team that is not yet
  // counted can already receive its mark.
  TeamInstance* t = side <= 1 ? At(g_units.teams[side], side, index) : nullptr;
  if (!t) return 1;
  t->mark = msg[8];
  spr_RepickTeamAnimations(t);
  return 0;
}

// Teams become reachable through TeamOf up to this count. The array is not resized, so the count
// is limited to the capacity given by chandlers_UnitCounts; with 105 places, 105 is accepted and
// 106 is refused.
int32_t chandlers_TeamCount(const uint8_t* msg, int32_t) {
  const uint8_t side = msg[4];
  const int32_t count = le::I16(msg + 6);
  if (side > 1 || count < 0 || size_t(count) > g_units.teams[side].size()) return 1;
  g_units.teamCount[side] = int16_t(count);
  return 0;
}

int32_t chandlers_SoldierDelta(const uint8_t* msg, int32_t length) {
  SoldierInstance* s = SoldierOf(msg[6], le::I16(msg + 4));
  if (!s) return 1;
  // The delta is applied to a copy, which replaces the soldier only on success. A delta that fails
  // halfway therefore leaves no half-changed soldier.
  SoldierInstance changed = *s;
  // 255 stands for no action change: unless the delta sets the slot to 0 or 1, no animation is
  // started.
  uint8_t slot = 255;
  if (!net_ApplySoldierDelta(msg, length, changed, &slot)) return 1;
  *s = changed;
  if (sim_IsBattleActive() && slot <= 1)
    spr_OnSoldierActionChanged(s->index, s->side, float(sim_TickState().clock), slot);
  return 0;
}

// Uses a copy for the same reason as chandlers_SoldierDelta, but has no animation to start.
int32_t chandlers_TeamDelta(const uint8_t* msg, int32_t length) {
  TeamInstance* t = TeamOf(msg[6], le::I16(msg + 4));
  if (!t) return 1;
  TeamInstance changed = *t;
  if (!net_ApplyTeamDelta(msg, length, changed)) return 1;
  *t = changed;
  return 0;
}

int32_t chandlers_TeamMessage(const uint8_t* msg, int32_t) {
  TeamInstance* t = TeamOf(msg[4], le::I16(msg + 6));
  if (!t || !sim_IsBattleActive()) return 1;
  // Each length is one byte, so at most 255, and both parts fit the 256-byte buffers. The second
  // part follows the first directly: with l1 at 10 it starts at byte 28. Empty parts are refused.
  const int32_t l1 = msg[16], l2 = msg[17];
  if (l1 < 1 || l2 < 1) return 1;
  char title[256], text[256];
  net_CopyPeerText(title, msg + 18, l1);
  net_CopyPeerText(text, msg + 18 + l1, l2);
  log_AddMessage(t, title, text, le::I32(msg + 8), le::I32(msg + 12));
  return 0;
}

// Takes over the health and status the server decided; no damage is worked out here. Health is a
// signed byte, so 0xFF is stored as -1.
int32_t chandlers_SoldierHit(const uint8_t* msg, int32_t) {
  SoldierInstance* s = SoldierOf(msg[13], be::U16(msg + 4));
  if (!s) return 1;
  s->health = int8_t(msg[14]);
  s->statusCode = le::I32(msg + 16);
  spr_StartSoldierHitAnimation(s, int8_t(msg[12]), float(int32_t(be::U32(msg + 8))), int8_t(msg[15]));
  return 0;
}

int32_t chandlers_Effect(const uint8_t* msg, int32_t) {
  const int16_t tile = le::I16(msg + 4);
  const uint8_t element = msg[6];
  // The element is one of 16 positions within the tile, and both it and the tile are checked
  // before they are turned into pixels.
  if (tile < 0 || size_t(tile) >= g_mapTiles.size() || element > 15) return 1;
  int32_t x = 0, y = 0;
  map_PositionToPixel(tile, int8_t(element), &x, &y);
  const bool tileBased = msg[16] != 0;
  // A tile-based effect is spawned with 2 as its first argument and 0 as its last; the value at
  // byte 12 is read only for the other case.
  fx_SpawnEffect(tileBased ? 2 : 0, x, y, sim_TickState().clock, le::I32(msg + 8), tileBased ? 0 : le::I32(msg + 12));
  return 0;
}

int32_t chandlers_VehicleEvent(const uint8_t* msg, int32_t) {
  VehicleInstance* v = VehicleOf(msg[6], be::U16(msg + 4));
  if (!v) return 1;
  // The effect is started before the new bits are merged, so it still sees the vehicle's former
  // condition. The merge only adds bits: condition 1 with a new 4 becomes 5.
  fx_VehicleStateEffect(v, msg[7], msg[8], msg[9]);
  v->condition |= uint8_t(msg[8] | msg[9]);
  return 0;
}

int32_t chandlers_BattleState(const uint8_t* msg, int32_t) {
  game_SetBattleResult(msg[4]);
  // The byte is compared as signed, so 2 to 127 set the flag, while 0, 1 and values from 128 up do
  // not. The result itself is stored in every case.
  if (int8_t(msg[4]) > 1) net_SetBattleStateReceived(1);
  return 0;
}

int32_t chandlers_BattleEnd(const uint8_t*, int32_t) {
  net_SetBattleStateReceived(0);
  sim_ApplyMutualCeaseFire();
  return 0;
}

int32_t chandlers_Sound(const uint8_t* msg, int32_t) {
  const int32_t type = le::I16(msg + 4), side = le::I16(msg + 6);
  if (type < 0 || side < 0 || side > 1) return 1;
  // This one sound is skipped for side 0, yet the message counts as applied.
  if (type == 97 && side == 0) return 0;
  snd_PlaySideAt(type, side, le::I16(msg + 8), le::I16(msg + 10));
  return 0;
}

int32_t chandlers_Ceasefire(const uint8_t* msg, int32_t) {
  if (msg[4] > 1 || msg[5] > 3) return 1;
  sim_ShowCeaseFireMessage(msg[4], msg[5]);
  return 0;
}

int32_t chandlers_Deadline(const uint8_t* msg, int32_t) {
  const int32_t tick = le::I32(msg + 4);
  if (tick < 0) return 1;
  sim_TickState().deadline = tick;
  return 0;
}

// Stores which support the local side has and tells the player. The air and barrage lines are
// posted each time such a message says they are available.
int32_t chandlers_SupportAvailable(const uint8_t* msg, int32_t) {
  GameRecord* record = game_Current();
  const GameSetup* s = game_Setup();
  if (!record || !s || s->localSide > 1) return 1;
  const uint8_t side = s->localSide;
  BattleData& bd = record->battle;
  // Kept before the field is overwritten, so the third line appears only on the change from
  // unavailable to available.
  const uint8_t heavyBefore = bd.heavy_available[side];
  bd.air_available[side] = msg[4] ? 1 : 0;
  bd.barrage_available[side] = msg[5] ? 1 : 0;
  // The third kind never comes to side 1.
  bd.heavy_available[side] = side == 0 ? (msg[6] ? 1 : 0) : 0;
  // The side's first team tells the player which support is there, as on the server.
  TeamInstance* first = g_units.teamCount[side] > 0 && !g_units.teams[side].empty() ? &g_units.teams[side][0] : nullptr;
  if (bd.air_available[side]) {
    char line[160];
    sim_AirSupportMessage(bd, side, line, sizeof line);
    sim_TeamMessage(first, line, 1, 49);
  }
  if (bd.barrage_available[side]) sim_TeamMessage(first, res_GetString(28780), 1, 47);
  if (bd.heavy_available[side] && !heavyBefore) sim_TeamMessage(first, res_GetString(28834), 1, 48);
  return 0;
}

int32_t chandlers_MapPointOwner(const uint8_t* msg, int32_t) {
  const uint8_t point = msg[4], owner = msg[5];
  GameRecord* record = game_Current();
  if (!record || point >= kVictoryLocations || (owner > 2 && owner != 255)) return 1;
  const uint8_t map = record->battle.map_index;
  // Owner 255 leaves the stored owner alone. That case, and a map without an owner table, still
  // count as a received start item.
  if (owner != 255 && map < kMapSlots && record->owners[map]) (*record->owners[map])[point] = owner;
  net_CountStartItem();
  return 0;
}

int32_t chandlers_BattleDataEnd(const uint8_t*, int32_t) {
  net_SetBattleDataComplete(1);
  return 0;
}

namespace {
// Byte offsets of the four score blocks. Each block of counters holds 13 two-byte values, so the
// offsets lie 26 apart; each pair of values takes 8 bytes, and the last pair ends at 192, where
// the grid begins.
constexpr int32_t kCampaignCounters[4] = {4, 30, 56, 82}, kCampaignValues[4] = {160, 168, 176, 184};
constexpr int32_t kCampaignGrid = 192;

// The roster of the battle group the game record names as the local side's current one.
Roster* LocalGroupRoster() {
  const GameSetup* s = game_Setup();
  GameRecord* record = game_Current();
  if (!s || s->localSide > 1 || !record) return nullptr;
  BattleGroup* group = strat_Group(record->selectedGroup[s->localSide], record);
  return group ? &group->roster : nullptr;
}

// Shared path of the three roster messages: find the roster, let the given reader fill in the
// entry, and count it only if the reader accepted it.
int32_t ReadLocalRosterEntry(const uint8_t* msg, bool (*read)(const uint8_t*, Roster&)) {
  Roster* roster = LocalGroupRoster();
  if (!roster || !read(msg, *roster)) return 1;
  net_CountStartItem();
  return 0;
}
}  // namespace

int32_t chandlers_CampaignState(const uint8_t* msg, int32_t) {
  GameRecord* record = game_Current();
  if (!record) return 1;
  // Every value that is later used to look something up is checked before anything is written.
  for (size_t i = 0; i < kGridBytes; ++i)
    if (msg[kCampaignGrid + i] > 2) return 1;
  const int32_t outcome = le::I32(msg + 1288);
  if (outcome < 0 || outcome > 3) return 1;
  for (int32_t at : kCampaignValues) {
    const int32_t scoreOutcome = le::I32(msg + at + 4);
    if (scoreOutcome < -4 || scoreOutcome > 4) return 1;
  }
  // The order must match the offset tables: battle scores of sides 0 and 1 first, then the
  // operation scores.
  ScoreRecord* scores[4] = {&record->battleScore[0], &record->battleScore[1], &record->operationScore[0],
                            &record->operationScore[1]};
  for (int k = 0; k < 4; ++k) {
    for (int c = 0; c < 13; ++c) scores[k]->counters[c] = le::I16(msg + kCampaignCounters[k] + 2 * c);
    scores[k]->weightTotal = le::I32(msg + kCampaignValues[k]);
    scores[k]->outcome = le::I32(msg + kCampaignValues[k] + 4);
  }
  std::memcpy(record->settings.grid, msg + kCampaignGrid, kGridBytes);
  const uint8_t map = record->battle.map_index;
  // The grid goes to the current settings and also to the copy kept for the battle's map, so the
  // two agree. A map index out of range skips the second copy.
  if (map < kMapSlots) std::memcpy(record->grids[map], msg + kCampaignGrid, kGridBytes);
  record->spareBattle = msg[1281];
  record->ceaseFire[0] = msg[1283];
  record->ceaseFire[1] = msg[1284];
  record->battleOpen[0] = msg[1285];
  record->battleOpen[1] = msg[1286];
  record->outcome = outcome;
  net_CountStartItem();
  return 0;
}

int32_t chandlers_BattleRosterSoldier(const uint8_t* msg, int32_t) {
  const uint8_t side = msg[4];
  const int16_t index = le::I16(msg + 6);
  // The soldier type is tested in the raw bytes, at byte 34 of the message, before the body is
  // decoded and stored.
  if (side > 1 || index < 0 || index >= kSoldierRecordRows || !net_SoldierTypeKnown(msg[8 + 26])) return 1;
  SoldierBody body;
  roster_DecodeSoldierBody(msg + 8, body);
  db_StoreSoldierRecord(side, index, body, msg[152]);
  net_CountStartItem();
  return 0;
}

int32_t chandlers_RosterSoldier(const uint8_t* msg, int32_t) {
  return ReadLocalRosterEntry(msg, &net_ReadRosterSoldier);
}
int32_t chandlers_RosterVehicle(const uint8_t* msg, int32_t) {
  return ReadLocalRosterEntry(msg, &net_ReadRosterVehicle);
}
int32_t chandlers_RosterTeam(const uint8_t* msg, int32_t) { return ReadLocalRosterEntry(msg, &net_ReadRosterTeam); }

int32_t chandlers_FleePrompt(const uint8_t*, int32_t) { return 1; }

// The new record belongs to this function until it is appended. If the message cannot be read it
// must be freed here; after ord_Append the active queue holds it.
int32_t chandlers_Order(const uint8_t* msg, int32_t) {
  OrderRecord* r = ord_New();
  if (!r) return 1;
  if (!net_ReadOrder(msg, *r)) {
    ord_Free(r);
    return 1;
  }
  ord_Append(ord_ActiveQueue(), r);
  return 0;
}

int32_t chandlers_OrderRemove(const uint8_t* msg, int32_t) {
  const uint8_t side = msg[4];
  const int32_t index = int16_t(be::U16(msg + 6));
  if (side > 1 || index < 0 || size_t(index) >= g_units.teams[side].size()) return 1;
  // A nonzero value drops one waypoint of the team's order, and zero removes the order itself.
  // Finding no order for the waypoint case is not an error.
  if (le::I32(msg + 8) != 0) {
    if (OrderRecord* r = ord_FindByTeam(ord_ActiveQueue(), side, index)) ord_DropWaypoint(r);
  } else {
    ord_FindAndRemove(ord_ActiveQueue(), side, index);
  }
  return 0;
}

int32_t chandlers_OrderUpdate(const uint8_t* msg, int32_t) {
  const uint8_t side = msg[4];
  const int32_t index = int16_t(be::U16(msg + 6));
  if (side > 1 || index < 0 || index >= g_units.teamCount[side]) return 1;
  ord_PostOutcomeMessage(int16_t(index), int8_t(side), int8_t(msg[8]), int8_t(msg[9]), int8_t(msg[10]));
  return 0;
}

// Into the lowest free slot (tile -1) of the tile-effect table; a full table refuses it.
int32_t chandlers_TileEffect(const uint8_t* msg, int32_t) {
  const int16_t tile = le::I16(msg + 4);
  const uint8_t element = msg[6];
  if (tile < 0 || size_t(tile) >= g_mapTiles.size() || element > 15) return 1;
  int32_t slot = 0;
  while (slot < kTileEffects && g_tileEffects[slot].tile != -1) ++slot;
  if (slot == kTileEffects) return 1;
  TileEffect& e = g_tileEffects[slot];
  e.tile = tile;
  e.element = element;
  e.effect = le::I32(msg + 8);
  e.level = msg[12];
  e.burn = msg[13];
  e.guardedBurn = msg[14];
  e.crater = msg[15];
  e.dueTick = le::I32(msg + 16);
  // The count is the highest used slot plus one, not the number of effects. With slots 0 and 5 in
  // use, a new effect goes into slot 1 and the count is 6, so a loop up to it still reaches slot
  // 5.
  int32_t highest = kTileEffects - 1;
  while (highest >= 0 && g_tileEffects[highest].tile == -1) --highest;
  g_tileEffectCount = int16_t(highest + 1);
  return 0;
}

// The other side's air strike: its heading kept where the strike's display takes it from.
int32_t chandlers_AirStrike(const uint8_t* msg, int32_t) {
  GameRecord* record = game_Current();
  const GameSetup* s = game_Setup();
  const int32_t x = le::I32(msg + 4), y = le::I32(msg + 8), heading = le::I16(msg + 12);
  const int32_t columns = g_mapHeader.columns, rows = g_mapHeader.rows;
  // Tiles are 40 pixels wide: with 10 columns, x 399 is in column 9 and accepted, while 400 is
  // refused. Negative values need their own test because -5 / 40 rounds to 0.
  if (!record || !s || s->localSide > 1 || heading < 0 || heading > 127 || x < 0 || y < 0 || columns <= 0 ||
      x / 40 >= columns || y / 40 >= rows)
    return 1;
  const uint8_t other = s->localSide == 0 ? 1 : 0;
  record->battle.air_field2[other] = int16_t(heading);
  ord_ShowAirStrike(x, y, other);
  return 0;
}

// A flame jet of the server's battle; one outside the map or longer than a jet can be is refused.
int32_t chandlers_EffectValue(const uint8_t* msg, int32_t) {
  const int32_t x = be::U16(msg + 4), y = be::U16(msg + 6), length = be::U16(msg + 12);
  // The angle travels as a whole number of ten-thousandths, so 15708 becomes 1.5708. The cast
  // through int32_t lets it be negative.
  const float angle = float(int32_t(be::U32(msg + 8))) / 10000.0f;
  const int32_t columns = g_mapHeader.columns, rows = g_mapHeader.rows;
  if (columns <= 0 || x / 40 >= columns || y / 40 >= rows || length > 0x7FFF) return 1;
  fx_StartFlameJet(x, y, angle, length);
  return 0;
}
