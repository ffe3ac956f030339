// The data tests read the kit's installation and its texts; when the runner does not pass the
// installation's folder, the build folder's "game" (the tests' working folder) is used.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "shell/res.h"

namespace {
struct GameDirEnvironment : ::testing::Environment {
  void SetUp() override {
    if (!std::getenv("QV5_GAME_DIR")) setenv("QV5_GAME_DIR", (std::filesystem::current_path() / "game").c_str(), 0);
    setenv("QV5_RESOURCE_FILE", (std::string(std::getenv("QV5_GAME_DIR")) + "/QVResource.txt").c_str(), 1);
    res_OpenLibrary();
  }
};
const auto* const registered = ::testing::AddGlobalTestEnvironment(new GameDirEnvironment);
}  // namespace
