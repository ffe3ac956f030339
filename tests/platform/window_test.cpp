// The window stand-in: the input script, paint requests, the frame dump and the single instance.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "platform/headless/headless.h"
#include "platform/thread/thread.h"
#include "platform/window/window.h"

namespace {

std::vector<pf::WindowMessage> Drain() {
  std::vector<pf::WindowMessage> out;
  pf::WindowMessage m;
  while (pf::win_PeekMessage(&m, true) && m.message != pf::kMsgPaint) out.push_back(m);
  return out;
}

TEST(WindowTest, ScriptItemsBecomeMessagesWhenDue) {
  pf::hl_LoadScriptText(
      "# a comment\n"
      "0 key 65\n"
      "0 click 10 20 right\n"
      "0 command 40045\n"
      "0 close\n"
      "100000 key 66\n"
      "answer yes\n");
  pf::hl_StartClock();
  const auto got = Drain();
  const uint32_t want[] = {pf::kMsgKeyDown,   pf::kMsgChar,    pf::kMsgKeyUp,     pf::kMsgRButtonDown,
                           pf::kMsgRButtonUp, pf::kMsgCommand, pf::kMsgSysCommand};
  ASSERT_EQ(got.size(), std::size(want));
  for (size_t i = 0; i < got.size(); ++i) EXPECT_EQ(got[i].message, want[i]) << i;
  EXPECT_EQ(got[1].wparam, static_cast<uintptr_t>('a'));
  EXPECT_EQ(pf::win_PointX(got[3].lparam), 10);
  EXPECT_EQ(pf::win_PointY(got[3].lparam), 20);
  EXPECT_EQ(got[5].wparam, 40045u);
  EXPECT_EQ(got[6].wparam, pf::kSysClose);
  EXPECT_TRUE(pf::hl_HasTimedItems());  // the late key is not due yet
  EXPECT_GT(pf::hl_MsUntilNext(), 90000u);
  std::string word, text;
  ASSERT_TRUE(pf::hl_TakeAnswer(&word, &text));
  EXPECT_EQ(word, "yes");
  EXPECT_FALSE(pf::hl_TakeAnswer(&word, &text));
  pf::hl_LoadScriptText("");
}

// A wait holds the items after it until its line is logged; lines logged before the previous wait
// was met do not count again, and the clock restarts at the wait's time.
TEST(WindowTest, WaitHoldsTheScriptUntilItsLineIsLogged) {
  pf::hl_LoadScriptText(
      "0 wait mode 11\n"
      "0 key 65\n"
      "0 wait mode 11\n"
      "5000 key 66\n"
      "5000 key 67\n");
  pf::hl_Log("mode 18");
  pf::hl_StartClock();
  EXPECT_TRUE(Drain().empty()) << "an unmet wait holds the key behind it";
  EXPECT_GT(pf::hl_MsUntilNext(), 0u) << "an unmet wait is looked at again, not spun on";
  EXPECT_LT(pf::hl_MsUntilNext(), 1000u);
  pf::hl_Log("mode 11");
  auto got = Drain();
  ASSERT_EQ(got.size(), 3u) << "the key after the first wait; the second wait needs a line of its own";
  EXPECT_EQ(got[0].wparam, static_cast<uintptr_t>('A'));
  pf::hl_Log("mode 11");
  EXPECT_TRUE(Drain().empty()) << "the items after a met wait keep their spacing from it";
  EXPECT_GT(pf::hl_MsUntilNext(), 4000u);
  pf::hl_LoadScriptText("");
}

TEST(WindowTest, KeyStateFollowsTheScriptAndQuitEndsWaiting) {
  pf::hl_LoadScriptText("0 keydown 17\n0 down 1 1\n");
  pf::hl_StartClock();
  Drain();
  EXPECT_TRUE(pf::win_KeyIsDown(pf::kVkControl));
  EXPECT_TRUE(pf::win_KeyPressedSince(pf::kVkLButton));
  EXPECT_FALSE(pf::win_KeyPressedSince(pf::kVkLButton));  // cleared by the query
  pf::hl_LoadScriptText("0 keyup 17\n0 up 1 1\n");
  Drain();
  EXPECT_FALSE(pf::win_KeyIsDown(pf::kVkControl));
  pf::win_PostQuit(0);
  pf::WindowMessage m;
  EXPECT_FALSE(pf::win_GetMessage(&m));
  EXPECT_EQ(m.message, pf::kMsgQuit);
  // Headless with nothing left to arrive: waiting ends as a quit instead of hanging.
  EXPECT_FALSE(pf::win_GetMessage(&m));
}

TEST(WindowTest, PresentedFrameIsDumpedAsPng) {
  std::vector<uint16_t> pixels(4 * 3, 0xF800);  // red in 5-6-5
  pixels[0] = 0x001F;                           // blue
  pf::win_Present(pixels.data(), 4, 3, 8, true);
  int w, h;
  bool rgb565;
  ASSERT_NE(pf::win_LastFrame(&w, &h, &rgb565), nullptr);
  EXPECT_EQ(w, 4);
  EXPECT_TRUE(rgb565);
  const std::string path = "/tmp/qv5-window-test-" + std::to_string(getpid()) + ".png";
  ASSERT_TRUE(pf::win_DumpPrimary(path));
  std::ifstream in(path, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_GT(bytes.size(), 8u);
  EXPECT_EQ(bytes.substr(1, 3), "PNG");
  std::remove(path.c_str());
  EXPECT_FALSE(pf::win_DumpPrimary("/nonexistent-folder/x.png"));
}

// A frame is shown as a whole though only the rows that differ from the one shown are taken over:
// rows changed apart from each other, at either edge, and from a source whose rows are padded.
TEST(WindowTest, ShownFrameFollowsEveryChangedRow) {
  constexpr int kW = 3, kH = 6, kPitch = 5;  // pixels a row in the source, padding included
  std::vector<uint16_t> source(size_t(kPitch) * kH, 0xDEAD);
  const auto set = [&](int y, uint16_t v) { std::fill_n(&source[size_t(y) * kPitch], kW, uint16_t(v + y)); };
  const auto shownEquals = [&](const char* step) {
    int w = 0, h = 0;
    const uint16_t* shown = pf::win_LastFrame(&w, &h, nullptr);
    ASSERT_NE(shown, nullptr) << step;
    ASSERT_EQ(w, kW) << step;
    ASSERT_EQ(h, kH) << step;
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x)
        EXPECT_EQ(shown[y * kW + x], source[size_t(y) * kPitch + x]) << step << " at " << x << "," << y;
  };
  for (int y = 0; y < kH; ++y) set(y, 0x100);
  pf::win_Present(source.data(), kW, kH, kPitch * 2, true);
  shownEquals("first frame");
  const std::vector<std::vector<int>> changes = {{1, 4}, {0}, {5}, {2, 3}, {0, 5}};
  uint16_t base = 0x200;
  for (const std::vector<int>& rows : changes) {
    for (int y : rows) set(y, base);
    base += 0x100;
    pf::win_Present(source.data(), kW, kH, kPitch * 2, true);
    shownEquals(("rows " + std::to_string(rows.front()) + ".." + std::to_string(rows.back())).c_str());
  }
  source[size_t(2) * kPitch + 1] ^= 1;  // one pixel
  pf::win_Present(source.data(), kW, kH, kPitch * 2, true);
  shownEquals("one pixel");
}

TEST(WindowTest, SecondCopyFindsAndRaisesTheFirst) {
  const std::string name = "window-test-" + std::to_string(getpid());
  setenv("QV5_INSTANCE_NAME", name.c_str(), 1);
  EXPECT_FALSE(pf::win_FindRunning("TestClass"));
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  const std::string log = "/tmp/qv5-window-test-" + std::to_string(getpid()) + ".log";
  std::remove(log.c_str());
  const pid_t first = fork();
  if (first == 0) {
    setenv("QV5_EVENT_LOG", log.c_str(), 1);
    pf::win_ClaimInstance("TestClass");
    (void)!write(ready[1], "x", 1);
    pf::WindowMessage m;
    for (int i = 0; i < 200; ++i) {  // serve raise requests for up to 2 s
      pf::win_PeekMessage(&m, true);
      pf::clk_Sleep(10);
    }
    _exit(0);
  }
  char c;
  ASSERT_EQ(read(ready[0], &c, 1), 1);
  EXPECT_TRUE(pf::win_FindRunning("TestClass"));
  EXPECT_FALSE(pf::win_FindRunning("OtherClass"));
  EXPECT_TRUE(pf::win_RaiseRunning("TestClass"));
  int status = 0;
  waitpid(first, &status, 0);
  std::ifstream in(log);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(text.find("raised by another copy"), std::string::npos);
  EXPECT_FALSE(pf::win_FindRunning("TestClass"));  // the lock went with the process
  std::remove(log.c_str());
  unsetenv("QV5_INSTANCE_NAME");
}

}  // namespace
