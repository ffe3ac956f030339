// A private copy of the installation for the test program, so that test programs run side by side:
// a copy-on-write map of the gadget graphics shares the file with nobody, and the program writes its
// Temp folder and small files in place. Files that change or are mapped without sharing are copied,
// the rest hard-linked. The copy is made before main when QV5_PRIVATE_INSTALLATION is set, named by
// QV5_GAME_DIR from then on and removed at exit; copies left by programs that died are removed by
// the next program that starts. The benchmarks build it to copy always.
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

namespace {

namespace fs = std::filesystem;

constexpr std::uintmax_t kLinkFrom = 1u << 20;  // files this large are hard-linked, unless written or mapped alone

// The program only lists its tests (ctest's discovery), or runs a death test's child, which is
// given the copy its parent made: it needs no copy of its own.
bool NeedsNoCopy() {
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  std::string arg;
  while (std::getline(in, arg, '\0'))
    if (arg == "--gtest_list_tests" || arg.rfind("--gtest_internal_run_death_test", 0) == 0) return true;
  return false;
}

bool CopiedWhole(const fs::path& relative, std::uintmax_t size) {
  if (relative.extension() == ".gdg") return true;
  if (!relative.empty() && relative.begin()->string() == "Temp") return true;
  return size < kLinkFrom;
}

// Copies left behind by programs that no longer run.
void RemoveAbandoned(const fs::path& base) {
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(base, ec)) {
    const std::string name = entry.path().filename().string();
    const long pid = std::strtol(name.c_str(), nullptr, 10);
    if (pid > 0 && ::kill(pid_t(pid), 0) != 0 && errno == ESRCH) fs::remove_all(entry.path(), ec);
  }
}

bool MirrorInstallation(const fs::path& source, const fs::path& target) {
  std::error_code ec;
  fs::create_directories(target, ec);
  if (ec) return false;
  for (auto it = fs::recursive_directory_iterator(source, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    const fs::path relative = fs::relative(it->path(), source, ec);
    const fs::path to = target / relative;
    if (it->is_symlink(ec)) {
      fs::copy_symlink(it->path(), to, ec);
    } else if (it->is_directory(ec)) {
      fs::create_directories(to, ec);
    } else if (it->is_regular_file(ec)) {
      if (CopiedWhole(relative, it->file_size(ec))) {
        fs::copy_file(it->path(), to, ec);
      } else {
        fs::create_hard_link(it->path(), to, ec);
        if (ec) fs::copy_file(it->path(), to, ec);
      }
    }
    if (ec) {
      std::fprintf(stderr, "private installation: %s: %s\n", to.c_str(), ec.message().c_str());
      return false;
    }
  }
  return !ec;
}

struct PrivateInstallation {
  fs::path dir;
  pid_t owner = 0;

  PrivateInstallation() {
    const char* wanted = std::getenv("QV5_PRIVATE_INSTALLATION");
    const char* game = std::getenv("QV5_GAME_DIR");
    const char* build = std::getenv("QV5_BINARY_DIR");
#ifdef QV5_ALWAYS_PRIVATE_INSTALLATION
    // A program run by hand (a benchmark): always a copy, of the build's installation unless one is
    // named, kept in the build folder (the program's own folder is one below it).
    static std::string buildDir, gameDir;
    std::error_code failed;
    buildDir = fs::canonical("/proc/self/exe", failed).parent_path().parent_path().string();
    if (!build || !*build) build = buildDir.c_str();
    if (!game || !*game) gameDir = buildDir + "/game", game = gameDir.c_str();
    wanted = "1";
#endif
    if (!wanted || !*wanted || !game || !*game || NeedsNoCopy()) return;
    const fs::path base =
        fs::path(build && *build ? build : fs::temp_directory_path().c_str()) / "private-installations";
    RemoveAbandoned(base);
    owner = ::getpid();
    dir = base / std::to_string(owner);
    std::error_code ec;
    fs::remove_all(dir, ec);
    if (!MirrorInstallation(game, dir)) {
      std::fprintf(stderr, "private installation: cannot copy %s to %s\n", game, dir.c_str());
      std::abort();
    }
    setenv("QV5_GAME_DIR", dir.c_str(), 1);
  }

  // Only the program that made the copy removes it (a forked child exits through here too).
  ~PrivateInstallation() {
    if (dir.empty() || ::getpid() != owner) return;
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
};

__attribute__((init_priority(200))) PrivateInstallation g_installation;

}  // namespace
