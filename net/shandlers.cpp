/*
 * Turns messages from the client into changes on the server: fields of the peer record, team
 * instances, the game record and the client's roster, or calls into the order, chat, screen and
 * link code. A handler reads its fields at fixed offsets behind the four-byte id, refuses with 1
 * before changing anything when a checked value fails, and otherwise acts and returns 0. The small
 * helpers hold the shared rules: the client has the side opposite to the setup's localSide, and
 * the teams, map places and roster a message names must exist. Byte order differs from field to
 * field, so a read through be or le must match what the sender writes.
 */
#include "net/shandlers.h"

#include "battleui/battleui.h"
#include "base/bytes.h"
#include "data/setup.h"
#include "data/bgroup.h"
#include "data/strat.h"
#include "net/chandlers.h"
#include "net/net.h"
#include "net/net_file.h"
#include "net/net_link.h"
#include "net/net_msg.h"
#include "net/net_gate.h"
#include "net/smsg.h"
#include "data/db.h"
#include "sim/com_contest.h"
#include "sim/sim_support.h"
#include "map/map_types.h"
#include "sim/team_state.h"
#include "battleui/ord.h"
#include "battleui/ord_target.h"
#include "data/game.h"
#include "screens/chat.h"
#include "screens/netscr.h"
#include "shell/popup.h"
#include "shell/res.h"
#include "shell/scr.h"
#include "shell/snd.h"
#include <initializer_list>
#include "sim/sim.h"

namespace {
void HideBanner() {
  // Without a banner there is nothing to hide, so null is a normal case here.
  if (StatusBanner* b = scr_Banner()) b->SetVisible(false);
}
}  // namespace

int32_t shandlers_Chat(PeerRecord* peer, const uint8_t* msg, int32_t) {
  // The setup may be absent; the line is then shown under an empty name. The name comes from the
  // setup and not from the message, which carries just a colour at +4 and the text at +6.
  const GameSetup* s = game_Setup();
  char text[kChatLineBytes];
  net_CopyPeerText(text, msg + 6, kChatLineBytes);
  const int32_t colour = be::U16(msg + 4);
  const char* name = s ? s->otherName : "";
  chat_ReceiveLine(name, text, colour);
  net_GateChat(name, text, colour, peer->peerIndex);
  chat_SetBlink(true);
  return 0;
}

int32_t shandlers_Request(PeerRecord* peer, const uint8_t* msg, int32_t) {
  // The request code is the big-endian 16-bit value at +4. Most cases call a single function; 2
  // and 3 also raise bits in the peer's flags, which stay up because nothing in this handler
  // lowers them.
  switch (be::U16(msg + 4)) {
    case 2:
      peer->flags |= kPeerDeployed;
      log_PostMessage(res_GetString(19523), res_GetString(19524));
      net_OnPeerBegan();
      break;
    case 4:
      // Codes 4 and 5 are a pair: 4 takes the peer's ready mark back and 5 sets it.
      NetScreen::SetPeerReady(0);
      break;
    case 5:
      NetScreen::SetPeerReady(1);
      break;
    case 3:
      // Both flags go up before the full state is sent, so any code that looks at the peer's flags
      // during that send already finds them set.
      peer->flags |= kPeerMaySendBattle | kPeerSkipUnitCounts;
      net_SendFullStateTo(peer);
      break;
    case 6:
      net_OfferGameFile();
      break;
    case 9:
      net_SendBattleResult();
      break;
    case 10:
      net_SetResultsRequested(1);
      break;
    case 13:
      smsg_GameSetup(peer);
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
      return 1;  // codes whose exchanges are not handled here change nothing
  }
  return 0;
}

int32_t shandlers_Pause(PeerRecord* peer, const uint8_t* msg, int32_t) {
  // The whole byte is kept in the peer record, and the same byte is then applied, so the record
  // and the pause in force come from one message.
  peer->pauseBits = msg[4];
  net_ApplyPeerPause(msg[4]);
  return 0;
}

int32_t shandlers_SelectedTeam(PeerRecord* peer, const uint8_t* msg, int32_t) {
  peer->selectedTeamSide = msg[4];
  // The cast restores the sign: FF FF on the wire is 65535 as U16 and becomes -1, the value a
  // fresh peer record starts with.
  peer->selectedTeamIndex = int16_t(be::U16(msg + 6));
  return 0;
}

int32_t shandlers_ClockAck(PeerRecord* peer, const uint8_t*, int32_t) {
  // One acknowledgement takes one off the count of clocks still unanswered; the message body is
  // not read.
  peer->unackedClocks -= 1;
  return 0;
}

int32_t shandlers_StrategicTurn(PeerRecord*, const uint8_t* msg, int32_t) {
  // The turn block starts directly behind the id, and its layout is left to net_StorePeerTurn.
  net_StorePeerTurn(msg + 4);
  return 0;
}

int32_t shandlers_GroupsReady(PeerRecord*, const uint8_t*, int32_t) {
  net_OnPeerGroupsReady();
  return 0;
}

int32_t shandlers_FleeQuery(PeerRecord*, const uint8_t*, int32_t) { return 0; }

int32_t shandlers_HoverUnit(PeerRecord* peer, const uint8_t* msg, int32_t) {
  peer->hoverSide = msg[4];
  // This index is little-endian, while shandlers_SelectedTeam reads its index at the same offset
  // as big-endian; the two reads cannot be merged.
  peer->hoverTeamIndex = le::I16(msg + 6);
  return 0;
}

// The version message is handled by the client-side handler for both directions, and its result is
// passed on, so a refusal there counts as a refusal here.
int32_t shandlers_Version(PeerRecord*, const uint8_t* msg, int32_t length) { return chandlers_Version(msg, length); }

int32_t shandlers_ScreenMode(PeerRecord*, const uint8_t* msg, int32_t) {
  const int32_t mode = le::I16(msg + 4);
  // The server's own mode is taken before the peer's new mode is recorded, so the decisions below
  // rest on the screen the server was on when the message came.
  const int32_t current = scr_GetMode();
  net_SetPeerScreenMode(mode);
  if (mode == kModeNetwork && current == kModeNetwork) NetScreen::Refresh();
  if (mode == kModeMainMenu || mode == kModeNetwork) {
    // True when the server's mode, captured by value above, is in the given list.
    auto in = [current](std::initializer_list<int32_t> modes) {
      for (int32_t m : modes)
        if (m == current) return true;
      return false;
    };
    // When the peer goes to the main menu or the network screen, the server follows it from modes
    // 11, 12, 17, 18 and 19 without a condition, but from 14, 15, 16, 23 and 24 only while no
    // setup is valid. For example, in mode 12 it follows; in mode 15 with a valid setup it stays.
    // From other modes it stays too.
    if (in({11, 12, 17, 18, 19}))
      net_FollowPeerToMenu(mode);
    else if (in({14, 15, 16, 23, 24}) && NetScreen::GetSetupValid() == 0)
      net_FollowPeerToMenu(mode);
  }
  // The chat notice is given for every mode, whether or not the server followed.
  chat_ScreenNotice(mode);
  return 0;
}

int32_t shandlers_ClientOptions(PeerRecord* peer, const uint8_t* msg, int32_t) {
  // Three little-endian 32-bit values, stored as they come.
  peer->markerModeA = le::I32(msg + 4);
  peer->markerModeB = le::I32(msg + 8);
  peer->optionFlag = le::I32(msg + 12);
  return 0;
}

int32_t shandlers_BattleReady(PeerRecord* peer, const uint8_t*, int32_t) {
  peer->battleReady = 1;
  // The mark is set in any case, but the banner is taken down only when a battle is already
  // active.
  if (sim_IsBattleActive()) HideBanner();
  return 0;
}

int32_t shandlers_PlayerName(PeerRecord*, const uint8_t* msg, int32_t length) {
  return chandlers_PlayerName(msg, length);
}

namespace {
// A team of the client's side inside its team count; none otherwise.
TeamInstance* ClientTeam(uint8_t side, int32_t index) {
  // The side is tested before it is used as an index. The index has to be inside both the team
  // count and the array, because the count and the array size are separate values. The server's
  // own side yields null, so a message cannot reach the server's teams through this helper.
  const GameSetup* s = game_Setup();
  if (!s || side > 1 || side == s->localSide || index < 0 || index >= g_units.teamCount[side] ||
      size_t(index) >= g_units.teams[side].size())
    return nullptr;
  return &g_units.teams[side][size_t(index)];
}
// The tile is tested for its sign before the conversion to size_t. An element runs from 0 to 15;
// callers pass it from an unsigned byte, so no lower test is needed.
bool OnMap(int32_t tile, int32_t element) { return tile >= 0 && size_t(tile) < g_mapTiles.size() && element <= 15; }
uint8_t ClientSide() {
  // The side opposite to the server's. Without a setup the answer is 0, so a caller that must tell
  // that case apart has to test the setup itself, as ClientGroupRoster does.
  const GameSetup* s = game_Setup();
  return s && s->localSide == 0 ? 1 : 0;
}
bool PixelOnMap(int32_t x, int32_t y) {
  const int32_t columns = g_mapHeader.columns, rows = g_mapHeader.rows;
  // A tile is 40 pixels wide and high. The sign tests are needed because integer division rounds
  // toward zero: x = -39 gives -39 / 40 = 0 and would pass as column 0. With 10 columns, x = 399
  // is column 9 and passes, while 400 is column 10 and fails.
  return x >= 0 && y >= 0 && columns > 0 && x / 40 < columns && y / 40 < rows;
}
// Classes 0 to kTeamClassTankLast, both ends included; a negative class is not a command team.
bool CommandTeam(const TeamInstance& t) { return t.teamClass >= 0 && t.teamClass <= kTeamClassTankLast; }
}  // namespace

int32_t shandlers_TeamFacing(PeerRecord* peer, const uint8_t* msg, int32_t) {
  // Layout: side at +4, team index at +6, tile at +8, element at +10. Team and place are both
  // checked before the team is moved.
  TeamInstance* team = ClientTeam(msg[4], le::I16(msg + 6));
  const int32_t tile = le::U16(msg + 8), element = msg[10];
  if (!team || !OnMap(tile, element)) return 1;
  ord_PlaceTeamKeepFacing(team, int16_t(tile), uint8_t(element));
  net_SendTeamFacing(*team);
  // For a command team the facing message alone is not enough: the client's teams and soldiers are
  // sent again as well.
  if (CommandTeam(*team)) {
    net_ResendClientTeams(peer);
    net_ResendClientSoldiers(peer);
  }
  return 0;
}

int32_t shandlers_NewScanDirection(PeerRecord*, const uint8_t* msg, int32_t) {
  // The index comes first here (+4) and the side after it (+6), the reverse of
  // shandlers_TeamFacing. Facings are 0 to 7.
  TeamInstance* team = ClientTeam(msg[6], le::I16(msg + 4));
  const uint8_t facing = msg[7];
  if (!team || facing > 7) return 1;
  team->facing = facing;
  ord_PlaceTeam(team, team->tile, team->element);
  // Set a second time so that the requested facing stands whatever the placement did to it. This
  // has to come before the delta and the facing message, which are made from the team.
  team->facing = facing;
  net_GateTeamDelta(*team);
  net_Trace("\t\t***Team Packet sent in shandlers_NewScanDirection***\n");
  net_SendTeamFacing(*team);
  return 0;
}

int32_t shandlers_SupportB(PeerRecord*, const uint8_t* msg, int32_t) {
  const int32_t x = le::I32(msg + 4), y = le::I32(msg + 8);
  // The target is a map pixel, not a tile. The side is taken from ClientSide and not from the
  // message, so the client can ask only for its own side.
  if (!PixelOnMap(x, y)) return 1;
  COM_RequestSupport2(ClientSide(), x, y);
  return 0;
}

int32_t shandlers_SupportC(PeerRecord*, const uint8_t* msg, int32_t) {
  const int32_t x = le::I32(msg + 4), y = le::I32(msg + 8);
  // Same rules as shandlers_SupportB; only the support asked for differs.
  if (!PixelOnMap(x, y)) return 1;
  COM_RequestSupport3(ClientSide(), x, y);
  return 0;
}

// A client order: its team must be one of the client's; while the client deploys, the team shows
// the ordered goal at once.
int32_t shandlers_Order(PeerRecord*, const uint8_t* msg, int32_t) {
  // Offsets: kind at +4, team index at +36, side at +38, and at +84 the mark that the client is
  // deploying.
  const int16_t teamIndex = le::I16(msg + 36);
  const uint8_t side = msg[38];
  const int32_t kind = le::I32(msg + 4);
  const bool ceaseFire = kind == kOrderCeaseFire;
  // A cease-fire concerns a side and not a team, so its team index is not checked, only its side.
  // Other kinds need a team that ClientTeam accepts.
  if (!ceaseFire && !ClientTeam(side, teamIndex)) return 1;
  if (ceaseFire && side != ClientSide()) return 1;
  // The record belongs to this handler until ord_Submit takes it, so a failed read must give it
  // back with ord_Free. No record to be had means the order is refused.
  OrderRecord* r = ord_New();
  if (!r) return 1;
  if (!net_ReadOrder(msg, *r)) {
    ord_Free(r);
    return 1;
  }
  if (le::I32(msg + 84) == 1 && kind != 12 && r->team) {
    // Rows are indexed by order kind 0 to 6; the columns are shownGoalType, speed and ordered.
    // Kind 3 shows goal 12 at speed 3 with ordered 0. A kind outside the table has no row and gets
    // goal 0, speed 3, ordered 1.
    static constexpr int32_t kShown[7][3] = {{2, 1, 0},  {2, 0, 0}, {2, 2, 0}, {12, 3, 0},
                                             {13, 3, 0}, {9, 3, 0}, {11, 3, 0}};
    const int32_t* row = kind >= 0 && kind <= 6 ? kShown[kind] : nullptr;
    r->team->shownGoalType = row ? row[0] : 0;
    r->team->speed = row ? row[1] : 3;
    r->team->ordered = row ? row[2] : 1;
  }
  ord_Submit(r);
  return 0;
}

// The client's air strike, taken only while its side's strike is available and not yet aimed: its
// heading and target tile, the strike marked used, then the strike is shown.
int32_t shandlers_AirStrike(PeerRecord*, const uint8_t* msg, int32_t) {
  GameRecord* record = game_Current();
  const int32_t x = le::I32(msg + 4), y = le::I32(msg + 8), heading = le::I16(msg + 12);
  // The position is in map pixels, and a heading is one of 128 steps, 0 to 127.
  if (!record || !PixelOnMap(x, y) || heading < 0 || heading > 127) return 1;
  const uint8_t side = ClientSide();
  BattleData& battle = record->battle;
  // An air_field1 of -1 means not yet aimed. Both tests come before the first write, so a refused
  // strike leaves the battle data as it was.
  if (!battle.air_available[side] || battle.air_field1[side] != -1) return 1;
  battle.air_field2[side] = int16_t(heading);
  // Row times columns plus column. With 60 columns, x = 130 and y = 85 give column 3 and row 2, so
  // tile 2 * 60 + 3 = 123.
  battle.air_field1[side] = int16_t((y / 40) * g_mapHeader.columns + x / 40);
  battle.air_available[side] = 0;
  ord_ShowAirStrike(x, y, side);
  return 0;
}

// The client's names of its battle group's teams; a group that is not there or is not the client's
// side is refused, so the client renames only its own teams.
int32_t shandlers_TeamNames(PeerRecord*, const uint8_t* msg, int32_t) {
  const GameSetup* s = game_Setup();
  BattleGroup* group = strat_Group(le::I32(msg + 4));
  if (!s || s->localSide > 1 || !group || group->side == s->localSide) return 1;
  const int32_t count = group->roster.teamCount;
  // Names lie 25 bytes apart from +8, so the third starts at 8 + 50 = 58. The loop stops at the
  // roster's own team count, and at the table size should the count be larger.
  for (int32_t k = 0; k < kRosterTeams && k < count; ++k)
    net_CopyPeerText(group->roster.teams[k].body.name, msg + 8 + 25 * k, 25);
  net_SetClientDataArrived(1);
  return 0;
}

// One slot of the force pool of the client's side's current battle group; a slot outside the pool,
// a team type the client's side does not have or a negative count is refused.
int32_t shandlers_ForcePoolUnit(PeerRecord*, const uint8_t* msg, int32_t) {
  const GameSetup* s = game_Setup();
  GameRecord* record = game_Current();
  if (!s || s->localSide > 1 || !record) return 1;
  // The client's side, worked out after the test above has limited localSide to 0 or 1, so it can
  // index selectedGroup.
  const int32_t side = s->localSide == 0 ? 1 : 0;
  BattleGroup* group = strat_Group(record->selectedGroup[side]);
  ForcePool* pool = group ? bg_Pool(*group, *record) : nullptr;
  const int32_t slot = le::I32(msg + 4), count = le::I32(msg + 12);
  const int16_t type = le::I16(msg + 8);
  // A type of -1 is accepted along with 0 up to the side's type count less one; a count of 0 is
  // accepted too.
  if (!pool || slot < 0 || slot >= kPoolSlots || count < 0 || type < -1 || type >= g_units.TeamTypeCount(side))
    return 1;
  pool->slots[slot] = ForcePoolSlot{type, count};
  net_SetClientDataArrived(1);
  return 0;
}

namespace {
// The roster of the battle group the game record names as the client's side's current one.
Roster* ClientGroupRoster() {
  // Null when there is no game, no setup, a local side outside 0 and 1, or no such group; callers
  // turn that into a refusal.
  GameRecord* record = game_Current();
  const GameSetup* s = game_Setup();
  if (!record || !s || s->localSide > 1) return nullptr;
  BattleGroup* group = strat_Group(record->selectedGroup[ClientSide()], record);
  return group ? &group->roster : nullptr;
}
int32_t ReadClientRosterEntry(const uint8_t* msg, bool (*read)(const uint8_t*, Roster&)) {
  // The three entry handlers differ only in the reader they pass. A reader that refuses writes
  // nothing, so a result of 1 leaves the roster unchanged.
  Roster* roster = ClientGroupRoster();
  return roster && read(msg, *roster) ? 0 : 1;
}
}  // namespace

int32_t shandlers_RosterSoldier(PeerRecord*, const uint8_t* msg, int32_t) {
  return ReadClientRosterEntry(msg, &net_ReadRosterSoldier);
}
int32_t shandlers_RosterVehicle(PeerRecord*, const uint8_t* msg, int32_t) {
  return ReadClientRosterEntry(msg, &net_ReadRosterVehicle);
}
int32_t shandlers_RosterTeam(PeerRecord*, const uint8_t* msg, int32_t) {
  return ReadClientRosterEntry(msg, &net_ReadRosterTeam);
}

// A section mark with a count beyond its table, or an unknown code, is refused.
int32_t shandlers_RosterSection(PeerRecord*, const uint8_t* msg, int32_t) {
  // Code 0 marks the soldiers, 1 the vehicles, 2 the teams.
  const int32_t code = le::I32(msg + 4), count = le::I32(msg + 8);
  Roster* roster = ClientGroupRoster();
  const int32_t limit = code == 0 ? kRosterSoldiers : kRosterTeams;  // vehicles and teams: 15 each
  // The count is checked only for codes 0 to 2 and may equal the limit, which means a full table.
  // For -1 it is ignored, but the roster must still exist.
  if (!roster || code < -1 || code > 2 || (code >= 0 && (count < 0 || count > limit))) return 1;
  // One limit serves both codes 1 and 2, which holds only while the two tables are equally long.
  static_assert(kRosterVehicles == kRosterTeams);
  if (code == -1) {
    net_WaitClientRoster();
    return 0;
  }
  // The count is in the roster before the section is announced, so code that reacts to the section
  // finds the new count.
  if (code == 0) roster->soldierCount = int16_t(count);
  if (code == 1) roster->vehicleCount = uint8_t(count);
  if (code == 2) roster->teamCount = int16_t(count);
  net_SetRosterSection(code);
  return 0;
}
