// The data tests read the kit's installation; when the runner does not pass its folder, the build folder's
// "game" (the tests' working folder) is used.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

namespace {
struct GameDirEnvironment : ::testing::Environment {
  void SetUp() override {
    if (!std::getenv("QV5_GAME_DIR"))
      setenv("QV5_GAME_DIR", (std::filesystem::current_path() / "game").c_str(), 0);
  }
};
const auto* const registered = ::testing::AddGlobalTestEnvironment(new GameDirEnvironment);
}  // namespace
