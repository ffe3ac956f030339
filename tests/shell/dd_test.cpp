// The display: mode list, start-up, mode switches, surfaces, copies in both pixel formats,
// clipping, lost surfaces and the error texts.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/display/display.h"
#include "platform/loader/loader.h"
#include "shell/dd.h"
#include "shell/res.h"

namespace {

using pf::DdModeInfo;

// Opens the installation's texts, so that fatal boxes show their texts (inside death tests).
void OpenTexts() {
  // The installation the build wrote; tests run from the build folder.
  const char* game = std::getenv("QV5_GAME_DIR");
  // Without the variable the folder is "game", relative to the current folder.
  const std::string folder = game ? game : "game";
  // The last argument replaces a value that is already set. The variable has to be in place before
  // the library is opened on the next line.
  setenv("QV5_RESOURCE_FILE", (folder + "/QVResource.txt").c_str(), 1);
  res_OpenLibrary();
}

// Copies the sizes in node order, so a comparison also checks the sorting and any duplicates. It
// does not build the list: dd_BuildModeList or one of the searches has to run first.
std::vector<std::pair<uint32_t, uint32_t>> ListedSizes() {
  std::vector<std::pair<uint32_t, uint32_t>> out;
  for (const DisplayMode* m = dd_ModeList(); m; m = m->next) out.push_back({m->width, m->height});
  return out;
}

struct DisplayFixture : ::testing::Test {
  void SetUp() override { Reset({}); }
  void TearDown() override {
    dd_Shutdown();
    pf::dsp_SetModes({});
    // A test may have unregistered the module or put its own entry in its place, so it is
    // registered again for the tests that follow.
    pf::dsp_Register();
  }
  // Shuts down first, so that nothing built from the old modes or pixel format survives the
  // change. The counters are cleared last and cover only what the test does afterwards.
  void Reset(const std::vector<DdModeInfo>& modes, bool rgb565 = true) {
    dd_Shutdown();
    pf::dsp_Register();
    pf::dsp_SetModes(modes);
    pf::dsp_SetFormat565(rgb565);
    pf::dsp_ResetStats();
  }
};

TEST_F(DisplayFixture, ModeListKeepsSixteenBitModesOfMenuSizeByAscendingWidth) {
  // Three of the six drop out: 640 x 480 is below the menu size, and the 32-bit and 8-bit modes
  // have the wrong depth. The other three are reported out of order to show the sorting.
  Reset({{1024, 768, 16, 60},
         {800, 600, 16, 60},
         {640, 480, 16, 60},
         {1280, 1024, 16, 60},
         {1024, 768, 32, 60},
         {1600, 1200, 8, 60}});
  dd_BuildModeList();
  using Sizes = std::vector<std::pair<uint32_t, uint32_t>>;
  EXPECT_EQ(ListedSizes(), (Sizes{{800, 600}, {1024, 768}, {1280, 1024}}));
}

TEST_F(DisplayFixture, EqualWidthsKeepReportedOrderAndSearchFindsTheFirst) {
  // Three modes share the width 1024. Only the width is compared, so 1024 x 700 stays behind the
  // two taller ones because it was reported last.
  Reset({{1024, 768, 16, 75}, {800, 600, 16, 60}, {1024, 768, 16, 60}, {1024, 700, 16, 60}});
  DisplayMode* found = nullptr;
  // No call to dd_BuildModeList is needed before this, since the search builds the list itself.
  ASSERT_TRUE(dd_FindMode(1024, 768, &found));
  EXPECT_EQ(found->refreshRate, 75u);
  using Sizes = std::vector<std::pair<uint32_t, uint32_t>>;
  EXPECT_EQ(ListedSizes(), (Sizes{{800, 600}, {1024, 768}, {1024, 768}, {1024, 700}}));
  // The result pointer may be null when only the yes or no matters.
  EXPECT_FALSE(dd_FindMode(1152, 864, nullptr));
}

TEST_F(DisplayFixture, LargestModeIsGreatestInBothDirectionsLastInListOrder) {
  // An equal side does not prevent a replacement: 1280 x 1024 takes over from 1280 x 960 at the
  // same width. 1600 x 900 does not take over, because 900 is less than 1024.
  Reset({{800, 600, 16, 60}, {1280, 960, 16, 60}, {1280, 1024, 16, 60}, {1600, 900, 16, 60}});
  uint32_t w = 0, h = 0;
  DisplayMode* mode = nullptr;
  ASSERT_TRUE(dd_LargestMode(&w, &h, &mode));
  // 1600 x 900 is wider but not taller than 1280 x 1024.
  EXPECT_EQ(w, 1280u);
  EXPECT_EQ(h, 1024u);
  EXPECT_EQ(mode->width, 1280u);
  // The list is rebuilt by every search: compare what the nodes hold.
  EXPECT_EQ(dd_ModeFor(0, 0)->height, 1024u);
}

TEST_F(DisplayFixture, BestMenuModeWithoutAnyCandidateGivesZeroSizeAndTheFirstNode) {
  // Neither mode is 800 x 600, yet the call returns true. A caller can tell the miss only by the
  // size of 0 x 0, because the mode pointer is set to the first node, the narrowest one.
  Reset({{1280, 1024, 16, 60}, {1024, 768, 16, 60}});
  // Starting at 7 shows that the zeros below were written by the call and not left over.
  uint32_t w = 7, h = 7;
  DisplayMode* mode = nullptr;
  EXPECT_TRUE(dd_BestMenuMode(&w, &h, &mode));
  EXPECT_EQ(w, 0u);
  EXPECT_EQ(h, 0u);
  ASSERT_NE(mode, nullptr);
  EXPECT_EQ(mode->width, 1024u);

  Reset({{1024, 768, 16, 60}, {800, 600, 16, 60}});
  EXPECT_TRUE(dd_BestMenuMode(&w, &h, &mode));
  EXPECT_EQ(w, 800u);
  EXPECT_EQ(h, 600u);
}

TEST_F(DisplayFixture, InitWithoutTheModuleOrItsEntryFailsSilently) {
  // With no module to load, dd_Init just returns false. There is no fatal box, which would end the
  // test process.
  pf::dsp_Unregister();
  EXPECT_FALSE(dd_Init());
  EXPECT_EQ(dd_DirectDraw(), nullptr);

  // Now the module loads, but its lookup gives null for every name, so the entry point is missing.
  // dd_Init has to give up before it switches any mode.
  pf::ldr_RegisterBuiltin("ddraw.dll", [](const char*, int) -> void* { return nullptr; });
  EXPECT_FALSE(dd_Init());
  EXPECT_EQ(pf::dsp_Stats().setDisplayMode, 0);
}

// The parameter is true for 5-6-5 pixels and false for 5-5-5.
class DisplayFormat : public DisplayFixture, public ::testing::WithParamInterface<bool> {};

TEST_P(DisplayFormat, InitTakesTheScreenAndEndsInTheMenuMode) {
  const bool rgb565 = GetParam();
  Reset({{800, 600, 16, 60}, {1024, 768, 16, 60}}, rgb565);
  ASSERT_TRUE(dd_Init());
  EXPECT_EQ(dd_Is555(), !rgb565);
  Surface* primary = dd_PrimarySurface();
  EXPECT_EQ(primary->isPrimary, 1);
  EXPECT_EQ(primary->width, 800);
  EXPECT_EQ(primary->height, 600);
  // The pitch is in bytes: 800 pixels of 2 bytes make 1600. Rows may be padded, so the test allows
  // more, and pixel access elsewhere steps by pitch / 2.
  EXPECT_GE(primary->pitch, 1600);
  EXPECT_EQ(pf::dsp_Stats().cooperativeLevel, 0x13);
  EXPECT_EQ(pf::dsp_Stats().modeWidth, 800u);
  EXPECT_NE(dd_DirectDraw(), nullptr);

  // Already in the menu mode: nothing is switched.
  const int switches = pf::dsp_Stats().setDisplayMode;
  EXPECT_TRUE(dd_UseMenuMode());
  EXPECT_EQ(pf::dsp_Stats().setDisplayMode, switches);
}

// White depends on the format: all 16 bits in 5-6-5, but 0x7FFF in 5-5-5, where the top bit is
// unused. Low and high key are equal, so exactly one colour is transparent.
TEST_P(DisplayFormat, OffscreenSurfacesCarryWhiteAsSourceKey) {
  const bool rgb565 = GetParam();
  Reset({{800, 600, 16, 60}}, rgb565);
  ASSERT_TRUE(dd_Init());
  Surface s;
  ASSERT_TRUE(dd_CreateSurface(&s, 13, 5));
  EXPECT_EQ(s.width, 13);
  EXPECT_EQ(s.height, 5);
  EXPECT_EQ(s.isPrimary, 0);
  pf::DdSurfaceDesc d;
  ASSERT_EQ(s.surface->GetSurfaceDesc(&d), pf::kDdOk);
  EXPECT_EQ(d.srcBltKey.low, rgb565 ? 0xFFFFu : 0x7FFFu);
  EXPECT_EQ(d.srcBltKey.high, d.srcBltKey.low);
  int32_t w = 0, h = 0;
  EXPECT_TRUE(dd_SurfaceSize(&s, &w, &h));
  // Checks both sides in one number: 13 * 100 + 5 = 1305.
  EXPECT_EQ(w * 100 + h, 1305);
  EXPECT_TRUE(dd_ReleaseSurface(&s));
  EXPECT_EQ(s.surface, nullptr);
}

// Fills a surface with a pattern; white (the key) where (x + y) is even.
void Fill(Surface* s, uint16_t white, uint16_t base) {
  // The pixel pointer is valid only between lock and unlock, which is why it is cleared at the
  // end. A failed ASSERT leaves only this function, not the calling test.
  ASSERT_TRUE(dd_Lock(s));
  // Each pixel that is not white gets a value that tells its place: with base 0x100, x = 1 and y =
  // 2 give 0x100 + 32 + 1 = 0x121. A pixel copied to the wrong place therefore shows up.
  for (int y = 0; y < s->height; ++y)
    for (int x = 0; x < s->width; ++x)
      s->pixels[y * (s->pitch / 2) + x] = ((x + y) % 2 == 0) ? white : uint16_t(base + y * 16 + x);
  ASSERT_TRUE(dd_Unlock(s));
  s->pixels = nullptr;
}

// Returns the rows without their padding, so pixel (x, y) is at y * width + x. It uses EXPECT
// because ASSERT contains a plain return and does not compile in a function that returns a value.
std::vector<uint16_t> Read(Surface* s) {
  std::vector<uint16_t> out;
  EXPECT_TRUE(dd_Lock(s));
  for (int y = 0; y < s->height; ++y)
    for (int x = 0; x < s->width; ++x) out.push_back(s->pixels[y * (s->pitch / 2) + x]);
  EXPECT_TRUE(dd_Unlock(s));
  s->pixels = nullptr;
  return out;
}

// One copy between two 4 x 4 surfaces: how it is called, the pixels it must leave and the display
// call it must end in.
struct BlitCase {
  const char* name;
  Rect dst, src;
  uint32_t flags;
  bool stretch;  // dd_StretchBlit instead of dd_Blit
  bool clipped;  // destination clipped to (1, 1)-(3, 3)
  // Expected destination (4 x 4), 'k' kept background, 'c' copied source pixel (x, y) from the map.
  const char* expect;  // 16 entries: '.' background, or source index 0..9a..f as a hex digit
  bool fast;           // the call is a same-size fast copy
  uint32_t callFlags;  // flags the stand-in saw
};

// The parameter pairs the pixel format with one row of the table.
class DisplayBlit : public DisplayFixture, public ::testing::WithParamInterface<std::tuple<bool, BlitCase>> {};

// Worked example, "keyed part": the source square holds pixels 0, 1, 4 and 5. 0 and 5 are white
// and skipped; 1 lands at (2, 1), index 6, and 4 at (1, 2), index 9. In the stretches, destination
// (x, y) takes source (x / 2, y / 2), so each source pixel fills a 2 x 2 block.
TEST_P(DisplayBlit, CopiesKeysStretchesAndClips) {
  const bool rgb565 = std::get<0>(GetParam());
  const BlitCase& c = std::get<1>(GetParam());
  Reset({{800, 600, 16, 60}}, rgb565);
  ASSERT_TRUE(dd_Init());
  const uint16_t white = rgb565 ? 0xFFFF : 0x7FFF;
  Surface src, dst;
  ASSERT_TRUE(dd_CreateSurface(&src, 4, 4));
  ASSERT_TRUE(dd_CreateSurface(&dst, 4, 4));
  Fill(&src, white, 0x100);
  ASSERT_TRUE(dd_Lock(&dst));
  // 0x0042 is neither white nor a value that Fill writes, so an untouched pixel cannot pass for a
  // copied one.
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) dst.pixels[y * (dst.pitch / 2) + x] = 0x0042;
  ASSERT_TRUE(dd_Unlock(&dst));
  // Right and bottom are exclusive: the rectangle covers x and y of 1 and 2, which are the indices
  // 5, 6, 9 and a.
  ClipRegion clip{{{1, 1, 3, 3}}};
  if (c.clipped) dd_SetSurfaceClip(&dst, &clip);
  // Cleared only now, so that the counters describe the tested copy and not the set-up.
  pf::dsp_ResetStats();
  if (c.stretch)
    ASSERT_TRUE(dd_StretchBlit(&dst, &c.dst, &src, &c.src, c.flags));
  else
    ASSERT_TRUE(dd_Blit(&dst, &c.dst, &src, &c.src, c.flags));
  // Passing null detaches the region, and clipData must then be null, before the local clip goes
  // out of scope.
  if (c.clipped) dd_SetSurfaceClip(&dst, nullptr);
  EXPECT_EQ(dst.clipData, nullptr);

  const auto got = Read(&dst);
  const auto srcPixels = Read(&src);
  for (int i = 0; i < 16; ++i) {
    const char e = c.expect[i];
    // The hex digit is the source index: 'b' is 11, the pixel at x = 3, y = 2. The wanted value is
    // read from the source surface itself, so the opaque case expects white to be copied too.
    const uint16_t want = e == '.' ? 0x0042 : srcPixels[std::stoi(std::string(1, e), nullptr, 16)];
    EXPECT_EQ(got[i], want) << c.name << " pixel " << i;
  }
  const auto stats = pf::dsp_Stats();
  // Only a copy of equal size without a clip takes the fast call. A stretch or a clipped
  // destination goes through the general call, which records its flags in another field.
  EXPECT_EQ(stats.bltFast, c.fast ? 1 : 0) << c.name;
  EXPECT_EQ(c.fast ? stats.lastBltFastFlags : stats.lastBltFlags, c.callFlags) << c.name;
  dd_ReleaseSurface(&src);
  dd_ReleaseSurface(&dst);
}

// Source pixel index = 4 * y + x; white where x + y is even (indices 0 2 5 7 8 a d f).
const BlitCase kBlits[] = {
    {"opaque equal size", {0, 0, 4, 4}, {0, 0, 4, 4}, kBlitFastOpaque, false, false, "0123456789abcdef", true, 0x10},
    {"keyed equal size", {0, 0, 4, 4}, {0, 0, 4, 4}, kBlitFastSrcKey, false, false, ".1.34.6..9.bc.e.", true, 0x11},
    {"keyed part", {1, 1, 3, 3}, {0, 0, 2, 2}, kBlitFastSrcKey, false, false, "......1..4......", true, 0x11},
    {"unkeyed stretch through the copy",
     {0, 0, 4, 4},
     {0, 0, 2, 2},
     kBlitFastSrcKey,
     false,
     false,
     "0011001144554455",
     false,
     0x1000000},
    {"keyed stretch", {0, 0, 4, 4}, {0, 0, 2, 2}, kBlitKeySrc, true, false, "..11..1144..44..", false, 0x1008000},
    {"clipped copy ignores the key",
     {0, 0, 4, 4},
     {0, 0, 4, 4},
     kBlitFastSrcKey,
     false,
     true,
     ".....56..9a.....",
     false,
     0x1000000},
};

// Two formats times six rows make twelve tests.
INSTANTIATE_TEST_SUITE_P(BothFormats, DisplayBlit, ::testing::Combine(::testing::Bool(), ::testing::ValuesIn(kBlits)));
INSTANTIATE_TEST_SUITE_P(BothFormats, DisplayFormat, ::testing::Bool());

TEST_F(DisplayFixture, ChangesToThePrimaryAreShownOnceEach) {
  Reset({{800, 600, 16, 60}});
  ASSERT_TRUE(dd_Init());
  // Start-up may leave a change waiting to be shown. This flush takes it away, so that the next
  // one, after the reset, has nothing to present.
  pf::dsp_Flush();
  pf::dsp_ResetStats();
  pf::dsp_Flush();
  EXPECT_EQ(pf::dsp_Stats().presents, 0);  // nothing changed
  Surface* primary = dd_PrimarySurface();
  ASSERT_TRUE(dd_Lock(primary));
  primary->pixels[3] = 0x1234;
  ASSERT_TRUE(dd_Unlock(primary));
  primary->pixels = nullptr;
  pf::dsp_Flush();
  EXPECT_EQ(pf::dsp_Stats().presents, 1);
  pf::dsp_Flush();
  EXPECT_EQ(pf::dsp_Stats().presents, 1);
  std::vector<uint16_t> shown;
  int32_t w = 0, h = 0;
  ASSERT_TRUE(pf::dsp_ReadPrimary(&shown, &w, &h));
  // Width and height in one number: 800 * 1000 + 600.
  EXPECT_EQ(w * 1000 + h, 800600);
  EXPECT_EQ(shown[3], 0x1234);
  // Off-screen surfaces are never shown.
  Surface s;
  // Even a full lock and unlock of this surface must leave the count at 1.
  ASSERT_TRUE(dd_CreateSurface(&s, 4, 4));
  ASSERT_TRUE(dd_Lock(&s));
  ASSERT_TRUE(dd_Unlock(&s));
  pf::dsp_Flush();
  EXPECT_EQ(pf::dsp_Stats().presents, 1);
  dd_ReleaseSurface(&s);
}

TEST_F(DisplayFixture, LostSurfacesAreRestoredAndTheOperationRepeated) {
  Reset({{800, 600, 16, 60}});
  ASSERT_TRUE(dd_Init());
  Surface a, b;
  ASSERT_TRUE(dd_CreateSurface(&a, 8, 8));
  ASSERT_TRUE(dd_CreateSurface(&b, 8, 8));
  pf::dsp_MarkAllLost(2);  // lost again after the first restore
  ASSERT_TRUE(dd_Lock(&a));
  EXPECT_NE(a.pixels, nullptr);
  // The lock finds the surface lost, restores it, finds it lost again and restores it a second
  // time before it succeeds.
  EXPECT_EQ(pf::dsp_Stats().restores, 2);
  ASSERT_TRUE(dd_Unlock(&a));
  Rect r{0, 0, 8, 8};
  // Both ends of a copy lost: each is restored before the copy is repeated.
  pf::dsp_MarkAllLost(1);
  pf::dsp_ResetStats();
  EXPECT_TRUE(dd_Blit(&b, &r, &a, &r, kBlitFastOpaque));
  // Failed attempts count too: the first copy meets the lost surfaces, and the second follows the
  // restores.
  EXPECT_EQ(pf::dsp_Stats().bltFast, 2);
  dd_ReleaseSurface(&a);
  dd_ReleaseSurface(&b);
}

TEST_F(DisplayFixture, SurfaceThatStaysLostIsFatal) {
  Reset({{800, 600, 16, 60}});
  ASSERT_TRUE(dd_Init());
  Surface a;
  ASSERT_TRUE(dd_CreateSurface(&a, 8, 8));
  // Keeps the surface lost through more restores than dd_Lock is willing to try.
  pf::dsp_MarkAllLost(100);
  // The statement runs in a child process, so the opened texts and the exit do not touch the
  // parent. A fatal error ends with code 0, so the text is what tells it from a normal end.
  EXPECT_EXIT(
      {
        OpenTexts();
        dd_Lock(&a);
      },
      ::testing::ExitedWithCode(0), "surface memory is gone");
  // Only the child has ended; the parent still owns its surface.
  dd_ReleaseSurface(&a);
}

TEST_F(DisplayFixture, FailedDisplayCallsEndTheProgramWithTheirText) {
  Reset({{800, 600, 16, 60}});
  // Failures are injected inside the child, so that the parent keeps none pending.
  EXPECT_EXIT(
      {
        OpenTexts();
        pf::dsp_FailNext("SetCooperativeLevel", pf::kDdErrNoExclusiveMode);
        dd_Init();
      },
      ::testing::ExitedWithCode(0), "exclusive mode");
  EXPECT_EXIT(
      {
        OpenTexts();
        pf::dsp_FailNext("QueryInterface", pf::kDdErrNoInterface);
        dd_Init();
      },
      ::testing::ExitedWithCode(0), "DirectX 6.0");
  // The failure is set after dd_Init, so that it hits the off-screen surface and not one that
  // start-up creates.
  EXPECT_EXIT(
      {
        OpenTexts();
        dd_Init();
        Surface s;
        pf::dsp_FailNext("CreateSurface", pf::kDdErrOutOfMemory);
        dd_CreateSurface(&s, 4, 4);
      },
      ::testing::ExitedWithCode(0), "does not have enough memory");
}

TEST_F(DisplayFixture, DisplayWithoutTheMenuSizeStopsWithTheNoModeMessage) {
  // 1024 x 768 passes the mode list's filter, but it cannot stand in for the menu size, so
  // start-up ends with the message.
  Reset({{1024, 768, 16, 60}});
  EXPECT_EXIT(
      {
        OpenTexts();
        dd_Init();
      },
      ::testing::ExitedWithCode(0), "no 16-bit mode of at least 800 x 600");
}

// The codes have their top bit set, so they are negative as int32_t, hence the casts. Some have a
// sentence and some only the name of their constant; an unknown code gets a fixed string.
TEST(DisplayErrorText, FixedTextsAndFallbacks) {
  EXPECT_STREQ(dd_ErrorText(0), "No error.");
  EXPECT_STREQ(dd_ErrorText(0x12345678), "Unrecognized error value.");
  EXPECT_STREQ(dd_ErrorText(int32_t(0x88760078)), "DirectDraw does not support the requested mode.");
  EXPECT_STREQ(dd_ErrorText(int32_t(0x887602EE)), "D3DERR_LIGHT_SET_FAILED");
  EXPECT_STREQ(dd_ErrorText(int32_t(0x88760313)), "The file was not found.");
  // Two different codes share one text.
  EXPECT_STREQ(dd_ErrorText(int32_t(0x8876017C)), dd_ErrorText(int32_t(0x8007000E)));
  // The number of entries is fixed here, so adding or removing a text means changing this line
  // too.
  EXPECT_EQ(dd_ErrorTextCount(), 137);
  // Every code from 0x88760230 to 0x8876024D has a text of its own.
  for (uint32_t code = 0x88760230; code <= 0x8876024D; ++code)
    EXPECT_STRNE(dd_ErrorText(int32_t(code)), "Unrecognized error value.") << std::hex << code;
}

// Red and blue keep their five bits. Green grows from five to six, and the new low bit is set only
// for full green.
TEST(DisplayConvert555, LowGreenBitFollowsFullGreen) {
  struct Case {
    uint16_t in, out565;
  };
  // Full green 0x03E0 is 31 and becomes 63, 0x07E0; green 15, 0x01E0, becomes 30, 0x03C0, with the
  // low bit clear. The unused top bit is dropped, so 0x8000 gives 0.
  const Case cases[] = {
      {0x7FFF, 0xFFFF}, {0x7C00, 0xF800}, {0x03E0, 0x07E0}, {0x01E0, 0x03C0},
      {0x001F, 0x001F}, {0xFFFF, 0xFFFF}, {0x8000, 0x0000}, {0x0000, 0x0000},
  };
  pf::dsp_SetModes({{800, 600, 16, 60}});
  // The conversion follows the format that dd_Init finds, so the display is started again for each
  // one. On a 5-5-5 display the value comes back unchanged, top bit included.
  for (bool rgb565 : {false, true}) {
    dd_Shutdown();
    pf::dsp_SetFormat565(rgb565);
    ASSERT_TRUE(dd_Init());
    for (const Case& c : cases) EXPECT_EQ(dd_Convert555(c.in), rgb565 ? c.out565 : c.in) << std::hex << c.in;
  }
  // This test has no fixture, so it has to put the display back itself.
  dd_Shutdown();
  pf::dsp_SetModes({});
}

}  // namespace
