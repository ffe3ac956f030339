// A copy of the build's installation for a program started by a test, with its input script, its
// event log and its frame dump, and the script steps the network tests share.
#pragma once
#include <png.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

namespace gamecopy {
namespace fs = std::filesystem;

// The host's window is deactivated whenever another window appears; the script keeps it active
// (an inactive host also closes its session to joining). Script items run in time order.
inline std::string KeepActive(const std::string& script, int untilMs) {
  std::multimap<int, std::string> items;
  std::istringstream in(script);
  for (std::string line; std::getline(in, line);) items.emplace(std::stoi(line), line);
  for (int t = 500; t <= untilMs; t += 500) items.emplace(t, std::to_string(t) + " activate 1");
  std::string out;
  for (const auto& [t, line] : items) out += line + "\n";
  return out;
}

// Title, main menu, multiplayer, then the TCP/IP connection; each click waits for its screen.
constexpr const char* kToNetworkScreen =
    "2000 click 400 300\n2100 wait mode 5\n3200 click 650 58\n3300 wait mode 6\n4700 click 40 125\n";
// From the program's start to the connection made, each step waiting for the event-log line of the one before.
constexpr const char* kWaitToNetworkScreen =
    "0 wait mode 1\n500 click 400 300\n510 wait mode 5\n1000 click 650 58\n1010 wait mode 6\n1500 click 40 125\n"
    "1510 wait net state 1\n";

// The host's session opened on the network screen and its command screen brought up, each step
// waiting for the screen the step before brings up.
constexpr const char* kHostOpensTheCommandScreen =
    "4710 wait net state 1\n5500 click 350 94\n5510 wait net state 2\n6500 click 350 196\n6510 wait mode 8\n";
// Appended to a followed host's script once the guest has said it is ready: back on the network
// screen with the guest joined, the host readies and starts the game.
constexpr const char* kHostReadiesAndStarts =
    "0 activate 1\n16000 wait net state 2\n16100 activate 1\n16500 click 350 229\n17400 activate 1\n"
    "17500 click 748 560\n";

inline std::string ReadText(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}
// True once the file holds the text (after the text `after` when given), within the time.
inline bool Appears(const fs::path& file, const std::string& text, int timeoutMs, const std::string& after = "") {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (std::chrono::steady_clock::now() < end) {
    const std::string got = ReadText(file);
    const size_t from = after.empty() ? 0 : got.find(after);
    if (from != std::string::npos && got.find(text, from) != std::string::npos) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}
// How often the text holds what.
inline size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// A fresh scratch folder beside the build's installation (so that its files can be hard-linked),
// removed at the end unless QV5_KEEP_SCRATCH is set.
struct Scratch {
  fs::path path;
  explicit Scratch(const std::string& tag)
      : path(fs::current_path() / "net-scratch" / (tag + "-" + std::to_string(getpid()))) {
    fs::remove_all(path);
    fs::create_directories(path);
  }
  ~Scratch() {
    if (!std::getenv("QV5_KEEP_SCRATCH")) fs::remove_all(path);
  }
};

struct Copy {
  fs::path dir, program, log;
  Copy(const fs::path& base, const std::string& name, const std::string& script) : dir(base / name) {
    // Files the program writes or maps privately are copied, the rest hard-linked.
    const fs::path source = fs::current_path() / "game";
    for (const auto& e : fs::recursive_directory_iterator(source)) {
      const fs::path to = dir / "game" / fs::relative(e.path(), source);
      if (e.is_directory()) {
        fs::create_directories(to);
        continue;
      }
      fs::create_directories(to.parent_path());
      const std::string ext = e.path().extension().string();
      std::error_code linked;
      const bool own = ext == ".gdg" || ext == ".txt" || e.path().filename() == "QV5";
      if (!own) fs::create_hard_link(e.path(), to, linked);
      if (own || linked) fs::copy_file(e.path(), to);
    }
    program = dir / "game" / "QV5";
    log = dir / "events.log";
    std::ofstream(dir / "input.txt") << script;
  }
  std::vector<std::string> Env(const std::string& instance) const {
    // Two copies meet over the network in real time: their clocks are the wall's, their scripts wait
    // on event-log lines where the other copy sets the pace.
    return {"QV5_HEADLESS=1",
            "QV5_CLOCK=wall",
            "SDL_VIDEODRIVER=dummy",
            "SDL_AUDIODRIVER=dummy",
            "ASAN_OPTIONS=detect_leaks=0",
            "QV5_EVENT_LOG=" + log.string(),
            "QV5_INPUT_SCRIPT=" + (dir / "input.txt").string(),
            "QV5_INSTANCE_NAME=" + instance,
            "QV5_PRIMARY_DUMP=" + (dir / "frame.png").string()};
  }
};

// A rectangle of a dumped frame: left and top inside, right and bottom outside.
struct Area {
  int left, top, right, bottom;
};

// The RGB bytes of the area of a dumped frame, row by row; empty when the frame cannot be read or
// is too small for it.
inline std::vector<uint8_t> FrameArea(const fs::path& png, const Area& a) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, png.c_str())) return {};
  image.format = PNG_FORMAT_RGB;
  std::vector<uint8_t> rgb(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr)) return {};
  if (a.right > int(image.width) || a.bottom > int(image.height)) return {};
  std::vector<uint8_t> out;
  for (int y = a.top; y < a.bottom; ++y) {
    const uint8_t* row = rgb.data() + (size_t(y) * image.width + a.left) * 3;
    out.insert(out.end(), row, row + size_t(a.right - a.left) * 3);
  }
  return out;
}

}  // namespace gamecopy
