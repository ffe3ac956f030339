// What the game data asks of network play (net/), the layer above every other: one entry per
// operation, named after it (sideResult for net_SideResult). Filled with the network's operations by
// the battle's start and end on the game record (data/game_battle.cpp); a test may replace an entry.
#pragma once
#include <cstdint>

struct StrategicTurnBlock;

struct GameNetServices {
  // The game set-up of a run the lobby started.
  bool (*isLobbyLaunched)();
  // The network service's pass, and the strategic turn's exchange with the other player.
  int32_t (*service)();
  void (*exchangeStrategicTurn)(StrategicTurnBlock* block);
  uint8_t (*strategicResultFlag)();
  void (*setStrategicResultFlag)(uint8_t value);
  uint8_t (*sideResult)(int32_t side);
  void (*gateStrategicResult)(uint8_t entrySide0, uint8_t entrySide1);
  // The turn's commit: the host's save and the client's wait for it and its file.
  int32_t (*sendNotify)(int32_t code);
  uint8_t (*hostSavedFlag)();
  void (*setHostSavedFlag)(uint8_t value);
  bool (*requestGameFile)();
};
GameNetServices& game_NetServices();
