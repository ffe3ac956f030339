// The bridge library's exports and lifecycle: join the relay, install the interposer into the
// game folder as the platform socket library, run the loopback bridge, end cleanly.
#include "lanbridge/tqlan.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <thread>

#include "lanbridge/launcher_header.h"
#include "lanbridge/session.h"
#include "platform/launcher/user.h"
#include "platform/loader/loader.h"

namespace fs = std::filesystem;

namespace lan {
namespace {

bool g_attached = false;

void PumpTimerProc(uint32_t) { PumpLink(0); }

int32_t OnConfirmed(int32_t id, int32_t, int32_t) {
  Session& s = session();
  if (id != s.relayId) return 0;
  s.relayAnswered = true;
  s.active = true;
  return 0;
}

int32_t OnClosed(int32_t id, int32_t kind, int32_t);

// Opens the link to the relay and gives it the callbacks; the relay address id, 0 on failure.
int32_t LinkToRelay() {
  Session& s = session();
  int32_t id = ConnectTo(s.linkSocket, s.relayHost.c_str(), s.relayPort);
  if (id == 0) return 0;
  SetEventCallback(id, kEventConfirmed, OnConfirmed);
  SetEventCallback(id, kEventPeerClose, OnClosed);
  SetEventCallback(id, kEventTimedOut, OnClosed);
  SetReceiveCallback(id, RelayReceiveCallback);
  return id;
}

void QueueJoin(const std::string& group) {
  uint8_t join[kGroupJoinSize] = {};
  std::memcpy(join, group.data(), std::min(group.size(), size_t(kGroupTextField - 1)));
  std::memcpy(join + 68, "NoName", 6);
  QueueMessage(session().relayId, join, kGroupJoinSize, kGroupJoin);
}

// The relay closed the link, refused it or stopped answering. A refusal for want of room ends the
// session with its reason; a relay that answered before and has lost the link (restarted, or gone
// for a while) is joined again, group and all, while the session lasts.
int32_t OnClosed(int32_t id, int32_t kind, int32_t) {
  Session& s = session();
  if (id != s.relayId) return 0;
  uint32_t refusal = link_Refusal(id);
  if (refusal == kRefusedFull || refusal == kRefusedTooMany) {
    std::printf("TQLAN: the relay refused this machine: %s\n", refusal == kRefusedFull
                                                                   ? "the relay has no room for another member"
                                                                   : "too many links from this address");
    std::fflush(stdout);
    s.active = false;
    return 0;
  }
  const bool lost = kind == kEventTimedOut || refusal == kRefusedUnknownLink;
  if (!lost || !s.active || (kind == kEventTimedOut && !s.relayAnswered)) {
    s.active = false;
    return 0;
  }
  std::printf("TQLAN: the link to the relay was lost; joining it again\n");
  std::fflush(stdout);
  int32_t again = LinkToRelay();
  if (again == 0) {
    s.active = false;
    return 0;
  }
  s.relayId = again;
  std::string group;
  {
    std::lock_guard lock(s.textMutex);
    group = s.group;
  }
  if (!group.empty()) QueueJoin(group);
  return 0;
}

// Makes a read-only copy replaceable or deletable.
void SetNormal(const fs::path& p) {
  std::error_code ec;
  fs::permissions(p, fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::add, ec);
}

std::string ChooseOwnAddressText() {
  const ws::Api& api = link_Sockets();
  char name[128] = {};
  if (api.gethostname(name, 128) != 0) return {};
  ws::HostEnt* he = api.gethostbyname(name);
  if (!he || !he->addr_list) return name;
  uint32_t addrs[32];
  int n = 0;
  for (; n < 32 && he->addr_list[n]; ++n) std::memcpy(&addrs[n], he->addr_list[n], 4);
  uint32_t chosen;
  if (!own_ChooseAddress(addrs, n, &chosen)) return name;
  uint8_t b[4];
  std::memcpy(b, &chosen, 4);
  char dotted[16];
  std::snprintf(dotted, sizeof dotted, "%u.%u.%u.%u", b[0], b[1], b[2], b[3]);
  return dotted;
}

bool StartsNoCase(const char* text, const char* prefix) {
  for (; *prefix; ++text, ++prefix)
    if (std::tolower(static_cast<unsigned char>(*text)) != std::tolower(static_cast<unsigned char>(*prefix)))
      return false;
  return true;
}

// Strips one trailing separator.
std::string StripOne(const char* folder) {
  std::string f = folder;
  if (!f.empty() && (f.back() == '/' || f.back() == '\\')) f.pop_back();
  return f;
}

}  // namespace

// Makes sure a file goes away at the next restart: the platform's delayed deletion (nothing to do
// here) and a "NUL=" line opening the "[rename]" section of the Windows folder's wininit.ini.
int DeleteFileAtReboot(const std::string& path) {
  SetNormal(path);
  fs::path winDir = pf::ldr_WindowsFolder();
  fs::path target = winDir / "wininit.ini";
  fs::path temp;
  FILE* tmp = nullptr;
  for (unsigned n = 1; n < 0x10000 && !tmp; ++n) {
    char name[32];
    std::snprintf(name, sizeof name, "WIN%04X.TMP", n);
    temp = winDir / name;
    tmp = std::fopen(temp.c_str(), "wx");
  }
  if (!tmp) return 0;
  std::fclose(tmp);
  tmp = std::fopen(temp.c_str(), "r+");
  if (!tmp) {
    std::remove(temp.c_str());
    return 0;
  }
  FILE* old = std::fopen(target.c_str(), "r");
  char piece[256];
  if (old) {
    while (std::fgets(piece, sizeof piece, old)) {
      if (StartsNoCase(piece, "[rename]")) break;
      std::fputs(piece, tmp);
    }
  }
  std::fprintf(tmp, "[rename]\n");
  std::fprintf(tmp, "NUL=%s\n", path.c_str());
  if (old) {
    while (std::fgets(piece, sizeof piece, old)) std::fputs(piece, tmp);
    std::fclose(old);
  }
  bool written = std::fclose(tmp) == 0;
  std::error_code ec;
  if (!written || (old && !fs::remove(target, ec))) {
    fs::remove(temp, ec);
    return 0;
  }
  fs::rename(temp, target, ec);
  return ec ? 0 : 1;
}

}  // namespace lan

using namespace lan;

extern "C" {

__attribute__((visibility("default"))) int32_t TQLanInit(const char* relayHost, int32_t relayPort) {
  Session& s = session();
  {
    std::lock_guard lock(s.textMutex);
    s.group.clear();
    s.groupReserved = 0;
  }
  LinkSocket* sock = OpenLinkSocket(0);
  if (!sock) return 0;
  s.linkSocket = sock;
  s.relayHost = relayHost ? relayHost : "";
  s.relayPort = relayPort;
  s.relayAnswered = false;
  if (!relayHost) return 0;
  int32_t id = LinkToRelay();
  if (id == 0) return 0;
  s.relayId = id;
  s.timerId = pf::tmr_Set(20, PumpTimerProc);
  std::string own = ChooseOwnAddressText();
  {
    std::lock_guard lock(s.textMutex);
    s.ownAddress = own;
    s.interposerPath.clear();
    s.secondLibraryPath.clear();
  }
  s.active = true;
  return 1;
}

__attribute__((visibility("default"))) int32_t TQLanPreLaunch(const char* gameFolder, const char* group) {
  Session& s = session();
  if (!gameFolder || !s.active || !group || !*group) return 0;
  std::string folder = StripOne(gameFolder);
  // An empty text names no folder: the folder change fails and the current folder stays, so the log,
  // the interposer and its restart entry go there, never to the root.
  if (!*gameFolder) {
    std::error_code ec;
    folder = fs::current_path(ec).string();
    if (ec) return 0;
  }
  // What the wire and the paths can hold; longer texts are refused.
  if (std::strlen(group) > size_t(kGroupTextField - 1) || folder.size() + 12 > size_t(kPathMax) ||
      s.moduleFolder.size() + 9 > size_t(kPathMax))
    return 0;
  {
    std::lock_guard lock(s.textMutex);
    s.group = group;
  }
  QueueJoin(group);
  {
    std::lock_guard lock(s.textMutex);
    s.gameFolder = folder;
    s.interposerPath = folder + "/wsock32.dll";
    s.secondLibraryPath = folder + "/ws2_32.dll";
  }
  std::error_code ec;
  fs::current_path(folder.empty() ? fs::path("/") : fs::path(folder), ec);
  SetNormal(s.interposerPath);
  SetNormal(s.secondLibraryPath);
  SetNormal("tqlan.log");
  if (FILE* log = std::fopen("tqlan.log", "w")) {
    std::fprintf(log, "group = '%s' / gamedir = '%s'\n", group, gameFolder);
    std::fclose(log);
  }
  fs::copy_file(s.moduleFolder + "/tqws.dll", s.interposerPath, fs::copy_options::overwrite_existing, ec);
  if (ec) return 0;
  DeleteFileAtReboot(s.interposerPath);
  // One bridge thread at a time: a thread still starting or running goes on serving.
  if (s.bridgeThread.joinable() && s.bridgeExited) s.bridgeThread.join();
  if (!s.bridgeThread.joinable()) {
    s.bridgeExited = false;
    s.bridgeThread = std::thread(LoopbackBridgeThread);
  }
  // The game starts after this returns: its first sockets show themselves to a bridge that listens.
  for (int i = 0; i < 200 && !s.bridgeRunning && !s.bridgeExited; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  return 1;
}

__attribute__((visibility("default"))) int32_t TQLanEndSession() {
  Session& s = session();
  s.active = false;
  if (s.timerId) {
    pf::tmr_Kill(s.timerId);
    s.timerId = 0;
  }
  std::error_code ec;
  for (const std::string& p : {s.interposerPath, s.secondLibraryPath}) {
    if (p.empty()) continue;
    SetNormal(p);
    fs::remove(p, ec);
  }
  // The bridge thread sees the cleared flag within one cycle; its socket is closed only after it
  // has ended, so the descriptor cannot be reused under it.
  if (s.bridgeThread.joinable()) s.bridgeThread.join();
  ws::Socket sock = s.bridgeSocket.exchange(ws::kInvalidSocket);
  if (sock != ws::kInvalidSocket) link_Sockets().closesocket(sock);
  std::this_thread::sleep_for(std::chrono::milliseconds(10));
  return 0;
}

// The loader's attach check: the library refuses to load when Windows Sockets cannot start.
__attribute__((visibility("default"))) int pf_attached() { return g_attached ? 1 : 0; }

__attribute__((visibility("default"))) void* pf_ordinal(int ordinal) {
  switch (ordinal) {
    case 1:
      return reinterpret_cast<void*>(&TQLanInit);
    case 2:
      return reinterpret_cast<void*>(&TQLanPreLaunch);
    case 3:
      return reinterpret_cast<void*>(&TQLanEndSession);
    default:
      return nullptr;
  }
}
}

namespace lan {
Session& session() {
  static Session s;
  return s;
}

namespace {
// Process attach and detach.
struct Attach {
  Attach() {
    g_attached = StartWinsock();
    std::string self = pf::ldr_PathOfAddress(reinterpret_cast<const void*>(&TQLanInit));
    auto slash = self.find_last_of('/');
    session().moduleFolder = slash == std::string::npos ? std::string() : self.substr(0, slash);
  }
  ~Attach() {
    // A bridge thread still running when the library goes away is ended first.
    Session& s = session();
    if (s.bridgeThread.joinable()) {
      s.active = false;
      s.bridgeThread.join();
    }
  }
} g_attach;
}  // namespace
}  // namespace lan
