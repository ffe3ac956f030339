// What the menu screens ask of network play (net/), a layer above them: one entry per operation,
// named after it (sendNotify for net_SendNotify, request for cmsg_Request). Filled with the
// network's operations by the mode manager's calls (shell/scr_calls.cpp); a test may replace an
// entry and put it back.
#pragma once
#include <cstdint>

struct ForcePool;
struct NetSessionState;
struct PeerRecord;

struct ScreenNetServices {
  // The link and the peer.
  int32_t (*getLinkState)();
  int32_t (*getPeerScreenMode)();
  bool (*clientPlayerFlag)();
  void (*sendScreenMode)(int32_t mode);
  void (*setPauseFlags)(uint8_t value, uint8_t flag);
  void (*sendChat)(const char* text, int32_t colour);
  int32_t (*sendNotify)(int32_t code);
  void (*request)(int16_t code);
  // The game set-up and the client's options.
  void (*publishGameSetup)();
  void (*gateGameSetup)();
  void (*sendClientOptions)();
  bool (*requestGameFile)();
  uint8_t (*strategicResultFlag)();
  // The battle groups of both sides before a battle.
  void (*sendBattleGroupRoster)();
  void (*sendForcePoolUnits)(const ForcePool& pool);
  void (*sendGroupsReady)();
  void (*sendTeamNames)(int32_t group);
  void (*setPeerGroupsReady)(uint8_t value);
  bool (*waitGroupsReady)();
  void (*setBattleSendFlag)(PeerRecord* peer);
  // The network screen: the session record, the providers and sessions of the transport, the
  // link, the lobby, the shared set-up's text fields, the start and the player's name.
  NetSessionState* (*state)();
  bool (*enumProviders)();
  bool (*hasProvider)(int32_t kind);
  bool (*initializeConnection)(int32_t kind);
  bool (*getOwnAddresses)(char* first, char* second);
  bool (*enumSessions)();
  int32_t (*countSessions)();
  const char* (*getSessionName)(int32_t index);
  int32_t (*getSessionKindCode)(int32_t index);
  uint8_t (*getSessionHostSide)(int32_t index);
  bool (*createSession)();
  bool (*joinSession)(int32_t index);
  int32_t (*connectToSession)();
  void (*updateSessionName)(const char* gameFileName, int32_t kindCode, int32_t hostSide);
  void (*closeSession)();
  void (*connectionLost)();
  int32_t (*gameKindCode)(int32_t gameKind, bool variant);
  int32_t (*openLink)();
  void (*markClientGone)();
  bool (*isLobbyLaunched)();
  void (*endLobbyReport)();
  bool (*openLobbyPage)();
  bool (*startLobbyProgram)();
  void (*putText)(uint8_t* field, const char* text, int32_t n);
  void (*copyPeerText)(char* out, const uint8_t* field, int32_t n);
  void (*sendGameStart)();
  void (*startGame)();
  void (*playerName)();
  void (*gatePlayerName)();
};
ScreenNetServices& scr_NetServices();
