// A battle on the sample village map as a player sees it (battle_scene.h): the battle is set up from
// the installation, both sides' teams are placed in the view, a tank drives and turns, soldiers and
// the tank fire, shells burst, smoke and fire rise from the ground, a vehicle burns and a wreck lies
// on the map. Frames are composed by the battle view and presented to the primary surface, at
// 800 x 600 and 1024 x 768 in both pixel formats, and compared with the frames a person has looked
// at (battle_frame_reference.txt; the 5-6-5 frames are kept as battle_frame_800.png and
// battle_frame_1024.png). A mismatch, or QV5_DUMP_FRAMES set, writes the frame as a PNG in the
// build folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <tuple>

#include "platform/window/window.h"
#include "render/gfx_anim.h"
#include "render/fx_effect.h"
#include "tests/render/battle_scene.h"
#include "tests/shell/frame_reference.h"

namespace {

using Param = std::tuple<int, int, bool>;  // width, height, 5-6-5

std::string Reference(const std::string& key) {
  return testkit::ReferenceDigest("tests/render/battle_frame_reference.txt",
                                  std::filesystem::path(__FILE__).parent_path() / "battle_frame_reference.txt", key);
}

class BattleFrame : public ::testing::TestWithParam<Param> {
 protected:
  void SetUp() override {
    sample::SinglePlayerSetup();
    const auto [w, h, rgb565] = GetParam();
    ASSERT_EQ(battlescene::Open(w, h, rgb565), "");
  }
  void TearDown() override { battlescene::Close(); }
};

TEST_P(BattleFrame, RunningBattleMatchesTheReferenceFrame) {
  const auto [w, h, rgb565] = GetParam();
  const battlescene::Staged staged = battlescene::Stage();
  EXPECT_EQ(staged.teamsPlaced, 12);
  EXPECT_EQ(staged.vehicleSprites, 4);
  EXPECT_EQ(staged.shooters, 8);
  for (int frame = 0; frame < 3; ++frame) {
    view_UpdateBattleFrame();
    view_PresentBattleFrame();
  }
  EXPECT_GT(gfx_LiveTracerCount(), 4);
  EXPECT_GT(fx_LiveEffectCount(), 5);

  const std::vector<uint16_t> frame = battlescene::Primary();
  const std::string digest = testkit::FrameDigest(frame);
  const std::string key = std::to_string(w) + (rgb565 ? "_rgb565" : "_rgb555");
  const char* bin = std::getenv("QV5_BINARY_DIR");
  const std::string png = std::string(bin ? bin : ".") + "/battle_frame_" + key + ".png";
  if (Reference(key) != digest || std::getenv("QV5_DUMP_FRAMES")) {
    pf::win_Present(frame.data(), w, h, w * 2, rgb565);
    pf::win_DumpPrimary(png);
  }
  EXPECT_EQ(Reference(key), digest) << key << " frame differs from the reference; frame written to " << png;
}

INSTANTIATE_TEST_SUITE_P(Sizes, BattleFrame,
                         ::testing::Values(Param{800, 600, true}, Param{800, 600, false}, Param{1024, 768, true},
                                           Param{1024, 768, false}),
                         [](const auto& info) {
                           return std::to_string(std::get<0>(info.param)) + (std::get<2>(info.param) ? "_rgb565" : "_rgb555");
                         });

}  // namespace
