// The lobby reports: a game-state property when a network game starts and ends, and the result
// record at its end, each sent as a property-set message to the lobby.
#include "net/net_lobby.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "base/bytes.h"
#include "data/setup.h"
#include "net/dp.h"
#include "net/net.h"
#include "platform/dplay/dplay.h"
#include "platform/process/process.h"

namespace {
constexpr dpx::Guid kGameStateProperty{0xBDD4B95F, 0xD35C, 0x11D0, {0xB6, 0x25, 0x00, 0xC0, 0x4F, 0xC3, 0x3E, 0xA1}};
constexpr dpx::Guid kResultProperty{0x844B4F00, 0x2B7D, 0x11D2, {0xA0, 0x99, 0x00, 0xE0, 0x29, 0x19, 0x01, 0x6C}};
// The outside lobby service's page (a reserved name until the service has its own).
constexpr char kLobbyPage[] = "https://lobby.qv5.invalid/";
constexpr char kLobbyProgram[] = "lobbyclient.exe";
constexpr int32_t kNameField = 28, kNameMax = 25, kBlockSize = 48;

std::unique_ptr<LobbyResultRecord> g_record;

// A property-set message: type, request id 0, no player, the property, the data, then 4 bytes.
void SendProperty(dpx::LobbyService* lobby, const dpx::Guid& property, const uint8_t* data, uint32_t size) {
  if (!lobby) return;
  uint8_t m[kLobbyResultMessageSize] = {};
  le::PutU32(m, dpx::kLobbySetProperty);
  uint8_t* g = m + 24;
  le::PutU32(g, property.d1);
  le::PutU16(g + 4, property.d2);
  le::PutU16(g + 6, property.d3);
  std::memcpy(g + 8, property.d4, 8);
  le::PutU32(m + 40, size);
  std::memcpy(m + 44, data, size);
  lobby->SendLobbyMessage(dpx::kLobbyMessageStandard, 0, m, 44 + size + 4);  // a failure is ignored
}

void PutBlock(uint8_t* b, const GameSetup& s, const char* name, int32_t side) {
  std::snprintf(reinterpret_cast<char*>(b), kNameField, "%.*s", kNameMax, name);
  b[36] = uint8_t(side);
  b[37] = 9;
  le::PutI32(b + 40, s.strength[side]);
  le::PutI32(b + 44, game_SetupScore(&s, side));
}
}  // namespace

LobbyResultRecord::LobbyResultRecord(dpx::LobbyService* lobby, const GameSetup& s, bool server)
    : lobby_(lobby), gameKind_(s.gameKind) {
  const int32_t own = s.localSide & 1, other = 1 - own;
  uint8_t* a = result_;
  uint8_t* b = result_ + kBlockSize;
  if (server) {
    PutBlock(a, s, s.playerName, own);
    PutBlock(b, s, s.otherName, other);
  } else {
    PutBlock(a, s, s.otherName, other);
    PutBlock(b, s, s.playerName, own);
  }
  le::PutI32(result_ + 96, s.gameKind);
  result_[100] = s.listChoice;
  result_[101] = s.ruleFlags[kRuleEndDeath];
  result_[102] = s.ruleFlags[kRuleEndTimer];
  le::PutI32(result_ + 104, s.timeLimit / 600);
  result_[108] = s.ruleFlags[kRuleEndSDeath];
  result_[109] = s.ruleFlags[kRuleEndSDWarn];
  SendGameState(kLobbyGameStarted);
}

void LobbyResultRecord::SendResult() {
  // This program never knows the result: operations report code 4, single battles 3.
  const int32_t code = gameKind_ == 2 || gameKind_ == 3 ? 4 : 3;
  for (int32_t block = 0; block < 2; ++block) {
    uint8_t* p = result_ + block * kBlockSize;
    le::PutI32(p + 28, scores[block]);
    le::PutI32(p + 32, code);
  }
  SendProperty(lobby_, kResultProperty, result_, kLobbyResultSize);
}

void LobbyResultRecord::SendGameState(int32_t state) {
  uint8_t d[4];
  le::PutI32(d, state);
  SendProperty(lobby_, kGameStateProperty, d, 4);
}

void net_LobbyReportEnd(LobbyResultRecord* record) {
  if (!record) return;
  record->SendResult();
  record->SendGameState(kLobbyGameEnded);
}

void net_StartLobbyReport() {
  if (!dp_IsLobbyLaunched()) return;
  net_EndLobbyReport();
  if (const GameSetup* s = game_Setup())
    g_record = std::make_unique<LobbyResultRecord>(dp_GetLobby(), *s, net_State()->serverRole != 0);
}

void net_EndLobbyReport() {
  if (!g_record) return;
  net_LobbyReportEnd(g_record.get());
  g_record.reset();
}

bool net_OpenLobbyPage() { return pf::proc_OpenAddress(kLobbyPage); }

bool net_StartLobbyProgram() {
  const std::string self = pf::proc_ProgramPath();
  const size_t slash = self.find_last_of('/');
  if (slash == std::string::npos) return false;
  return pf::proc_StartProgram(self.substr(0, slash + 1) + kLobbyProgram);
}
