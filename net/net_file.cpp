/*
 * Packs a file into a zlib container on disk, sends it chunk by chunk, and rebuilds it on the
 * receiving side. On the server net_WriteTransferFile writes the container and reopens it for
 * reading, and net_SendFileChunk then drains it. On the client net_BeginReceivedFile must come
 * first, net_ReceiveChunk appends chunks in strict sequence, and net_UnpackTransferFile reads the
 * container once the last chunk has closed it. Each direction keeps its state in one file-level
 * record whose open handle marks the transfer as running.
 */
#include "net/net_file.h"

#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "base/bytes.h"
#include "data/setup.h"
#include "net/net.h"
#include "net/net_link.h"
#include "net/net_msg.h"
#include "net/smsg.h"
#include "platform/fs/fs.h"
#include "shell/file.h"
#include "shell/in.h"
#include "shell/popup.h"
#include "shell/res.h"
#include "shell/scr.h"
#include "sim/sim.h"

namespace {
constexpr char kTransferName[] = "nettrans.kdb";
constexpr int32_t kSendingText = 31230;

struct Sending {
  std::FILE* file = nullptr;
  // The sequence number of the next chunk. A container of the largest size needs roughly 32,780
  // chunks of 512 bytes, so 16 bits do not wrap.
  uint16_t chunk = 0;
};
struct Receiving {
  std::FILE* file = nullptr;
  uint8_t kind = 0;
  uint32_t total = 0, received = 0;
  uint16_t expected = 0;
  bool begun = false;
};
Sending g_send;
Receiving g_receive;
// The banner's text when the sending began, shown again when it ends.
bool g_bannerKept = false;
char g_keptBanner[256] = {};

// Callers append a file name directly, so the folder path has to bring its own separator. An
// unknown folder gives an empty string, which leaves a bare file name.
std::string Folder(int32_t which) {
  const DirectoryRef* ref = file_GameFolder(which);
  const char* p = ref ? file_FolderPath(*ref) : nullptr;
  return p ? p : "";
}

bool ReadWhole(const std::string& path, std::vector<uint8_t>& out, uint32_t limit) {
  std::FILE* f = pf::fs_OpenStream(path, "rb");
  if (!f) return false;
  out.clear();
  uint8_t buf[65536];
  size_t n;
  bool ok = true;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) {
    // Tested before the append, so out never grows past the limit; a file of exactly the limit is
    // still accepted.
    if (out.size() + n > limit) {
      ok = false;
      break;
    }
    out.insert(out.end(), buf, buf + n);
  }
  std::fclose(f);
  return ok;
}

// A received file name must stay a plain name in its folder.
bool PlainName(const char* name) {
  if (!name || !*name) return false;
  if (std::strpbrk(name, "/\\:")) return false;
  return std::strstr(name, "..") == nullptr;
}
}  // namespace

std::string net_TransferPath() { return Folder(kFolderTemp) + kTransferName; }

bool net_WriteTransferFile(const char* sourcePath, uint8_t kind) {
  std::vector<uint8_t> raw;
  if (!sourcePath || !ReadWhole(sourcePath, raw, kTransferRawMax)) return false;
  uLongf packedSize = compressBound(uLong(raw.size()));
  std::vector<uint8_t> packed(packedSize);
  // compress replaces packedSize with the stream's real length, so from here on it no longer means
  // the size of the buffer.
  if (compress(packed.data(), &packedSize, raw.data(), uLong(raw.size())) != Z_OK) return false;
  std::FILE* f = pf::fs_OpenStream(net_TransferPath(), "wb");
  if (!f) return false;
  uint8_t head[9];
  head[0] = kind;
  le::PutU32(head + 1, uint32_t(raw.size()));
  le::PutU32(head + 5, uint32_t(packedSize));
  const bool written = std::fwrite(head, 1, 9, f) == 9 && std::fwrite(packed.data(), 1, packedSize, f) == packedSize;
  // Buffered bytes may fail to reach the disk until the close, so its result counts as much as the
  // writes.
  if (std::fclose(f) != 0 || !written) return false;
  if (net_TransferRunning()) return true;
  g_send.file = pf::fs_OpenStream(net_TransferPath(), "rb");
  if (!g_send.file) return false;
  g_send.chunk = 0;
  // The announced size includes the 9 header bytes: a stream of 1000 bytes is announced as 1009
  // and goes out as chunks of 512 and 497.
  smsg_FileBegin(net_Peer(), net_TransferPath().c_str(), 9 + uint32_t(packedSize), kind);
  return true;
}

std::string net_SavedGamePath() {
  const GameSetup* s = game_Setup();
  return s ? Folder(kFolderSave) + s->fileName : std::string();
}

void net_OfferGameFile() {
  if (!net_IsServer() || net_TransferRunning()) return;  // one transfer at a time
  if (!game_Setup()) return;
  const std::string source = net_SavedGamePath();
  if (!net_WriteTransferFile(source.c_str(), kTransferSavedGame)) return;
  // Set after the container is ready, so a failed pack leaves both the state and the banner
  // untouched.
  net_State()->serverTransferState = 1;
  StatusBanner* banner = scr_Banner();
  if (!banner) return;
  g_bannerKept = banner->visible != 0;
  if (g_bannerKept) std::snprintf(g_keptBanner, sizeof g_keptBanner, "%s", banner->text);
  banner->ShowMessage(res_GetString(kSendingText), scr_PrimaryPort(), nullptr);
  banner->SetVisible(true);
  scr_Present();
}

void net_SendGameFileLoop() {
  NetSessionState* st = net_State();
  while (st->serverTransferState == 1) {
    if (in_EscapeDown() || sim_IsNetworkDropped()) {
      net_CloseConnection(0);
      return;
    }
    // net_SendFileChunk drops the handle when nothing is left to read, while the state stays 1;
    // that pairing is how the loop recognises a finished sending.
    if (!g_send.file) {
      net_EndServerTransfer();
      const GameSetup* s = game_Setup();
      if (s && s->gameKind == 1) pf::fs_Delete(net_SavedGamePath());
      return;
    }
    // Sends the next chunk and takes what the client sent meanwhile.
    net_ServerPoll();
  }
}

void net_EndServerTransfer() {
  NetSessionState* st = net_State();
  // Worked out before the handle and state are cleared. When nothing was being sent, the banner
  // and the container are left alone.
  const bool sending = st->serverTransferState == 1 || g_send.file;
  if (g_send.file) std::fclose(g_send.file);
  g_send = Sending{};
  st->serverTransferState = 0;
  if (!sending) return;
  if (StatusBanner* banner = scr_Banner()) {
    if (g_bannerKept) banner->ShowMessage(g_keptBanner, scr_PrimaryPort(), nullptr);
    banner->SetVisible(g_bannerKept);
  }
  g_bannerKept = false;
  pf::fs_Delete(net_TransferPath());
}

bool net_TransferRunning() { return g_send.file != nullptr; }

void net_SendFileChunk() {
  if (!g_send.file) return;
  uint8_t buf[kTransferChunkMax];
  const size_t n = std::fread(buf, 1, sizeof buf, g_send.file);
  // The end shows as an empty read, one call after the last data: a container of 1024 bytes takes
  // two chunks, and the third call closes it.
  if (n == 0) {
    std::fclose(g_send.file);
    g_send.file = nullptr;
    return;
  }
  smsg_FileChunk(net_Peer(), buf, int32_t(n), g_send.chunk++);
}

bool net_BeginReceivedFile(uint8_t kind, uint32_t total) {
  // The container is the header and a zlib stream of at most the raw limit.
  if (kind != kTransferSavedGame || total < 9 || total > 9 + compressBound(kTransferRawMax)) return false;
  if (g_receive.file) std::fclose(g_receive.file);
  g_receive = Receiving{};
  g_receive.file = pf::fs_OpenStream(net_TransferPath(), "wb");
  if (!g_receive.file) return false;
  g_receive.kind = kind;
  g_receive.total = total;
  net_SetExpectedTransfer(total);
  return true;
}

void net_SetFileChunkSeen() {
  if (g_receive.file) g_receive.begun = true;
}

bool net_ReceiveChunk(uint16_t sequence, const uint8_t* bytes, int32_t count) {
  if (!g_receive.file) return false;
  if (sequence != g_receive.expected) return false;
  // received never exceeds total, so the subtraction cannot wrap. With 512 of 1009 bytes in, a
  // count of 497 passes and 498 is refused.
  if (count < 0 || count > kTransferChunkMax || uint32_t(count) > g_receive.total - g_receive.received) return false;
  if (std::fwrite(bytes, 1, size_t(count), g_receive.file) != size_t(count)) return false;
  g_receive.received += uint32_t(count);
  g_receive.expected++;
  // Closing on the last byte flushes the container for net_UnpackTransferFile and makes
  // net_ReceivedFileOpen false; begun and received keep their values.
  if (g_receive.received == g_receive.total) {
    std::fclose(g_receive.file);
    g_receive.file = nullptr;
  }
  return true;
}

bool net_ReceivedFileOpen() { return g_receive.file != nullptr; }
bool net_ReceiveBegun() { return g_receive.begun; }
uint32_t net_ReceivedBytes() { return g_receive.received; }

bool net_UnpackTransferFile() {
  std::vector<uint8_t> container;
  const bool read = ReadWhole(net_TransferPath(), container, 9 + compressBound(kTransferRawMax));
  // Deleted as soon as it is read, whatever the outcome below, so a second unpack needs a new
  // transfer.
  pf::fs_Delete(net_TransferPath());
  if (!read || container.size() < 9) return false;
  const uint32_t rawSize = le::U32(&container[1]), packedSize = le::U32(&container[5]);
  if (rawSize > kTransferRawMax || packedSize != container.size() - 9) return false;
  GameSetup* s = game_Setup();
  if (!s || !PlainName(s->fileName)) return false;
  // An empty game still gets a buffer of one byte, so that zlib is handed a real pointer.
  std::vector<uint8_t> raw(rawSize ? rawSize : 1);
  uLongf n = rawSize;
  // n goes in as the room available and comes back as the bytes produced, which must match the
  // header's raw size exactly.
  if (uncompress(raw.data(), &n, &container[9], packedSize) != Z_OK || n != rawSize) return false;
  const std::string target = net_SavedGamePath();
  std::FILE* f = pf::fs_OpenStream(target, "wb");
  if (!f) return false;
  const bool written = std::fwrite(raw.data(), 1, rawSize, f) == rawSize;
  return std::fclose(f) == 0 && written;
}

// Unlike net_EndServerTransfer, this leaves serverTransferState, the visible banner and the
// container on disk as they are.
void net_ResetTransfer() {
  if (g_send.file) std::fclose(g_send.file);
  if (g_receive.file) std::fclose(g_receive.file);
  g_send = Sending{};
  g_receive = Receiving{};
  g_bannerKept = false;
}
