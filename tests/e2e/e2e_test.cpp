// End-to-end runs of the QV5 program, headless, from the build's installation or from a copy of
// the program in a folder prepared by the test.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/window/window.h"
#include "tests/e2e/e2e_fixture.h"

namespace fs = std::filesystem;
using namespace e2e;

namespace {


TEST(E2eTest, WithoutItsResourceFileTheProgramSaysSoAndEnds) {
  struct Case {
    const char* name;
    const char* resource;
    const char* box;
  } cases[] = {
      {"missing", nullptr, "box [QV Error] Unable to access QVResourceDLL Reason: 126 -> 1"},
      {"damaged", "S 30025 a\nnot a resource line\n", "box [QV Error] Unable to access QVResourceDLL Reason: 193 -> 1"},
      {"no-startup-texts", "S 1 a\n", "box [Quorvan Error] String Error /rPlease reinstall. -> 1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Scratch s(c.name);
    const RunResult r = Finish(Start(LoneProgram(s, c.resource), s.dir, Instance(c.name)));
    EXPECT_EQ(r.exitCode, 0) << r.output;
    EXPECT_NE(r.log.find(c.box), std::string::npos) << r.log << r.output;
    EXPECT_EQ(r.log.find("box [", r.log.find("box [") + 1), std::string::npos) << "one box only:\n" << r.log;
  }
}

TEST(E2eTest, FatalErrorInALaterStepShutsDownOnceWithCodeZero) {
  // The installation's texts without the window's class name: the lookup in the window step
  // fails after the earlier steps have run.
  std::string texts = ReadFile(fs::path(GameDir()) / "QVResource.txt");
  ASSERT_FALSE(texts.empty());
  const size_t line = texts.find("\nS 30550 ");
  ASSERT_NE(line, std::string::npos);
  texts.erase(line + 1, texts.find('\n', line + 1) - line);
  Scratch s("fatal");
  const fs::path program = LoneProgram(s, texts.c_str());
  // A registry key as the installer leaves it, so the earlier steps pass where they can.
  for (const auto& entry : fs::directory_iterator(GameDir()))
    if (entry.is_regular_file() && entry.path().filename() != "QV5" && entry.path().filename() != "QVResource.txt")
      fs::copy_file(entry.path(), s.dir / entry.path().filename());
  const RunResult r = Finish(Start(program, s.dir, Instance("fatal")));
  EXPECT_EQ(r.exitCode, 0) << r.output;
  // One fatal box (whichever step met its failure first), then the shutdown ended the process.
  const size_t first = r.log.find("box [");
  ASSERT_NE(first, std::string::npos) << r.output;
  EXPECT_EQ(r.log.find("box [", first + 1), std::string::npos) << r.log;
}

TEST(E2eTest, AReadOnlyProgramFolderIsRefusedBeforeAnythingElse) {
  Scratch s("readonly");
  const fs::path program = LoneProgram(s, "S 30025 a\n");
  fs::permissions(s.dir, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                             fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
  // The run's own files go elsewhere.
  Scratch logs("readonly-logs");
  const RunResult r = Finish(Start(program, logs.dir, Instance("readonly")));
  fs::permissions(s.dir, fs::perms::owner_all);
  EXPECT_EQ(r.exitCode, 0) << r.output;
  EXPECT_NE(r.log.find("box [Quorvan Error] The application directory is read-only.\nPlease change the attributes "
                       "before running Quorvan. -> 1"),
            std::string::npos)
      << r.log << r.output;
}

uint32_t BigEndian32(const std::string& bytes, size_t at) {
  uint32_t v = 0;
  for (size_t i = 0; i < 4; ++i) v = (v << 8) | static_cast<uint8_t>(bytes[at + i]);
  return v;
}

TEST(E2eTest, RunsFromTheInstallationWithAScriptAndDumpsThePrimary) {
  Scratch s("run");
  const fs::path dump = s.dir / "primary.png";
  const std::string script = "1500 dump " + dump.string() + "\n2000 quit\n";
  const RunResult r = Finish(Start(InstallationCopy(s), s.dir, Instance("run"), script));
  EXPECT_EQ(r.exitCode, 0) << r.output << r.log;
  EXPECT_NE(r.log.find("dumped " + dump.string()), std::string::npos) << r.output << r.log;
  const std::string png = ReadFile(dump);
  ASSERT_GT(png.size(), 24u) << r.output;
  EXPECT_EQ(png.substr(1, 3), "PNG");
  // The primary surface has the menu size.
  EXPECT_EQ(BigEndian32(png, 16), 800u);
  EXPECT_EQ(BigEndian32(png, 20), 600u);
  EXPECT_EQ(r.log.find("box ["), std::string::npos) << "no error box on the way:\n" << r.log;
}

TEST(E2eTest, ASecondCopyRaisesTheFirstAndEnds) {
  Scratch s("second");
  const std::string instance = Instance("second");
  const fs::path program = InstallationCopy(s);
  const Process first = Start(program, s.dir, instance, "8000 quit\n");
  // Wait until the first copy holds the instance name.
  setenv("QV5_INSTANCE_NAME", instance.c_str(), 1);
  bool running = false;
  for (int i = 0; i < 500 && !(running = pf::win_FindRunning("KPW3AppWindow")); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  unsetenv("QV5_INSTANCE_NAME");
  ASSERT_TRUE(running) << ReadFile(first.err);
  Scratch t("second-copy");
  const auto started = std::chrono::steady_clock::now();
  const RunResult second = Finish(Start(program, t.dir, instance, ""), 20);
  EXPECT_EQ(second.exitCode, 0) << second.output;
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
  EXPECT_EQ(second.log.find("box ["), std::string::npos) << second.log;
  const RunResult firstRun = Finish(first);
  EXPECT_EQ(firstRun.exitCode, 0) << firstRun.output;
  EXPECT_NE(firstRun.log.find("raised by another copy"), std::string::npos) << firstRun.log;
}

}  // namespace
