// The scratch installation of the fuzz harnesses, and fatal errors that return.
//
// The readers end the program through the fatal-error box; the harnesses link with
// -Wl,--wrap for the two fatal calls, so that the box is not shown and the call returns, which is the
// path every reader takes when a fatal error is already being handled. A plain exit from a
// reader is still a finding: the process exit is wrapped into an abort.
#include "fuzz/support.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <system_error>

#include "platform/display/display.h"
#include "shell/dd.h"
#include "shell/file.h"
#include "shell/res.h"

namespace fuzz {
namespace {
std::filesystem::path g_root;

void RemoveRoot() {
  std::error_code ec;
  if (!g_root.empty()) std::filesystem::remove_all(g_root, ec);
}

void CopyInstalled(const std::filesystem::path& from, const char* folder) {
  std::error_code ec;
  const auto source = from / folder;
  if (!std::filesystem::is_directory(source, ec)) return;
  for (const auto& e : std::filesystem::directory_iterator(source, ec))
    if (e.is_regular_file(ec) && e.file_size(ec) < (1u << 20))
      std::filesystem::copy_file(e.path(), g_root / folder / e.path().filename(),
                                 std::filesystem::copy_options::overwrite_existing, ec);
}
}  // namespace

void Init() {
  if (!g_root.empty()) return;
  const char* installed = std::getenv("QV5_GAME_DIR");
  const std::filesystem::path from = installed ? installed : "game";
  g_root = std::filesystem::temp_directory_path() / ("qv5_fuzz_" + std::to_string(::getpid()));
  std::filesystem::remove_all(g_root);
  for (const char* f : {"Videos", "Temp", "LocalFX", "Games/Save", "Games/Battles", "Graphics", "Data/HELP",
                        "Data/Battles", "Data/Ops", "Data/Campaign", "Data/Bootcamp", "Data/Base", "Maps"})
    std::filesystem::create_directories(g_root / f);
  CopyInstalled(from, "Data/Base");
  CopyInstalled(from, "Maps");
  std::error_code ec;
  std::filesystem::copy_file(from / "QVResource.txt", g_root / "QVResource.txt", ec);
  std::atexit(RemoveRoot);
  setenv("QV5_HEADLESS", "1", 0);
  setenv("SDL_VIDEODRIVER", "dummy", 0);
  setenv("SDL_AUDIODRIVER", "dummy", 0);
  setenv("QV5_GAME_DIR", g_root.c_str(), 1);
  setenv("QV5_RESOURCE_FILE", (g_root / "QVResource.txt").c_str(), 1);
  setenv("QV5_REGISTRY", (g_root / "registry.txt").c_str(), 1);
  if (chdir(g_root.c_str()) != 0) std::abort();
  res_OpenLibrary();
  file_InitDirectorySlots();
  file_MakeGameFolders();
}

const std::filesystem::path& Root() { return g_root; }

void Put(const std::string& relative, const uint8_t* data, size_t size) {
  std::ofstream out(g_root / relative, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(data), std::streamsize(size));
}

void Remove(const std::string& relative) {
  std::error_code ec;
  std::filesystem::remove(g_root / relative, ec);
}

void UseDisplay(bool rgb565) {
  static const bool started = [rgb565] {
    pf::dsp_Register();
    pf::dsp_SetModes({{800, 600, 16, 60}});
    pf::dsp_SetFormat565(rgb565);
    return dd_Init();
  }();
  if (!started) std::abort();
}

}  // namespace fuzz

// The wrapped calls (their C++ names, as the linker sees them).
extern "C" {
void __wrap__Z14dlg_FatalErrorPKc(const char*) {}
void __wrap__Z13dlg_FatalExitPKc(const char*) {}
[[noreturn]] void __wrap__ZN2pf9proc_ExitEi(int code) {
  std::fprintf(stderr, "fuzz: the reader ended the process (exit code %d)\n", code);
  std::abort();
}
}
