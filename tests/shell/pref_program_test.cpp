// The program itself with its registry key missing, and with the key present but empty.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "shell/pref.h"
#include "tests/shell/pref_fixture.h"

namespace {

using namespace testkit;
namespace fs = std::filesystem;

struct ProgramFixture : ::testing::Test {
  fs::path dir;
  std::string store;
  void SetUp() override {
    OpenTexts();
    dir = TestFolder("qv5_program_");
    store = (dir / "registry.txt").string();
  }
  void TearDown() override { fs::remove_all(dir); }

  // Runs the installed program headless with the test's key, killed after the given seconds;
  // its exit code (137 when killed), its output in *out.
  int Run(int seconds, std::string* out) {
    const char* game = std::getenv("QV5_GAME_DIR");
    const std::string folder = game ? game : "game";
    const std::string log = (dir / "out.txt").string();
    const std::string cmd = "cd '" + folder + "' && QV5_REGISTRY='" + store + "' QV5_INSTANCE_NAME='" + dir.string() +
                            "' QV5_HEADLESS=1 SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy ASAN_OPTIONS=detect_leaks=0 "
                            "QV5_INPUT_SCRIPT= timeout -s KILL " +
                            std::to_string(seconds) + " ./QV5 > '" + log + "' 2>&1";
    const int status = std::system(cmd.c_str());
    std::ifstream in(log);
    std::stringstream s;
    s << in.rdbuf();
    *out = s.str();
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
};

size_t Count(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

TEST_F(ProgramFixture, MissingKeyShowsTheFatalTextOnceAndExitsCleanly) {
  std::string out;
  EXPECT_EQ(Run(60, &out), 0) << out;
  EXPECT_EQ(Count(out, res_GetString(30239)), 1u) << out;
  EXPECT_FALSE(fs::exists(store));  // the program never creates the key
}

TEST_F(ProgramFixture, EmptyKeyGetsTheDefaultsWrittenAtOnce) {
  EmptyKey(dir);
  std::string out;
  Run(4, &out);  // killed while running: what was written must be on disk
  int found = 0;
  for (int id = 0; id < kPrefCount; ++id) found += ReadStore(pref_Row(id)->name).found;
  EXPECT_EQ(found, kPrefCount) << out;
  EXPECT_EQ(ReadStore("PlayerName").data, Str("Commander"));
  EXPECT_EQ(ReadStore("TimerVal").data, Le(18000));
}

}  // namespace
