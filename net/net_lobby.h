// Reports of the network games of a lobby-launched run to the lobby (the end of the running report
// and the two ways into the outside lobby service are declared with the session in net.h).
#pragma once
#include <cstdint>

struct GameSetup;
namespace dpx {
class LobbyService;
}

constexpr int32_t kLobbyResultSize = 112;
constexpr int32_t kLobbyStateMessageSize = 52, kLobbyResultMessageSize = 160;
constexpr int32_t kLobbyGameStarted = 1, kLobbyGameEnded = 2;

// One network game as the lobby learns it: player block A is always the server's player, B the
// client's.
class LobbyResultRecord {
 public:
  // Fills the record from the set-up as this machine (server or client) sees it and sends the
  // game-state property "started".
  LobbyResultRecord(dpx::LobbyService* lobby, const GameSetup& setup, bool server);
  // Copies the scores into the blocks, fills the result codes and sends the result property.
  void SendResult();
  void SendGameState(int32_t state);
  // The 112 bytes the result property carries.
  const uint8_t* Result() const { return result_; }

  int32_t resultKnown = 0;
  int32_t scores[2] = {0, 0};  // block A, block B

 private:
  dpx::LobbyService* lobby_;
  int32_t gameKind_;
  uint8_t result_[kLobbyResultSize] = {};
};

// Reports the end of the record's game: its result, then the game-state property "ended".
void net_LobbyReportEnd(LobbyResultRecord* record);
// Start of a network game: in a lobby-launched run the running report ends and a new one starts.
void net_StartLobbyReport();
