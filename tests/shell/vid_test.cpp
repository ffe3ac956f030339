// Cut-scene videos: a kit-made film decoded into the video surface and copied centred to the
// primary, frame by frame, with its sound in the mixer, paused and resumed, up to its end; films
// that cannot be opened stop the program with the step's text.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <vector>

#include "platform/audio/audio.h"
#include "platform/display/display.h"
#include "platform/media/media.h"
#include "res_fixture.h"
#include "shell/dd.h"
#include "shell/vid.h"

namespace {

class VideoTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { library_ = new testres::InstalledLibrary(); }
  static void TearDownTestSuite() {
    delete library_;
    library_ = nullptr;
  }
  void SetUp() override {
    pf::aud_SetManualMix(true);
    pf::media_SetUnpaced(true);
    pf::dsp_Register();
    pf::dsp_SetFormat565(true);
    ASSERT_TRUE(dd_Init());
    vid_FillNameTable();
    // The Videos folder lies in the current folder until the game's layout is made.
    saved_ = std::filesystem::current_path();
    std::filesystem::current_path(testres::GameDir());
  }
  void TearDown() override {
    std::filesystem::current_path(saved_);
    vid_Shutdown();
    dd_Shutdown();
    pf::media_SetUnpaced(false);
  }
  static int Copies() {
    const pf::DspStats s = pf::dsp_Stats();
    return s.blt + s.bltFast;
  }
  // Red (0..31) of the primary at a point of the film's background.
  static int RedAt(int x, int y) {
    std::vector<uint16_t> px;
    int32_t w = 0, h = 0;
    EXPECT_TRUE(pf::dsp_ReadPrimary(&px, &w, &h));
    return px.empty() ? -1 : px[size_t(y) * size_t(w) + size_t(x)] >> 11;
  }

  std::filesystem::path saved_;
  static testres::InstalledLibrary* library_;
};
testres::InstalledLibrary* VideoTest::library_ = nullptr;

TEST_F(VideoTest, AKitFilmIsCopiedCentredFrameByFrameUntilItsEnd) {
  vid_Open(1);
  ASSERT_TRUE(vid_IsOpen());
  const Rect src = vid_SourceRect(), dst = vid_DestRect();
  EXPECT_EQ(src.right, 320);
  EXPECT_EQ(src.bottom, 240);
  EXPECT_EQ(dst.left, (dd_PrimarySurface()->width - 320) / 2);
  EXPECT_EQ(dst.top, (dd_PrimarySurface()->height - 240) / 2);
  // Nothing is shown before the video runs.
  const int before = Copies();
  vid_Frame();
  EXPECT_EQ(Copies(), before);

  vid_Run();
  std::vector<int> reds;
  for (int pass = 0; pass < 100 && !vid_HasEnded(); ++pass) {
    const int copies = Copies();
    vid_Frame();
    if (Copies() > copies) reds.push_back(RedAt(dst.left + 10, dst.bottom - 10));
  }
  EXPECT_TRUE(vid_HasEnded());
  ASSERT_EQ(reds.size(), 30u);
  // The kit's background red rises by 8 (one step of 5 bits) a frame.
  for (size_t n = 0; n < reds.size(); ++n) EXPECT_NEAR(reds[n], int(n), 1) << "frame " << n;
  // Its sound track went to the mixer.
  std::vector<int16_t> mixed(4000);
  pf::aud_Mix(mixed.data(), 2000);
  int loud = 0;
  for (int16_t v : mixed) loud += std::abs(v) > 1000;
  EXPECT_GT(loud, 100);
  vid_Close();
  EXPECT_FALSE(vid_IsOpen());
  EXPECT_EQ(vid_Surface(), nullptr);
}

TEST_F(VideoTest, FramesFollowAFiveFiveFiveDisplay) {
  vid_Shutdown();
  dd_Shutdown();
  pf::dsp_SetFormat565(false);
  ASSERT_TRUE(dd_Init());
  vid_Open(1);
  ASSERT_TRUE(vid_IsOpen());
  vid_Run();
  for (int i = 0; i < 5; ++i) vid_Frame();
  const Rect dst = vid_DestRect();
  std::vector<uint16_t> px;
  int32_t w = 0, h = 0;
  ASSERT_TRUE(pf::dsp_ReadPrimary(&px, &w, &h));
  const uint16_t p = px[size_t(dst.bottom - 10) * size_t(w) + size_t(dst.left + 10)];
  EXPECT_NEAR((p >> 10) & 0x1F, 4, 1);  // frame 4's red
  EXPECT_NEAR((p >> 5) & 0x1F, 8, 1);   // green 64 of 255
  EXPECT_EQ(p & 0x8000, 0);
}

TEST_F(VideoTest, APausedVideoShowsNothingAndResumesWhereItStopped) {
  vid_Open(2);
  ASSERT_TRUE(vid_IsOpen());
  vid_Run();
  for (int i = 0; i < 6; ++i) vid_Frame();
  const Rect dst = vid_DestRect();
  const int red = RedAt(dst.left + 10, dst.bottom - 10);
  vid_Pause();
  EXPECT_FALSE(vid_IsRunning());
  const int copies = Copies();
  for (int i = 0; i < 3; ++i) vid_Frame();
  EXPECT_EQ(Copies(), copies);
  vid_Run();
  vid_Frame();
  EXPECT_EQ(Copies(), copies + 1);
  EXPECT_NEAR(RedAt(dst.left + 10, dst.bottom - 10), red + 1, 1);
}

TEST_F(VideoTest, FramesComeAtTheirTimeInTheFilm) {
  pf::media_SetUnpaced(false);
  vid_Open(2);
  ASSERT_TRUE(vid_IsOpen());
  vid_Run();
  const auto start = std::chrono::steady_clock::now();
  int shown = 0;
  for (int pass = 0; pass < 50 && shown < 6; ++pass) {
    const int copies = Copies();
    vid_Frame();
    shown += Copies() > copies;
  }
  // Six frames at 15 a second: the sixth is due 333 ms after the first.
  EXPECT_EQ(shown, 6);
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(320));
}

TEST_F(VideoTest, FilmsThatCannotBeOpenedStopTheProgramWithTheStepsText) {
  const std::string dir = testres::TempPath("videos");
  std::filesystem::create_directories(dir + "/Videos");
  std::ofstream(dir + "/Videos/BramLogo.avi") << "not a film at all";
  const std::string installed = std::filesystem::current_path().string();
  struct Case {
    const char* what;
    std::string folder;
    int index;
    const char* failing;  // stand-in operation made to fail, or null
    const char* text;
  };
  const Case cases[] = {
      {"missing file", dir, 2, nullptr, "The video file could not be opened."},
      {"damaged file", dir, 1, nullptr, "The video file could not be opened."},
      {"no player", installed, 1, "Create", "The video player could not be created."},
      {"no frames", installed, 1, "CreateSample", "frames could not be prepared"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EXIT(
        {
          std::filesystem::current_path(c.folder);
          if (c.failing) pf::media_FailNext(c.failing, pf::kMsErrGeneric);
          vid_Open(c.index);
          std::exit(3);  // not reached: the fatal error ends the program
        },
        ::testing::ExitedWithCode(0), c.text);
  }
  std::filesystem::remove_all(dir);
}

}  // namespace
