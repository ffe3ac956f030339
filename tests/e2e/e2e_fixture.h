// Shared by the end-to-end tests: scratch folders, private copies of the installation and runs of the
// program with an input script.
#pragma once
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace e2e {

namespace fs = std::filesystem;

// The build folder: QV5_BINARY_DIR, else the folder above the test program's own.
inline fs::path BuildDir() {
  if (const char* d = std::getenv("QV5_BINARY_DIR")) return d;
  return fs::canonical("/proc/self/exe").parent_path().parent_path();
}

inline std::string GameDir() {
  const char* d = std::getenv("QV5_GAME_DIR");
  return d ? d : (BuildDir() / "game").string();
}

inline std::string ReadFile(const fs::path& path) {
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
  // QV5_E2E_KEEP=1 keeps the folder, to look at its frames.
  ~Scratch() {
    if (!std::getenv("QV5_E2E_KEEP")) fs::remove_all(dir);
  }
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

inline Process Start(const fs::path& program, const fs::path& work, const std::string& instance,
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
    // The copy's own settings store, not one a fixture of the calling program pointed to.
    unsetenv("QV5_REGISTRY");
    for (const auto& e : extraEnv) putenv(const_cast<char*>(e.c_str()));
    if (!freopen(p.err.c_str(), "w", stderr)) _exit(126);
    execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  return p;
}

inline RunResult Finish(const Process& p, int timeoutSeconds = 60) {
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
inline fs::path LoneProgram(const Scratch& s, const char* resourceText) {
  const fs::path program = s.dir / "QV5";
  fs::copy_file(fs::path(GameDir()) / "QV5", program);
  if (resourceText) std::ofstream(s.dir / "QVResource.txt") << resourceText;
  return program;
}

// A private copy of the installation: files the program writes or maps without sharing are
// copied, the rest hard-linked, so that parallel runs do not meet in the build's own folder.
inline fs::path InstallationCopy(const Scratch& s) {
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
    if (ext != ".gdg" && ext != ".txt" && entry.path().filename() != "QV5")
      fs::create_hard_link(entry.path(), to, linked);
    if (ext == ".gdg" || ext == ".txt" || entry.path().filename() == "QV5" || linked) fs::copy_file(entry.path(), to);
  }
  return target / "QV5";
}

// Sets one 32-bit preference in the installation copy's registry store (the program writes the
// others' defaults at its start).
inline void SetPreference(const fs::path& program, const std::string& name, uint32_t value) {
  const fs::path store = program.parent_path() / "registry.txt";
  std::string text = ReadFile(store), hex;
  for (int i = 0; i < 4; ++i) {
    static const char digits[] = "0123456789abcdef";
    const uint8_t byte = uint8_t(value >> (8 * i));
    hex += digits[byte >> 4];
    hex += digits[byte & 15];
  }
  const std::string line = name + "\tbinary\t";
  ASSERT_NE(text.find("QV5 registry key"), std::string::npos);
  const size_t at = text.find("\n" + line);
  if (at == std::string::npos)
    text += (text.empty() || text.back() == '\n' ? "" : "\n") + line + hex + "\n";
  else
    text.replace(at + 1 + line.size(), 8, hex);
  std::ofstream(store, std::ios::binary) << text;
}

inline std::string Instance(const std::string& name) { return "e2e-" + name + "-" + std::to_string(getpid()); }

}  // namespace e2e
