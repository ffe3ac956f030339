// The game file transfer: the container written by the server, taken chunk by chunk on the
// client and unpacked; and the refusals of bad announcements, chunks, containers and names.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "../shell/pref_fixture.h"
#include "base/bytes.h"
#include "data/setup.h"
#include "net/chandlers.h"
#include "net/net.h"
#include "net/net_file.h"
#include "net/net_link.h"
#include "net/net_msg.h"
#include "net/smsg.h"
#include "data/game.h"
#include "data/game_types.h"
#include "Tools/qd.h"
#include "platform/display/display.h"
#include "shell/colour.h"
#include "shell/dd.h"
#include "shell/file.h"
#include "shell/popup.h"
#include "shell/res.h"
#include "shell/scr.h"
#include "sim/sim.h"

namespace {
namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

Bytes ReadBytes(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}
void WriteBytes(const fs::path& p, const Bytes& b) {
  std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
}
// Bytes that do not pack smaller.
Bytes Noise(size_t n) {
  Bytes b(n);
  uint32_t x = 12345;
  for (auto& v : b) v = uint8_t((x = x * 1103515245u + 12345u) >> 24);
  return b;
}

struct TransferTest : ::testing::Test {
  fs::path root, start;
  void SetUp() override {
    testkit::OpenTexts();
    start = fs::current_path();
    root = testkit::TestFolder("qv5_transfer_");
    for (const char* f : {"Videos", "Temp", "LocalFX", "Games/Save", "Games/Battles", "Graphics", "Data/HELP",
                          "Data/Battles", "Data/Ops", "Data/Campaign", "Data/Bootcamp", "Maps"})
      fs::create_directories(root / f);
    fs::current_path(root);
    ASSERT_EQ(file_InitDirectorySlots(), 0);
    file_MakeGameFolders();
    game_CreateSetup();
    game_Setup()->network = 1;
    std::strcpy(game_Setup()->fileName, "Tiny.sav");
    net_ResetState();
    net_ResetTransfer();
  }
  void TearDown() override {
    net_ResetTransfer();
    game_Setup()->network = 0;
    net_ResetState();
    file_FreeGameFolders();
    file_FreeFolderPaths();
    fs::current_path(start);
    fs::remove_all(root);
  }
  // Hands the container to the client side in chunks, as the server's messages would.
  static void Deliver(const Bytes& container) {
    NetPacket begin = smsg_PackFileBegin("nettrans.kdb", uint32_t(container.size()), kTransferSavedGame);
    ASSERT_TRUE(net_DispatchServerMessage(begin.data, begin.length));
    uint16_t seq = 0;
    for (size_t at = 0; at < container.size(); at += kTransferChunkMax) {
      const int32_t n = int32_t(std::min<size_t>(kTransferChunkMax, container.size() - at));
      NetPacket chunk = smsg_PackFileChunk(container.data() + at, n, seq++);
      ASSERT_EQ(chunkHandler(chunk), 0);
    }
  }
  static int32_t chunkHandler(const NetPacket& p) { return chandlers_FileChunk(p.data, p.length); }
};

TEST_F(TransferTest, AnIncompressibleSavedGameTravelsWholeAndASecondRequestStartsNothing) {
  const Bytes game = Noise(3000);
  WriteBytes(root / "Games/Save/Tiny.sav", game);
  net_State()->serverRole = 1;
  net_StartTransport();
  net_ConnectClient(0x100);
  net_OfferGameFile();
  ASSERT_TRUE(net_TransferRunning());
  EXPECT_EQ(net_State()->serverTransferState, 1);
  const Bytes container = ReadBytes(root / "Temp/nettrans.kdb");
  ASSERT_GT(container.size(), 9u);
  EXPECT_EQ(container[0], kTransferSavedGame);
  EXPECT_EQ(le::U32(&container[1]), 3000u);
  EXPECT_EQ(le::U32(&container[5]), container.size() - 9);

  // A request while the transfer runs leaves the container as it is.
  WriteBytes(root / "Games/Save/Tiny.sav", Noise(10));
  net_OfferGameFile();
  EXPECT_EQ(ReadBytes(root / "Temp/nettrans.kdb"), container);
  net_ResetTransfer();
  net_MarkClientGone();
  net_StopTransport();

  // The client's side: chunks in order, the file closes at the announced total, then it unpacks.
  fs::remove(root / "Games/Save/Tiny.sav");
  Deliver(container);
  EXPECT_FALSE(net_ReceivedFileOpen());
  EXPECT_EQ(net_ReceivedBytes(), container.size());
  ASSERT_TRUE(net_UnpackTransferFile());
  EXPECT_EQ(ReadBytes(root / "Games/Save/Tiny.sav"), game);
  EXPECT_FALSE(fs::exists(root / "Temp/nettrans.kdb"));
}

TEST_F(TransferTest, BadAnnouncementsChunksContainersAndNamesAreRefused) {
  EXPECT_FALSE(net_BeginReceivedFile(2, 100));          // not a saved game
  EXPECT_FALSE(net_BeginReceivedFile(1, 5));            // shorter than the header
  EXPECT_FALSE(net_BeginReceivedFile(1, 0xFFFFFFF0u));  // more than any game file packs into
  ASSERT_TRUE(net_BeginReceivedFile(1, 600));
  const Bytes part(512, 7);
  EXPECT_FALSE(net_ReceiveChunk(1, part.data(), 10));  // out of sequence
  EXPECT_EQ(net_ReceivedBytes(), 0u);
  NetPacket big = smsg_PackFileChunk(part.data(), 512, 0);
  be::PutU16(big.data + 6, 513);  // a count beyond the chunk's room
  EXPECT_EQ(chandlers_FileChunk(big.data, big.length), 1);
  EXPECT_TRUE(net_ReceiveChunk(0, part.data(), 512));
  EXPECT_FALSE(net_ReceiveChunk(1, part.data(), 100));  // past the announced total
  EXPECT_TRUE(net_ReceivedFileOpen());
  EXPECT_EQ(net_ReceivedBytes(), 512u);
  EXPECT_EQ(smsg_PackFileChunk(part.data(), 513, 0).length, 0);  // such a chunk is never built

  auto container = [](uint32_t raw, const Bytes& packed) {
    Bytes c(9, 0);
    c[0] = 1;
    le::PutU32(&c[1], raw);
    le::PutU32(&c[5], uint32_t(packed.size()));
    c.insert(c.end(), packed.begin(), packed.end());
    return c;
  };
  // A raw size over the limit, a stream that is not zlib, and a name that leaves its folder.
  net_ResetTransfer();
  Deliver(container(kTransferRawMax + 1, Bytes(20, 1)));
  EXPECT_FALSE(net_UnpackTransferFile());
  Deliver(container(100, Bytes(20, 1)));
  EXPECT_FALSE(net_UnpackTransferFile());
  EXPECT_FALSE(fs::exists(root / "Games/Save/Tiny.sav"));
  for (const char* name : {"../Tiny.sav", "Sub/Tiny.sav", "C:Tiny.sav", ""}) {
    const Bytes game = Noise(40);
    WriteBytes(root / "Games/Save/Source.sav", game);
    std::strcpy(game_Setup()->fileName, "Source.sav");
    net_State()->serverRole = 1;
    ASSERT_TRUE(net_WriteTransferFile((root / "Games/Save/Source.sav").c_str(), 1));
    const Bytes c = ReadBytes(root / "Temp/nettrans.kdb");
    net_ResetTransfer();
    std::strcpy(game_Setup()->fileName, name);
    Deliver(c);
    EXPECT_FALSE(net_UnpackTransferFile()) << name;
  }
  EXPECT_FALSE(fs::exists(root / "Tiny.sav"));
  EXPECT_FALSE(fs::exists(root / "Games/Save/Sub"));
}

TEST_F(TransferTest, TheClientsWaitForTheGameFileEndsWhenTheLinkDrops) {
  net_State()->serverRole = 0;
  sim_SetNetworkDropped(true);
  EXPECT_FALSE(net_RequestGameFile());
  EXPECT_EQ(net_State()->clientTransferState, 0);
  sim_SetNetworkDropped(false);
  game_Setup()->network = 0;  // not a network game: nothing is asked
  EXPECT_FALSE(net_RequestGameFile());
  EXPECT_EQ(net_State()->clientTransferState, 0);
}

// The client's game start asks for the game file; when the link drops during the wait it leaves
// with the ready marks cleared, the screen unchanged and nothing loaded or written.
TEST_F(TransferTest, AClientsGameStartWhoseLinkDropsLoadsNothingAndStaysOnItsScreen) {
  net_State()->serverRole = 0;
  game_Setup()->gameKind = 1;
  scr_SetLocalReady(1);
  scr_SetPeerReady(1);
  const int32_t mode = scr_GetMode();
  sim_SetNetworkDropped(true);
  net_StartGame();
  sim_SetNetworkDropped(false);
  EXPECT_EQ(scr_GetLocalReady(), 0);
  EXPECT_EQ(scr_GetPeerReady(), 0);
  EXPECT_EQ(scr_GetMode(), mode);
  EXPECT_EQ(net_State()->clientTransferState, 0);
  EXPECT_FALSE(fs::exists(root / "Games/Save/Tiny.sav"));
  ASSERT_NE(game_Current(), nullptr);
  EXPECT_EQ(game_Current()->settings.gameKind, GameSettings{}.gameKind);
}

// The server's sending loop runs the link until the whole container has gone, then ends the
// transfer: the banner shows its earlier text again, or goes when it was hidden, the container is
// deleted and, for a single battle, the saved game too; Escape or a dropped link close the client's
// connection instead.
TEST_F(TransferTest, TheServersSendingEndsWithTheBannerAsItWasAndTheTransferFilesDeleted) {
  struct Case {
    int32_t gameKind;
    bool bannerShown;
    bool savedGameKept;
  };
  net_State()->serverRole = 1;
  // The display, so that the banner can hold its text.
  pf::dsp_Register();
  pf::dsp_SetModes({{800, 600, 16, 60}});
  ASSERT_TRUE(dd_Init());
  qd_LoadPalette();
  qd_InitPensAndBrushes();
  qd_InitFonts();
  scr_CreateBanner();
  for (const Case c : {Case{1, true, false}, Case{2, false, true}}) {
    SCOPED_TRACE(c.gameKind);
    const Bytes game = Noise(1500);
    WriteBytes(root / "Games/Save/Tiny.sav", game);
    game_Setup()->gameKind = c.gameKind;
    StatusBanner* banner = scr_Banner();
    banner->SetText("Earlier");
    banner->SetVisible(c.bannerShown);
    net_StartTransport();
    net_ConnectClient(0x100);
    net_State()->linkState = kLinkUp;  // the handshake is done
    net_OfferGameFile();
    EXPECT_EQ(net_State()->serverTransferState, 1);
    EXPECT_TRUE(banner->visible);
    EXPECT_STREQ(banner->text, res_GetString(31230));
    EXPECT_EQ(net_Service(), 1);
    EXPECT_EQ(net_State()->serverTransferState, 0);
    EXPECT_FALSE(net_TransferRunning());
    EXPECT_EQ(bool(banner->visible), c.bannerShown);
    if (c.bannerShown) {
      EXPECT_STREQ(banner->text, "Earlier");
    }
    EXPECT_FALSE(fs::exists(root / "Temp/nettrans.kdb"));
    EXPECT_EQ(fs::exists(root / "Games/Save/Tiny.sav"), c.savedGameKept);
    net_MarkClientGone();
    net_StopTransport();
  }
  // A dropped link ends the loop with the connection closed and the sending given up.
  WriteBytes(root / "Games/Save/Tiny.sav", Noise(1500));
  net_StartTransport();
  net_ConnectClient(0x100);
  net_OfferGameFile();
  sim_SetNetworkDropped(true);
  net_SendGameFileLoop();
  sim_SetNetworkDropped(false);
  EXPECT_TRUE(net_ClientAbsent());
  EXPECT_FALSE(net_TransferRunning());
  EXPECT_EQ(net_State()->serverTransferState, 0);
  EXPECT_FALSE(fs::exists(root / "Temp/nettrans.kdb"));
  net_StopTransport();
  scr_DestroyBanner();
}

}  // namespace
