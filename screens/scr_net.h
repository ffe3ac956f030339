// What the menu screens ask of network play (net/), a layer above them: one entry per operation,
// named after it (sendNotify for net_SendNotify, request for cmsg_Request). Filled with the
// network's operations by the mode manager's calls (shell/scr_calls.cpp); a test may replace an
// entry and put it back.
#pragma once
#include <cstdint>

struct ForcePool;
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
};
ScreenNetServices& scr_NetServices();
