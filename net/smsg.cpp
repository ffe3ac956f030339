/*
 * Builds the server's messages and sends them to a peer. The smsg_Pack functions only lay bytes
 * out in a zeroed NetPacket, and a packer that refuses its input returns length 0. The senders
 * pass the packet on in one of three ways: Send puts it on the link at once, Bundled may add it to
 * the peer's bundle, and UnitMessage does the latter only after the unit counts have gone out.
 * Full soldier, team and weapon messages also store their image as the peer's shadow. Byte order
 * is chosen per field, so a change here needs the same change in the reader.
 */
#include "net/smsg.h"

#include <cstring>
#include <vector>

#include "base/bytes.h"
#include "battleui/ord.h"
#include "data/strat.h"
#include "data/db.h"
#include "data/game.h"
#include "data/setup.h"
#include "net/net_delta.h"
#include "net/net_gate.h"
#include "net/net_link.h"
#include "screens/netscr.h"
#include "sim/sim_effect.h"

namespace {
// Goes straight to the link with guaranteed delivery and past the bundle. The result is the link's
// own.
bool Send(PeerRecord* peer, const NetPacket& p) { return net_ServerSend(peer, p.data, p.length, true); }
// A message that is nothing but its four-byte id.
NetPacket Empty(uint32_t id) { return net_Packet(id, 4); }
}  // namespace

NetPacket smsg_PackClock(int32_t clock, int32_t cohesion0, int32_t cohesion1) {
  // Three 32-bit values behind the id: 4 + 3 * 4 = 16 bytes.
  NetPacket p = net_Packet(SM_CLOCK, 16);
  le::PutI32(p.data + 4, clock);
  le::PutI32(p.data + 8, cohesion0);
  le::PutI32(p.data + 12, cohesion1);
  return p;
}
NetPacket smsg_PackFileBegin(const char* path, uint32_t size, uint8_t kind) {
  // The path field is 256 bytes from +12, which makes 268 in all. net_PutText cuts a longer path
  // to 255 characters.
  NetPacket p = net_Packet(SM_FILE_BEGIN, 268);
  p.data[4] = kind;
  be::PutU32(p.data + 8, size);
  net_PutText(p.data + 12, path, 256);
  return p;
}
NetPacket smsg_PackFileChunk(const uint8_t* bytes, int32_t count, uint16_t sequence) {
  // A refused count gives a packet of length 0, which smsg_FileChunk tests before sending.
  if (count < 0 || count > 512) return NetPacket{};
  // The message has its full 520 bytes (8 + 512) whatever the count; the reader learns from the
  // count at +6 how many are file data, and the rest are zero.
  NetPacket p = net_Packet(SM_FILE_CHUNK, 520);
  be::PutU16(p.data + 4, sequence);
  be::PutU16(p.data + 6, uint16_t(count));
  // With a count of 0 the copy is skipped, so bytes may then be null.
  if (count) std::memcpy(p.data + 8, bytes, size_t(count));
  return p;
}
NetPacket smsg_PackChat(const char* name, const char* text, int32_t colour) {
  // Fields meet without gaps: colour at +4, name from +6 to +85, text from +86 to +219. So a name
  // keeps at most 79 characters and a text 133.
  NetPacket p = net_Packet(SM_CHAT, 220);
  be::PutU16(p.data + 4, uint16_t(colour));
  net_PutText(p.data + 6, name, 80);
  net_PutText(p.data + 86, text, 134);
  return p;
}
NetPacket smsg_PackPause(uint8_t bits) {
  NetPacket p = net_Packet(SM_PAUSE, 8);
  p.data[4] = bits;
  return p;
}
NetPacket smsg_PackVersion(const char* text) {
  NetPacket p = net_Packet(SM_VERSION, 60);
  net_PutText(p.data + 4, text, 32);  // the six session values at +36 stay 0
  return p;
}
NetPacket smsg_PackScreenMode(int32_t mode) {
  NetPacket p = net_Packet(SM_SCREEN_MODE, 8);
  // The mode travels as 16 bits, so it has to fit an int16_t.
  le::PutI16(p.data + 4, int16_t(mode));
  return p;
}
NetPacket smsg_PackNotify(int32_t code) {
  NetPacket p = net_Packet(SM_NOTIFY, 8);
  le::PutI16(p.data + 4, int16_t(code));
  return p;
}
NetPacket smsg_PackGameSpeed(int32_t setting) {
  NetPacket p = net_Packet(SM_GAME_SPEED, 8);
  le::PutI32(p.data + 4, setting);
  return p;
}
NetPacket smsg_PackStrategicResult(uint8_t result0, uint8_t result1) {
  NetPacket p = net_Packet(SM_STRATEGIC_RESULT, 8);
  p.data[4] = result0;
  p.data[5] = result1;
  return p;
}
NetPacket smsg_PackStrategicTurn(const uint8_t* block) {
  NetPacket p = net_Packet(SM_STRATEGIC_TURN, 4 + int32_t(kTurnBlockSize));
  // The caller's block must hold at least kTurnBlockSize bytes; no length is passed.
  std::memcpy(p.data + 4, block, kTurnBlockSize);
  return p;
}
NetPacket smsg_PackPlayerName(const char* name) {
  NetPacket p = net_Packet(SM_PLAYER_NAME, 32);
  net_PutText(p.data + 4, name, 26);  // at most 25 characters in the 28-byte field
  return p;
}
NetPacket smsg_PackGameSetup() {
  NetPacket p = net_Packet(SM_GAME_SETUP, 932);
  // Without a setup the bytes from +4 to +307 stay zero, but the network screen's part is written
  // all the same.
  const GameSetup* s = game_Setup();
  if (s) {
    be::PutU16(p.data + 4, s->localSide);
    be::PutU16(p.data + 6, uint16_t(s->gameKind));
    be::PutU16(p.data + 8, uint16_t(s->difficulty));
    le::PutI32(p.data + 12, s->strength[0]);
    le::PutI32(p.data + 16, s->strength[1]);
    // The flags take one byte each and have the space from +20 up to the time limit at +36.
    for (int i = 0; i < kSetupRuleFlags; ++i) p.data[20 + i] = s->ruleFlags[i];
    le::PutI32(p.data + 36, s->timeLimit);
    const uint8_t choice[4] = {s->listChoice, s->spare1[0], s->spare1[1], s->copiedBattle};
    // Each choice is sent as a big-endian 0 or 1, so any non-zero value arrives as 1. The four
    // take +40 to +47, and the file name follows at +48.
    for (int i = 0; i < 4; ++i) be::PutU16(p.data + 40 + 2 * i, choice[i] ? 1 : 0);
    net_PutText(p.data + 48, s->fileName, 260);
  }
  // The file name's 260 bytes end at 48 + 260 = 308, where this part begins.
  netscr_WriteSetup(*NetScreen::GetSetupRecord(), p.data + 308);
  return p;
}

bool smsg_Clock(PeerRecord* peer, int32_t clock, int32_t cohesion0, int32_t cohesion1) {
  return Send(peer, smsg_PackClock(clock, cohesion0, cohesion1));
}
bool smsg_FileBegin(PeerRecord* peer, const char* path, uint32_t size, uint8_t kind) {
  return Send(peer, smsg_PackFileBegin(path, size, kind));
}
bool smsg_FileChunk(PeerRecord* peer, const uint8_t* bytes, int32_t count, uint16_t sequence) {
  // Chunks are sent without the guaranteed delivery that smsg_FileBegin uses. A chunk that could
  // not be built is not sent and gives false.
  NetPacket p = smsg_PackFileChunk(bytes, count, sequence);
  return p.length && net_ServerSend(peer, p.data, p.length, false);
}
bool smsg_Chat(PeerRecord* peer, const char* name, const char* text, int32_t colour) {
  return Send(peer, smsg_PackChat(name, text, colour));
}
bool smsg_Pause(PeerRecord* peer, uint8_t bits) { return Send(peer, smsg_PackPause(bits)); }
bool smsg_GroupsReady(PeerRecord* peer) { return Send(peer, Empty(SM_GROUPS_READY)); }
bool smsg_GameStart(PeerRecord* peer) { return Send(peer, Empty(SM_GAME_START)); }
bool smsg_BattleBegun(PeerRecord* peer) { return Send(peer, Empty(SM_BATTLE_BEGUN)); }
bool smsg_Version(PeerRecord* peer, const char* text) { return Send(peer, smsg_PackVersion(text)); }
bool smsg_ScreenMode(PeerRecord* peer, int32_t mode) { return Send(peer, smsg_PackScreenMode(mode)); }
bool smsg_Notify(PeerRecord* peer, int32_t code) { return Send(peer, smsg_PackNotify(code)); }
bool smsg_GameSpeed(PeerRecord* peer, int32_t setting) { return Send(peer, smsg_PackGameSpeed(setting)); }
bool smsg_StrategicTurn(PeerRecord* peer, const uint8_t* block) { return Send(peer, smsg_PackStrategicTurn(block)); }
bool smsg_StrategicResult(PeerRecord* peer, uint8_t result0, uint8_t result1) {
  return Send(peer, smsg_PackStrategicResult(result0, result1));
}
bool smsg_PlayerName(PeerRecord* peer) {
  // The server's own name; without a setup an empty name is sent rather than nothing.
  const GameSetup* s = game_Setup();
  return Send(peer, smsg_PackPlayerName(s ? s->playerName : ""));
}
bool smsg_GameSetup(PeerRecord* peer) { return Send(peer, smsg_PackGameSetup()); }

// ---- unit state and battle events ----
namespace {
// Accepts a null peer as well as a peer without a connection, so senders that start with this test
// can be called with either.
bool Connected(const PeerRecord* peer) { return peer && peer->connection; }
// A bundled message goes into the tick's bundle when bundling applies, else out at once.
bool Bundled(PeerRecord* peer, const NetPacket& p) {
  // A length of 0 is a packer's refusal. It stops here, which is why senders can pass a packer's
  // result on without looking at it.
  if (!Connected(peer) || p.length <= 0) return false;
  // Both conditions are needed: a peer without a bundle buffer gets the message directly even
  // while bundling applies.
  if (net_BundlingApplies() && peer->bundle) return net_QueueOrSend(peer->peerIndex, p.data, p.length);
  return net_ServerSend(peer, p.data, p.length, true);
}
// Until smsg_UnitCounts has set the mark, unit messages are neither queued nor sent, and the
// caller gets false.
bool UnitMessage(PeerRecord* peer, const NetPacket& p) { return net_GetUnitCountsSent() && Bundled(peer, p); }
// The sign is tested before the conversion to size_t. An empty array accepts no index.
template <class U>
bool InArray(const std::vector<U>& units, int32_t index) {
  return index >= 0 && size_t(index) < units.size();
}
// The side is tested first because it selects the array.
bool SoldierIndexOk(uint8_t side, int32_t index) { return side <= 1 && InArray(g_units.soldiers[side], index); }
// Teams have a count of their own beside the array, and an index must lie inside both, as
// smsg_PackUnitCounts also sends both.
bool TeamIndexOk(uint8_t side, int32_t index) {
  return side <= 1 && index >= 0 && index < g_units.teamCount[side] && InArray(g_units.teams[side], index);
}
bool VehicleIndexOk(uint8_t side, int32_t index) { return side <= 1 && InArray(g_units.vehicles[side], index); }
}  // namespace

NetPacket smsg_PackUnitCounts() {
  // Each kind has a pair of 16-bit values, side 0 then side 1: soldiers at +4 and +6, team counts
  // at +8 and +10, team array sizes at +12 and +14, vehicles at +16 and +18. The weapons at +20
  // are one number for both sides.
  NetPacket p = net_Packet(SM_UNIT_COUNTS, 24);
  for (int side = 0; side < 2; ++side) {
    be::PutU16(p.data + 4 + 2 * side, uint16_t(g_units.soldiers[side].size()));
    be::PutU16(p.data + 8 + 2 * side, uint16_t(g_units.teamCount[side]));
    be::PutU16(p.data + 12 + 2 * side, uint16_t(g_units.teams[side].size()));
    be::PutU16(p.data + 16 + 2 * side, uint16_t(g_units.vehicles[side].size()));
  }
  be::PutU16(p.data + 20, uint16_t(g_units.weapons.size()));
  return p;
}

bool smsg_UnitCounts(PeerRecord* peer) {
  if (!Connected(peer)) return false;
  const NetPacket p = smsg_PackUnitCounts();
  const bool sent = net_ServerSend(peer, p.data, p.length, true);
  // The mark opens the way for UnitMessage and the full-state senders, so it is set after the
  // counts have been handed over and before any unit message can follow. It is set whatever the
  // send returned, but not for a peer without a connection.
  net_SetUnitCountsSent(true);
  return sent;
}

bool smsg_SoldierFull(PeerRecord* peer, SoldierInstance& soldier, uint8_t changedSlot) {
  // Bundled would also refuse an unconnected peer, but only after the derived values and the
  // shadow had been changed. Testing everything first keeps both untouched when nothing can be
  // sent.
  if (!Connected(peer) || !net_GetUnitCountsSent() || !SoldierIndexOk(soldier.side, soldier.index)) return false;
  // The order matters: derived values go into the soldier first, the image is written from the
  // soldier, and the shadow is taken from that image, so the shadow equals what is sent.
  net_SoldierDerivedValues(soldier, peer);
  NetPacket p = net_Packet(SM_SOLDIER_FULL, kSoldierImageBytes);
  net_WriteSoldierImage(soldier, changedSlot, p.data);
  net_StoreSoldierShadow(p.data, peer->peerIndex);
  return Bundled(peer, p);
}

bool smsg_TeamFull(PeerRecord* peer, TeamInstance& team) {
  // The same early tests as in smsg_SoldierFull, for the same reason: the steps below change the
  // team and the shadow.
  if (!Connected(peer) || !net_GetUnitCountsSent() || !TeamIndexOk(team.side, team.index)) return false;
  net_TeamDerivedValues(team, peer);
  NetPacket p = net_Packet(SM_TEAM_FULL, kTeamImageBytes);
  net_WriteTeamImage(team, p.data);
  const GameSetup* s = game_Setup();
  if (!s || !s->battleStarted) p.data[97] = 0;  // visibility only once the battle has started
  // Stored after byte 97 has been settled, so the shadow holds the value the peer is given and not
  // the one in the team.
  net_StoreTeamShadow(p.data, peer->peerIndex);
  return Bundled(peer, p);
}

bool smsg_VehicleFull(PeerRecord* peer, const VehicleInstance& vehicle) {
  // Only the index is tested here. No shadow is stored, so the connection and counts tests can
  // wait for UnitMessage.
  if (!VehicleIndexOk(vehicle.side, vehicle.index)) return false;
  NetPacket p = net_Packet(SM_VEHICLE_FULL, kVehicleImageBytes);
  net_WriteVehicleImage(vehicle, p.data);
  return UnitMessage(peer, p);
}

bool smsg_VehicleUpdate(PeerRecord* peer, const VehicleInstance& vehicle) {
  // Works as smsg_VehicleFull does, with the update's own id, size and writer.
  if (!VehicleIndexOk(vehicle.side, vehicle.index)) return false;
  NetPacket p = net_Packet(SM_VEHICLE_UPDATE, kVehicleUpdateBytes);
  net_WriteVehicleUpdate(vehicle, p.data);
  return UnitMessage(peer, p);
}

bool smsg_Weapon(PeerRecord* peer, const WeaponInstance& weapon) {
  // Weapons are in one array for both sides, so the slot is worked out by net_WeaponSlot and
  // checked without a side.
  if (!Connected(peer) || !net_GetUnitCountsSent() || !InArray(g_units.weapons, net_WeaponSlot(weapon))) return false;
  NetPacket p = net_Packet(SM_WEAPON, kWeaponImageBytes);
  net_WriteWeaponImage(weapon, p.data);
  // As with soldiers and teams, the shadow is stored from the finished image just before it goes
  // out.
  net_StoreWeaponShadow(p.data, peer->peerIndex);
  return Bundled(peer, p);
}

// Goes out through Send, so it does not enter the bundle that unit messages may be waiting in.
bool smsg_StateComplete(PeerRecord* peer) { return Send(peer, Empty(SM_STATE_COMPLETE)); }

NetPacket smsg_PackTeamRefresh(uint8_t side, int16_t index) {
  NetPacket p = net_Packet(SM_TEAM_REFRESH, 8);
  p.data[4] = side;
  // The index is big-endian here, whereas smsg_PackTeamCount writes its value at the same offset
  // as little-endian: index 5 is 00 05, count 5 is 05 00.
  be::PutU16(p.data + 6, uint16_t(index));
  return p;
}
bool smsg_TeamRefresh(PeerRecord* peer, const TeamInstance& team) {
  return Send(peer, smsg_PackTeamRefresh(team.side, team.index));
}

NetPacket smsg_PackTeamMark(uint8_t side, int16_t index, uint8_t mark) {
  NetPacket p = net_Packet(SM_TEAM_MARK, 12);
  p.data[4] = side;
  be::PutU16(p.data + 6, uint16_t(index));
  p.data[8] = mark;
  return p;
}
bool smsg_TeamMark(PeerRecord* peer, const TeamInstance& team) {
  // The mark is read from the team at the time of the call; later changes need another message.
  return Bundled(peer, smsg_PackTeamMark(team.side, team.index, team.mark));
}

NetPacket smsg_PackTeamCount(uint8_t side, int16_t count) {
  NetPacket p = net_Packet(SM_TEAM_COUNT, 8);
  p.data[4] = side;
  // Little-endian, unlike the team index at +6 in the refresh and mark messages.
  le::PutI16(p.data + 6, count);
  return p;
}
bool smsg_TeamCount(PeerRecord* peer, uint8_t side, int16_t count) {
  return Bundled(peer, smsg_PackTeamCount(side, count));
}

bool smsg_SoldierDelta(PeerRecord* peer, const SoldierInstance& soldier, uint8_t changedSlot, int32_t n, uint32_t mask1,
                       uint32_t mask2) {
  // An n of 0 or less means there is no change to report, so nothing is built. The caller supplies
  // the masks, and they go to the packer as they are.
  if (n <= 0 || !SoldierIndexOk(soldier.side, soldier.index)) return false;
  return UnitMessage(peer, net_PackSoldierDelta(soldier, changedSlot, n, mask1, mask2));
}

bool smsg_TeamDelta(PeerRecord* peer, const TeamInstance& team, int32_t n, uint32_t mask1, uint32_t mask2,
                    uint32_t mask3) {
  // Same rule as for soldiers, with a third mask, and with the index held to the team count as
  // well as the array.
  if (n <= 0 || !TeamIndexOk(team.side, team.index)) return false;
  return UnitMessage(peer, net_PackTeamDelta(team, n, mask1, mask2, mask3));
}

bool smsg_Bundle(PeerRecord* peer, int32_t length, const uint8_t* data) {
  // The length must be below kBundleCapacity; a length equal to it is refused, and so is an empty
  // bundle.
  if (!Connected(peer) || !net_GetUnitCountsSent() || length <= 0 || length >= kBundleCapacity) return false;
  // Built in a vector of its own size and not in a NetPacket, whose data ends at 1296 bytes. The
  // 12 extra bytes are the id, the length and four zero bytes behind the data: 100 bytes of
  // content make a message of 112, with 100 in the length field.
  std::vector<uint8_t> msg(size_t(length) + 12, 0);
  le::PutU32(msg.data(), SM_BUNDLE);
  le::PutU32(msg.data() + 4, uint32_t(length));
  std::memcpy(msg.data() + 8, data, size_t(length));
  // Sent directly, because passing a bundle through Bundled could put it into a bundle again.
  return net_ServerSend(peer, msg.data(), int32_t(msg.size()), true);
}

NetPacket smsg_PackTeamMessage(const TeamInstance& team, const char* text1, const char* text2, int32_t tag,
                               int32_t kind) {
  // Both lengths include the terminator, and a null text counts as an empty one of length 1.
  const size_t l1 = std::strlen(text1 ? text1 : "") + 1, l2 = std::strlen(text2 ? text2 : "") + 1;
  // Each length has to fit in one byte, so a text may have at most 254 characters. A longer one
  // makes the whole message fail; it is not cut.
  if (l1 >= 256 || l2 >= 256) return NetPacket{};
  // The size follows the texts, which start at +18 one behind the other, with two zero bytes left
  // at the end. For "Go" and a null text, l1 = 3 and l2 = 1: 24 bytes, the second text at +21. Two
  // texts of 255 bytes give 530, well inside the packet.
  NetPacket p = net_Packet(SM_TEAM_MESSAGE, int32_t(20 + l1 + l2));
  p.data[4] = team.side;
  le::PutI16(p.data + 6, team.index);
  le::PutI32(p.data + 8, tag);
  le::PutI32(p.data + 12, kind);
  p.data[16] = uint8_t(l1);
  p.data[17] = uint8_t(l2);
  std::memcpy(p.data + 18, text1 ? text1 : "", l1);
  std::memcpy(p.data + 18 + l1, text2 ? text2 : "", l2);
  return p;
}
bool smsg_TeamMessage(PeerRecord* peer, const TeamInstance& team, const char* text1, const char* text2, int32_t tag,
                      int32_t kind) {
  return Bundled(peer, smsg_PackTeamMessage(team, text1, text2, tag, kind));
}

NetPacket smsg_PackSoldierHit(const SoldierInstance& soldier, int32_t hitKind, int32_t startTick, int32_t hitType) {
  // Index and start tick are big-endian, the status code at +16 little-endian. Hit kind, health
  // and hit type are reduced to their low byte.
  NetPacket p = net_Packet(SM_SOLDIER_HIT, 20);
  be::PutU16(p.data + 4, uint16_t(soldier.index));
  be::PutU32(p.data + 8, uint32_t(startTick));
  p.data[12] = uint8_t(hitKind);
  p.data[13] = soldier.side;
  p.data[14] = uint8_t(soldier.health);
  p.data[15] = uint8_t(hitType);
  le::PutI32(p.data + 16, soldier.statusCode);
  return p;
}
bool smsg_SoldierHit(PeerRecord* peer, const SoldierInstance& soldier, int32_t hitKind, int32_t startTick,
                     int32_t hitType) {
  return Bundled(peer, smsg_PackSoldierHit(soldier, hitKind, startTick, hitType));
}

NetPacket smsg_PackVehicleEvent(const VehicleInstance& vehicle, int32_t value, uint8_t previous, uint8_t now) {
  // The value is reduced to one byte at +7; the previous and the new state stand side by side at
  // +8 and +9, so the reader gets the change as a pair.
  NetPacket p = net_Packet(SM_VEHICLE_EVENT, 12);
  be::PutU16(p.data + 4, vehicle.index);
  p.data[6] = vehicle.side;
  p.data[7] = uint8_t(value);
  p.data[8] = previous;
  p.data[9] = now;
  return p;
}
bool smsg_VehicleEvent(PeerRecord* peer, const VehicleInstance& vehicle, int32_t value, uint8_t previous, uint8_t now) {
  return Bundled(peer, smsg_PackVehicleEvent(vehicle, value, previous, now));
}

NetPacket smsg_PackBattleState(uint8_t code, int32_t value0, int32_t value1) {
  NetPacket p = net_Packet(SM_BATTLE_STATE, 16);
  p.data[4] = code;
  // The conversion to unsigned keeps the bit pattern, so a negative value comes back unchanged
  // when read as signed.
  be::PutU32(p.data + 8, uint32_t(value0));
  be::PutU32(p.data + 12, uint32_t(value1));
  return p;
}
bool smsg_BattleState(PeerRecord* peer, int32_t value0, int32_t value1) {
  const GameRecord* record = game_Current();
  // The code is taken from the current game record, not from the caller, and is 0 when there is no
  // game.
  return Bundled(peer, smsg_PackBattleState(record ? record->resultCode : 0, value0, value1));
}

bool smsg_BattleEnd(PeerRecord* peer) { return Send(peer, Empty(SM_BATTLE_END)); }

NetPacket smsg_PackSound(int32_t type, int32_t side, int32_t x, int32_t y) {
  NetPacket p = net_Packet(SM_SOUND, 12);
  // All four values travel as 16 bits, so the coordinates have to fit an int16_t.
  le::PutI16(p.data + 4, int16_t(type));
  le::PutI16(p.data + 6, int16_t(side));
  le::PutI16(p.data + 8, int16_t(x));
  le::PutI16(p.data + 10, int16_t(y));
  return p;
}
bool smsg_Sound(PeerRecord* peer, int32_t type, int32_t side, int32_t x, int32_t y) {
  return Bundled(peer, smsg_PackSound(type, side, x, y));
}

NetPacket smsg_PackCeasefire(uint8_t side, uint8_t kind) {
  NetPacket p = net_Packet(SM_CEASEFIRE, 8);
  p.data[4] = side;
  p.data[5] = kind;
  return p;
}
// Sent at once and not bundled, like the deadline below and unlike the support message.
bool smsg_Ceasefire(PeerRecord* peer, uint8_t side, uint8_t kind) { return Send(peer, smsg_PackCeasefire(side, kind)); }

NetPacket smsg_PackDeadline(int32_t tick) {
  NetPacket p = net_Packet(SM_DEADLINE, 8);
  le::PutI32(p.data + 4, tick);
  return p;
}
bool smsg_Deadline(PeerRecord* peer, int32_t tick) { return Send(peer, smsg_PackDeadline(tick)); }

NetPacket smsg_PackSupportAvailable(uint8_t kind1, uint8_t kind2, uint8_t kind3) {
  NetPacket p = net_Packet(SM_SUPPORT_AVAILABLE, 8);
  p.data[4] = kind1;
  p.data[5] = kind2;
  p.data[6] = kind3;
  return p;
}
bool smsg_SupportAvailable(PeerRecord* peer, uint8_t kind1, uint8_t kind2, uint8_t kind3) {
  return Bundled(peer, smsg_PackSupportAvailable(kind1, kind2, kind3));
}

NetPacket smsg_PackMapPointOwner(uint8_t point, uint8_t owner) {
  NetPacket p = net_Packet(SM_MAP_POINT_OWNER, 8);
  p.data[4] = point;
  p.data[5] = owner;
  return p;
}
bool smsg_MapPointOwner(PeerRecord* peer, uint8_t point, uint8_t owner) {
  // Leaves through Send, so an ownership change does not wait for the bundle.
  return Send(peer, smsg_PackMapPointOwner(point, owner));
}

NetPacket smsg_PackAirStrike(int32_t x, int32_t y, int32_t heading) {
  NetPacket p = net_Packet(SM_AIR_STRIKE, 16);
  // Position and heading have the same offsets and byte order as in the client's own air strike
  // message, which shandlers_AirStrike reads.
  le::PutI32(p.data + 4, x);
  le::PutI32(p.data + 8, y);
  le::PutI16(p.data + 12, int16_t(heading));
  return p;
}
bool smsg_AirStrike(PeerRecord* peer, int32_t x, int32_t y, int32_t heading) {
  return Bundled(peer, smsg_PackAirStrike(x, y, heading));
}

NetPacket smsg_PackEffectValue(int32_t x, int32_t y, float angle, int32_t length) {
  NetPacket p = net_Packet(SM_EFFECT_VALUE, 16);
  be::PutU16(p.data + 4, uint16_t(x));
  be::PutU16(p.data + 6, uint16_t(y));
  // The angle is sent as a whole number of ten-thousandths, cut toward zero: 1.5 becomes 15000 and
  // -0.25 becomes -2500. The step through int32_t is needed because converting a negative float
  // straight to an unsigned type is undefined.
  be::PutU32(p.data + 8, uint32_t(int32_t(angle * 10000.0f)));
  be::PutU16(p.data + 12, uint16_t(length));
  return p;
}
bool smsg_EffectValue(PeerRecord* peer, int32_t x, int32_t y, float angle, int32_t length) {
  return Bundled(peer, smsg_PackEffectValue(x, y, angle, length));
}

// Twelve bytes, of which the eight behind the id stay zero.
bool smsg_BattleDataBegin(PeerRecord* peer) { return Send(peer, net_Packet(SM_BATTLE_DATA_BEGIN, 12)); }
bool smsg_BattleDataEnd(PeerRecord* peer) { return Send(peer, Empty(SM_BATTLE_DATA_END)); }

// ---- battle-end data ----
namespace {
// Offsets of the four score blocks. Thirteen 16-bit counters take 26 bytes, hence 4, 30, 56 and
// 82; each pair of 32-bit values takes 8, hence 160 to 184, and the last pair ends at 192, where
// the grid begins.
constexpr int32_t kCampaignCounters[4] = {4, 30, 56, 82}, kCampaignValues[4] = {160, 168, 176, 184};
constexpr int32_t kCampaignGrid = 192;
bool SendIfBuilt(PeerRecord* peer, const NetPacket& p, bool guaranteed = true) {
  // A packer's refusal, length 0, becomes false without touching the link. Unlike Bundled, this
  // sends at once.
  return p.length > 0 && net_ServerSend(peer, p.data, p.length, guaranteed);
}
}  // namespace

NetPacket smsg_PackCampaignState(const GameRecord& record) {
  // Uses the whole data array of a NetPacket, so the message cannot grow without enlarging that
  // struct.
  NetPacket p = net_Packet(SM_CAMPAIGN_STATE, 1296);
  // The order is part of the format: battle scores of sides 0 and 1, then operation scores of
  // sides 0 and 1. The loop index picks both the score and its offsets.
  const ScoreRecord* scores[4] = {&record.battleScore[0], &record.battleScore[1], &record.operationScore[0],
                                  &record.operationScore[1]};
  for (int k = 0; k < 4; ++k) {
    for (int c = 0; c < 13; ++c) le::PutI16(p.data + kCampaignCounters[k] + 2 * c, scores[k]->counters[c]);
    le::PutI32(p.data + kCampaignValues[k], scores[k]->weightTotal);
    le::PutI32(p.data + kCampaignValues[k] + 4, scores[k]->outcome);
  }
  // The grid must end before the single bytes that start at +1281, so kGridBytes can be at most
  // 1281 - 192 = 1089.
  std::memcpy(p.data + kCampaignGrid, record.settings.grid, kGridBytes);
  p.data[1281] = record.spareBattle;
  p.data[1283] = record.ceaseFire[0];
  p.data[1284] = record.ceaseFire[1];
  p.data[1285] = record.battleOpen[0];
  p.data[1286] = record.battleOpen[1];
  le::PutI32(p.data + 1288, record.outcome);
  return p;
}
bool smsg_CampaignState(PeerRecord* peer) {
  const GameRecord* record = game_Current();
  // Without a current game nothing is built or sent, and the result is false.
  return record && Send(peer, smsg_PackCampaignState(*record));
}

NetPacket smsg_PackBattleRosterSoldier(const SoldierRecord& entry, uint8_t side, int16_t index) {
  // Side and index are checked against the soldier record table; a refusal is an empty packet,
  // which SendIfBuilt turns into false.
  if (side > 1 || index < 0 || index >= kSoldierRecordRows) return NetPacket{};
  NetPacket p = net_Packet(SM_BATTLE_ROSTER_SOLDIER, 156);
  p.data[4] = side;
  le::PutI16(p.data + 6, index);
  // The encoded body has the bytes from +8 up to the lost mark at +152, so it may take at most
  // 144.
  roster_EncodeSoldierBody(entry.body, p.data + 8);
  p.data[152] = uint8_t(entry.lost);
  return p;
}
bool smsg_BattleRosterSoldier(PeerRecord* peer, const SoldierRecord& entry, uint8_t side, int16_t index) {
  // Passes false for guaranteed, unlike the roster entries below, which keep the default of true.
  return SendIfBuilt(peer, smsg_PackBattleRosterSoldier(entry, side, index), false);
}

bool smsg_RosterSoldier(PeerRecord* peer, const Roster& roster, int32_t position) {
  // A position outside the roster's table gives a packet of length 0, so it ends as false here.
  // The vehicle and team senders work the same way.
  return SendIfBuilt(peer, net_PackRosterSoldier(SM_ROSTER_SOLDIER, roster, position));
}
bool smsg_RosterVehicle(PeerRecord* peer, const Roster& roster, int32_t position) {
  return SendIfBuilt(peer, net_PackRosterVehicle(SM_ROSTER_VEHICLE, roster, position));
}
bool smsg_RosterTeam(PeerRecord* peer, const Roster& roster, int32_t position) {
  return SendIfBuilt(peer, net_PackRosterTeam(SM_ROSTER_TEAM, roster, position));
}

// ---- battle events and orders ----

NetPacket smsg_PackEffect(const TimedMapEffect& e) {
  // The element is a single byte at +6, so the 32-bit values start at +8 and stay aligned to four.
  NetPacket p = net_Packet(SM_EFFECT, 20);
  le::PutI16(p.data + 4, e.tile);
  p.data[6] = e.element;
  le::PutI32(p.data + 8, e.lifetime);
  le::PutI32(p.data + 12, e.strength);
  p.data[16] = e.burning;
  return p;
}
bool smsg_Effect(PeerRecord* peer, int32_t index) {
  // The index is checked before the table is touched, and it selects the effect but is not part of
  // the message.
  if (index < 0 || index >= kTimedMapEffects) return false;
  return Bundled(peer, smsg_PackEffect(g_timedMapEffects[index]));
}
bool smsg_TileEffect(PeerRecord* peer, const TileEffect& effect) { return Bundled(peer, net_PackTileEffect(effect)); }

bool smsg_Order(PeerRecord* peer, const OrderRecord& record) {
  // Starts with length 0 and just the id in place; net_WriteOrder fills in the fields and reports
  // the length through the pointer, so this size is not fixed here.
  NetPacket p = net_Packet(SM_ORDER, 0);
  net_WriteOrder(record, p.data, &p.length);
  return Send(peer, p);
}
NetPacket smsg_PackOrderRemove(int8_t side, int16_t teamIndex, int32_t finished) {
  NetPacket p = net_Packet(SM_ORDER_REMOVE, 12);
  // A side of -1 travels as 255, and the reader has to convert it back to a signed byte.
  p.data[4] = uint8_t(side);
  be::PutU16(p.data + 6, uint16_t(teamIndex));
  le::PutI32(p.data + 8, finished);
  return p;
}
bool smsg_OrderRemove(PeerRecord* peer, int8_t side, int16_t teamIndex, int32_t finished) {
  return Send(peer, smsg_PackOrderRemove(side, teamIndex, finished));
}
NetPacket smsg_PackOrderUpdate(int16_t teamIndex, int8_t side, int32_t goalType, int32_t code, int32_t quiet) {
  // The parameters come as team index, then side, the reverse of smsg_PackOrderRemove, though both
  // messages have the side at +4 and the index at +6. Goal type, code and quiet keep only their
  // low byte.
  NetPacket p = net_Packet(SM_ORDER_UPDATE, 12);
  p.data[4] = uint8_t(side);
  be::PutU16(p.data + 6, uint16_t(teamIndex));
  p.data[8] = uint8_t(goalType);
  p.data[9] = uint8_t(code);
  p.data[10] = uint8_t(quiet);
  return p;
}
bool smsg_OrderUpdate(PeerRecord* peer, int16_t teamIndex, int8_t side, int32_t goalType, int32_t code, int32_t quiet) {
  return Send(peer, smsg_PackOrderUpdate(teamIndex, side, goalType, code, quiet));
}
bool smsg_FleePrompt(PeerRecord* peer, int32_t text) {
  NetPacket p = net_Packet(SM_FLEE_PROMPT, 8);
  // The text is passed as a number that must fit in 16 bits, not as a string.
  be::PutU16(p.data + 4, uint16_t(text));
  return Send(peer, p);
}
