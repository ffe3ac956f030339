#include "net/smsg.h"

#include <cstring>

#include "data/bytes.h"
#include "data/setup.h"
#include "net/net_link.h"
#include "screens/netscr.h"

namespace {
bool Send(PeerRecord* peer, const NetPacket& p) { return net_ServerSend(peer, p.data, p.length, true); }
NetPacket Empty(uint32_t id) { return net_Packet(id, 4); }
}  // namespace

NetPacket smsg_PackClock(int32_t clock, int32_t cohesion0, int32_t cohesion1) {
  NetPacket p = net_Packet(SM_CLOCK, 16);
  le::PutI32(p.data + 4, clock);
  le::PutI32(p.data + 8, cohesion0);
  le::PutI32(p.data + 12, cohesion1);
  return p;
}
NetPacket smsg_PackFileBegin(const char* path, uint32_t size, uint8_t kind) {
  NetPacket p = net_Packet(SM_FILE_BEGIN, 268);
  p.data[4] = kind;
  be::PutU32(p.data + 8, size);
  net_PutText(p.data + 12, path, 256);
  return p;
}
NetPacket smsg_PackFileChunk(const uint8_t* bytes, int32_t count, uint16_t sequence) {
  if (count < 0 || count > 512) return NetPacket{};
  NetPacket p = net_Packet(SM_FILE_CHUNK, 520);
  be::PutU16(p.data + 4, sequence);
  be::PutU16(p.data + 6, uint16_t(count));
  if (count) std::memcpy(p.data + 8, bytes, size_t(count));
  return p;
}
NetPacket smsg_PackChat(const char* name, const char* text, int32_t colour) {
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
NetPacket smsg_PackPlayerName(const char* name) {
  NetPacket p = net_Packet(SM_PLAYER_NAME, 32);
  net_PutText(p.data + 4, name, 26);  // at most 25 characters in the 28-byte field
  return p;
}
NetPacket smsg_PackGameSetup() {
  NetPacket p = net_Packet(SM_GAME_SETUP, 932);
  const GameSetup* s = game_Setup();
  if (s) {
    be::PutU16(p.data + 4, s->localSide);
    be::PutU16(p.data + 6, uint16_t(s->gameKind));
    be::PutU16(p.data + 8, uint16_t(s->difficulty));
    le::PutI32(p.data + 12, s->strength[0]);
    le::PutI32(p.data + 16, s->strength[1]);
    for (int i = 0; i < kSetupRuleFlags; ++i) p.data[20 + i] = s->ruleFlags[i];
    le::PutI32(p.data + 36, s->timeLimit);
    const uint8_t choice[4] = {s->listChoice, s->spare1[0], s->spare1[1], s->copiedBattle};
    for (int i = 0; i < 4; ++i) be::PutU16(p.data + 40 + 2 * i, choice[i] ? 1 : 0);
    net_PutText(p.data + 48, s->fileName, 260);
  }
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
bool smsg_StrategicResult(PeerRecord* peer, uint8_t result0, uint8_t result1) {
  return Send(peer, smsg_PackStrategicResult(result0, result1));
}
bool smsg_PlayerName(PeerRecord* peer) {
  const GameSetup* s = game_Setup();
  return Send(peer, smsg_PackPlayerName(s ? s->playerName : ""));
}
bool smsg_GameSetup(PeerRecord* peer) { return Send(peer, smsg_PackGameSetup()); }
void smsg_GameSetup() {
  PeerRecord* peer = net_Peer();
  if (peer->connection) smsg_GameSetup(peer);
}
