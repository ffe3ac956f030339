#include "net/net_link.h"

#include <cstring>
#include <string>
#include <vector>

#include "base/bytes.h"
#include "platform/headless/headless.h"
#include "net/dp.h"
#include "net/net.h"
#include "net/net_delta.h"
#include "net/net_file.h"
#include "net/net_gate.h"
#include "net/net_msg.h"
#include "net/smsg.h"
#include "shell/scr.h"
#include "shell/snd.h"
#include "sim/sim.h"

namespace {
constexpr int32_t kServerInputBytes = 60000;
constexpr int32_t kSoundLinkLost = 82;

struct ClientSlot {
  int32_t absent = 1;  // 0: a client is connected
  int32_t peerIndex = 0;
  std::vector<uint8_t> input;
  uint16_t inputLength = 0;
  int32_t connectTick = 0;
};
ClientSlot g_slot;
PeerRecord g_peer;
NetSendTap g_tap = nullptr;
// A non-null connection reference of the one client (the slot itself).
void* Connection() { return &g_slot; }
}  // namespace

PeerRecord* net_Peer() { return &g_peer; }
bool net_ClientAbsent() { return g_slot.absent != 0; }
bool net_IsClientPresent() { return !net_ClientAbsent(); }

void net_ConnectClient(int32_t playerId) {
  g_slot.absent = 0;
  g_slot.connectTick = 0;
  net_ResetPeer(0, Connection(), playerId);
}

void net_MarkClientGone() {
  g_slot.absent = 1;
  net_DropPeer(0);
}

void net_ResetPeer(int32_t index, void* connection, int32_t playerId) {
  PeerRecord& p = g_peer;
  p.peerIndex = index;
  p.connection = connection;
  p.playerId = playerId;
  std::memset(p.name, 0, sizeof p.name);
  std::memcpy(p.name, "Bozo", 4);
  p.flags = 0;
  p.transferFile = nullptr;
  p.pauseBits = 0;
  p.selectedTeamIndex = -1;
  p.unackedClocks = 0;
  p.battleReady = 0;
  net_FreeShadows(index);
}

void net_SetSendTap(NetSendTap tap) { g_tap = tap; }

void net_DropPeer(int32_t index) {
  g_peer.connection = nullptr;
  net_FreeShadows(index);
}

void net_StartTransport() {
  g_slot = ClientSlot{};
  g_slot.input.assign(kServerInputBytes, 0);
}

void net_StopTransport() {
  net_MarkClientGone();
  g_slot.input.clear();
  g_slot.input.shrink_to_fit();
}

void net_ServerPoll() {
  net_SendChangedBattleState();
  net_SendFileChunk();
  if (!dp_OwnPlayerCreated() || g_slot.input.empty()) return;
  while (!sim_IsNetworkDropped()) {
    int32_t size = kServerInputBytes;
    if (!dp_Receive(g_slot.input.data(), &size)) return;
    if (size <= 0) continue;
    if (size > kLargestClientMessage) continue;  // longer than any client message: dropped
    g_slot.inputLength = uint16_t(size);
    net_ServerDispatch(&g_peer);
  }
}

void net_ServerDispatch(PeerRecord* peer) {
  // Each dispatch works on its own copy: a handler may run a wait that polls again.
  std::vector<uint8_t> msg(g_slot.input.begin(), g_slot.input.begin() + g_slot.inputLength);
  g_slot.inputLength = 0;
  if (net_DispatchClientMessage(peer, msg.data(), int32_t(msg.size()))) return;
  net_Trace("Bad packet from %d\n", peer->peerIndex);
  if (scr_GetMode() == kModeEnterBattle) return;
  // Refused where it is seen: the guest leaves the session and the loss is shown.
  const uint32_t id = msg.size() >= 4 ? le::U32(msg.data()) : 0;
  dp_RefuseClient(
      ("a message it cannot send (id " + std::to_string(id) + ", " + std::to_string(msg.size()) + " bytes)").c_str());
}

bool net_ServerSend(PeerRecord* peer, const void* msg, int32_t length, bool guaranteed) {
  if (!peer || !peer->connection) return false;
  if (length < 0) length = net_ServerMessageSize(static_cast<const uint8_t*>(msg));
  if (g_tap) g_tap(static_cast<const uint8_t*>(msg), length);
  return dp_Send(msg, length, guaranteed);
}

bool cmsg_Send(const void* msg, int32_t length, bool guaranteed) {
  if (!net_IsClient()) return false;
  if (length < 0) length = net_ClientMessageSize(static_cast<const uint8_t*>(msg));
  if (g_tap) g_tap(static_cast<const uint8_t*>(msg), length);
  return dp_Send(msg, length, guaranteed);
}

void net_DropLink() {
  if (scr_GetMode() == kModeEnterBattle) return;
  snd_Play(kSoundLinkLost, false);
  sim_SetNetworkDropped(true);
}

void net_CloseConnection(int32_t) {
  const int32_t mode = scr_GetMode();
  pf::hl_Log("net closed the guest's connection in mode " + std::to_string(mode));
  if (mode != kModeEnterBattle) snd_Play(kSoundLinkLost, false);
  // The guest is told (its player leaves the session) and a game file on its way is given up.
  dp_DropClientPlayer();
  net_EndServerTransfer();
  net_MarkClientGone();
  // On the network and command screens the session stays open for another guest: the poll goes on
  // receiving. Elsewhere the dropped link makes the screen or the battle leave.
  if ((mode == kModeNetwork || mode == kModeCommand) && !sim_IsBattleActive()) return;
  sim_SetNetworkDropped(true);
}

void net_GateChat(const char* name, const char* text, int32_t colour, int32_t relay) {
  if (!net_IsServer() || !g_peer.connection || relay == 0) return;
  smsg_Chat(&g_peer, name, text, colour);
}
void net_GateVersion(const char* text) {
  if (g_peer.connection) smsg_Version(&g_peer, text);
}
void net_GateGameSpeed(int32_t setting) {
  if (g_peer.connection) smsg_GameSpeed(&g_peer, setting);
}
void net_GatePlayerName() {
  if (g_peer.connection) smsg_PlayerName(&g_peer);
}
void net_GatePause(uint8_t bits) {
  if (g_peer.connection && (g_peer.flags & kPeerMaySendBattle) && sim_IsBattleActive()) smsg_Pause(&g_peer, bits);
}

int32_t net_SendNotify(int32_t code) {
  if (!net_IsServer() || !net_IsClientPresent()) return 0;
  return smsg_Notify(&g_peer, code) ? 1 : 0;
}
