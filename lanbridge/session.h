// The bridge library's session state, shared by the exports, the pump timer, the link callbacks
// and the bridge thread.
#pragma once
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

#include "lanbridge/link.h"

namespace lan {

struct Session {
  std::atomic<bool> active{false};  // the session flag
  LinkSocket* linkSocket = nullptr;
  std::atomic<int32_t> relayId{0};
  std::string relayHost;  // as given to TQLanInit, for joining again
  int32_t relayPort = 0;
  bool relayAnswered = false;  // the relay confirmed a link of this session once
  uint32_t timerId = 0;
  std::mutex textMutex;    // guards the texts below against the bridge thread
  std::string ownAddress;  // dotted, or the host name when none qualifies
  std::string group;       // empty: nothing is forwarded
  uint32_t groupReserved = 0;
  std::string gameFolder, interposerPath, secondLibraryPath, moduleFolder;
  std::atomic<ws::Socket> bridgeSocket{ws::kInvalidSocket};
  std::atomic<bool> bridgeRunning{false};
  std::thread bridgeThread;
  std::atomic<bool> bridgeExited{true};  // the thread has returned (or none was started)
  uint64_t bridgeDropped = 0;            // loopback datagrams refused (not from the loopback)
  // Local ports the game's own sockets sent from through the bridge (host order): a relayed packet is
  // delivered only to one of them, never to another port of this machine.
  static constexpr int kMaxGamePorts = 64;
  std::mutex portMutex;
  uint16_t gamePorts[kMaxGamePorts] = {};
  int gamePortCount = 0;
  uint64_t relayDropped = 0;  // relayed packets naming a port the game never sent from
};
Session& session();

// Loopback bridge.
void LoopbackBridgeThread();
void ForwardToRelay(const uint8_t* datagram, int32_t length);
// Records a local port the game sent from (the oldest is forgotten when the table is full).
void NoteGamePort(uint16_t port);
bool IsGamePort(uint16_t port);
int32_t RelayReceiveCallback(const uint8_t* data, int32_t length, int32_t type, int32_t addressId, int32_t reserved);

}  // namespace lan
