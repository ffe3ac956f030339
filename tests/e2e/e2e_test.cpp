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

namespace fs = std::filesystem;

namespace {

// The build folder: QV5_BINARY_DIR, else the folder above the test program's own.
fs::path BuildDir() {
  if (const char* d = std::getenv("QV5_BINARY_DIR")) return d;
  return fs::canonical("/proc/self/exe").parent_path().parent_path();
}

std::string GameDir() {
  const char* d = std::getenv("QV5_GAME_DIR");
  return d ? d : (BuildDir() / "game").string();
}

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A scratch folder for one test, removed after it.
struct Scratch {
  fs::path dir;
  explicit Scratch(const std::string& name) {
    // Beside the build's installation, so that its files can be hard-linked.
    const fs::path base = BuildDir() / "e2e-scratch";
    dir = base / ("qv5-e2e-" + name + "-" + std::to_string(getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
  }
  ~Scratch() { fs::remove_all(dir); }
};

struct RunResult {
  int exitCode = -1;
  std::string log;     // the event log (boxes, dialogs, raises)
  std::string output;  // standard error
};

// Starts the program; the caller waits for it with Finish.
struct Process {
  pid_t pid = -1;
  fs::path log, err;
};

Process Start(const fs::path& program, const fs::path& work, const std::string& instance,
              const std::string& script = "", const std::vector<std::string>& extraEnv = {}) {
  Process p;
  p.log = work / "events.log";
  p.err = work / "stderr.txt";
  fs::remove(p.log);
  const fs::path scriptPath = work / "input.txt";
  std::ofstream(scriptPath) << script;
  p.pid = fork();
  if (p.pid == 0) {
    setenv("QV5_HEADLESS", "1", 1);
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    setenv("QV5_EVENT_LOG", p.log.c_str(), 1);
    setenv("QV5_INPUT_SCRIPT", scriptPath.c_str(), 1);
    setenv("QV5_INSTANCE_NAME", instance.c_str(), 1);
    // Libraries keep caches for the process's life; the test is about the program's exit.
    setenv("ASAN_OPTIONS", "detect_leaks=0", 1);
    unsetenv("QV5_RESOURCE_FILE");
    for (const auto& e : extraEnv) putenv(const_cast<char*>(e.c_str()));
    if (!freopen(p.err.c_str(), "w", stderr)) _exit(126);
    execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  return p;
}

RunResult Finish(const Process& p, int timeoutSeconds = 60) {
  RunResult r;
  int status = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
  while (waitpid(p.pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      kill(p.pid, SIGKILL);
      waitpid(p.pid, &status, 0);
      r.output = "timed out\n";
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  if (WIFEXITED(status)) r.exitCode = WEXITSTATUS(status);
  r.log = ReadFile(p.log);
  r.output += ReadFile(p.err);
  return r;
}

// A copy of the program alone in a folder, with the given resource file text (none when null).
fs::path LoneProgram(const Scratch& s, const char* resourceText) {
  const fs::path program = s.dir / "QV5";
  fs::copy_file(fs::path(GameDir()) / "QV5", program);
  if (resourceText) std::ofstream(s.dir / "QVResource.txt") << resourceText;
  return program;
}

// A private copy of the installation: files the program writes or maps without sharing are
// copied, the rest hard-linked, so that parallel runs do not meet in the build's own folder.
fs::path InstallationCopy(const Scratch& s) {
  const fs::path source = GameDir();
  const fs::path target = s.dir / "game";
  for (const auto& entry : fs::recursive_directory_iterator(source)) {
    const fs::path to = target / fs::relative(entry.path(), source);
    if (entry.is_directory()) {
      fs::create_directories(to);
      continue;
    }
    fs::create_directories(to.parent_path());
    const std::string ext = entry.path().extension().string();
    std::error_code linked;
    if (ext != ".gdg" && ext != ".txt" && entry.path().filename() != "QV5") fs::create_hard_link(entry.path(), to, linked);
    if (ext == ".gdg" || ext == ".txt" || entry.path().filename() == "QV5" || linked) fs::copy_file(entry.path(), to);
  }
  return target / "QV5";
}

std::string Instance(const std::string& name) { return "e2e-" + name + "-" + std::to_string(getpid()); }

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
