// QV5 run headless from a private copy of the installation: through the whole intro, or skipping
// it with Escape, to the main menu, whose buttons the dumped frame must show.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "shell/gdg.h"

extern char** environ;

namespace fs = std::filesystem;

namespace {

fs::path Build() {
  const char* d = std::getenv("QV5_BINARY_DIR");
  return d ? fs::path(d) : fs::canonical("/proc/self/exe").parent_path().parent_path();
}
fs::path Installation() {
  const char* d = std::getenv("QV5_GAME_DIR");
  return d ? fs::path(d) : Build() / "game";
}

std::string Slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The installation copied into a folder of its own: the program writes its registry, saves and
// preferences beside itself.
fs::path CopyInstallation(const fs::path& folder) {
  fs::remove_all(folder);
  fs::copy(Installation(), folder, fs::copy_options::recursive);
  return folder / "QV5";
}

struct Launched {
  pid_t pid = -1;
  fs::path folder;
};

Launched Launch(const fs::path& folder, const std::string& script, const std::vector<std::string>& extraEnv = {}) {
  Launched run;
  run.folder = folder;
  const fs::path program = CopyInstallation(folder / "game");
  std::ofstream(folder / "script.txt") << script;
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    const std::string entry = *e;
    // Not the texts or the settings store an earlier test of this process pointed at.
    if (entry.rfind("QV5_RESOURCE_FILE=", 0) != 0 && entry.rfind("QV5_REGISTRY=", 0) != 0 &&
        entry.rfind("ASAN_OPTIONS=", 0) != 0)
      env.push_back(entry);
  }
  env.push_back("QV5_HEADLESS=1");
  env.push_back("SDL_VIDEODRIVER=dummy");
  env.push_back("SDL_AUDIODRIVER=dummy");
  env.push_back("QV5_EVENT_LOG=" + (folder / "events.log").string());
  env.push_back("QV5_INPUT_SCRIPT=" + (folder / "script.txt").string());
  // Named after this process too: a second copy of the same name would hand over to the first and end.
  env.push_back("QV5_INSTANCE_NAME=intro-run-" + std::to_string(getpid()) + "-" + folder.filename().string());
  env.push_back("ASAN_OPTIONS=detect_leaks=0");
  env.insert(env.end(), extraEnv.begin(), extraEnv.end());
  std::vector<char*> envp;
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::string path = program.string();
  char* argv[] = {path.data(), nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  const std::string err = (folder / "stderr.txt").string();
  posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (posix_spawn(&run.pid, path.c_str(), &actions, nullptr, argv, envp.data()) != 0) run.pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  return run;
}

// The exit code, or -1 when the program had to be killed after the time limit.
int Wait(const Launched& run, int seconds) {
  int status = 0;
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (waitpid(run.pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > limit) {
      kill(run.pid, SIGKILL);
      waitpid(run.pid, &status, 0);
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// An 8-bit RGB PNG as libpng writes it: its IDAT stream inflated and each row's filter undone.
struct Rgb {
  int width = 0, height = 0;
  std::vector<uint8_t> px;  // 3 bytes a pixel
  const uint8_t* At(int x, int y) const { return &px[(size_t(y) * size_t(width) + size_t(x)) * 3]; }
};

uint32_t Be32(const std::string& s, size_t at) {
  return uint32_t(uint8_t(s[at])) << 24 | uint32_t(uint8_t(s[at + 1])) << 16 | uint32_t(uint8_t(s[at + 2])) << 8 |
         uint8_t(s[at + 3]);
}

bool DecodePng(const std::string& file, Rgb* out) {
  if (file.size() < 33 || file.compare(1, 3, "PNG") != 0) return false;
  std::string idat;
  for (size_t at = 8; at + 12 <= file.size();) {
    const uint32_t length = Be32(file, at);
    const std::string type = file.substr(at + 4, 4);
    if (at + 12 + length > file.size()) return false;
    if (type == "IHDR") {
      out->width = int(Be32(file, at + 8));
      out->height = int(Be32(file, at + 12));
      if (file[at + 16] != 8 || file[at + 17] != 2 || file[at + 20] != 0) return false;  // 8-bit RGB, no interlace
    } else if (type == "IDAT") {
      idat.append(file, at + 8, length);
    }
    at += 12 + length;
  }
  const size_t stride = size_t(out->width) * 3;
  std::vector<uint8_t> raw((stride + 1) * size_t(out->height));
  uLongf rawSize = raw.size();
  if (out->width <= 0 ||
      uncompress(raw.data(), &rawSize, reinterpret_cast<const Bytef*>(idat.data()), idat.size()) != Z_OK ||
      rawSize != raw.size())
    return false;
  out->px.assign(stride * size_t(out->height), 0);
  for (size_t y = 0; y < size_t(out->height); ++y) {
    const uint8_t filter = raw[y * (stride + 1)];
    const uint8_t* in = &raw[y * (stride + 1) + 1];
    uint8_t* row = &out->px[y * stride];
    const uint8_t* up = y ? &out->px[(y - 1) * stride] : nullptr;
    for (size_t i = 0; i < stride; ++i) {
      const int a = i >= 3 ? row[i - 3] : 0, b = up ? up[i] : 0, c = (up && i >= 3) ? up[i - 3] : 0;
      int predicted = 0;
      switch (filter) {
        case 0:
          break;
        case 1:
          predicted = a;
          break;
        case 2:
          predicted = b;
          break;
        case 3:
          predicted = (a + b) / 2;
          break;
        case 4: {
          const int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
          predicted = (pa <= pb && pa <= pc) ? a : (pb <= pc ? b : c);
          break;
        }
        default:
          return false;
      }
      row[i] = uint8_t(in[i] + predicted);
    }
  }
  return true;
}

// Pixel (x, y) of image 0 of a set of the installed menu gadget graphics, as 8-bit RGB.
struct GadgetPixels {
  std::vector<uint8_t> file;
  GadgetPixels() {
    const std::string bytes = Slurp(Installation() / "Graphics" / "ScrnGadg.gdg");
    file.assign(bytes.begin(), bytes.end());
    gdg_UseGraphicsBytes(file.data(), file.size(), false);
  }
  ~GadgetPixels() { gdg_ClearGraphics(); }
  std::vector<int> At(uint32_t set, int x, int y) const {
    const uint16_t* px = gdg_ImagePixels(set, 0);
    const uint64_t size = gdg_ImageSize(set, 0);
    const int width = int(size & 0xFFFFFFFFu);
    if (!px || x >= width) return {};
    const uint16_t p = px[size_t(y) * size_t(width) + size_t(x)];
    const auto eight = [](int v) { return (v << 3) | (v >> 2); };
    return {eight((p >> 10) & 31), eight((p >> 5) & 31), eight(p & 31)};
  }
};

bool Near(const uint8_t* shown, const std::vector<int>& expected) {
  if (expected.size() != 3) return false;
  for (int i = 0; i < 3; ++i)
    if (std::abs(int(shown[i]) - expected[size_t(i)]) > 8) return false;
  return true;
}

TEST(IntroRun, TheIntroEndsAtTheMainMenuWhetherWatchedOrSkipped) {
  const fs::path base = Build() / "intro-run-scratch" / std::to_string(getpid());
  fs::remove_all(base);
  fs::create_directories(base);
  struct Case {
    const char* name;
    std::string input;  // before the dump
    int dumpAt;
  } cases[] = {
      // Two logo films, the title's 3000 ms and the intro film, with nothing pressed (the dump waits
      // long enough for a machine busy with other tests to have decoded the films).
      {"watched", "", 32000},
      // Escape from whichever intro mode is showing; in the menu it does nothing.
      {"skipped", "2000 key 27\n3000 key 27\n4000 key 27\n5000 key 27\n6000 key 27\n", 8000},
  };
  std::vector<Launched> runs;
  for (const Case& c : cases) {
    const fs::path folder = base / c.name;
    fs::create_directories(folder);
    const std::string dump = (folder / "menu.png").string();
    runs.push_back(Launch(folder, c.input + std::to_string(c.dumpAt) + " dump " + dump + "\n" +
                                      std::to_string(c.dumpAt + 500) + " quit\n"));
    ASSERT_GT(runs.back().pid, 0) << c.name;
  }
  GadgetPixels gadgets;
  for (size_t i = 0; i < runs.size(); ++i) {
    SCOPED_TRACE(cases[i].name);
    const int code = Wait(runs[i], 120);
    const std::string log = Slurp(runs[i].folder / "events.log");
    EXPECT_EQ(code, 0) << Slurp(runs[i].folder / "stderr.txt");
    EXPECT_EQ(log.find("box ["), std::string::npos) << "no box on the way:\n" << log;
    Rgb frame;
    ASSERT_TRUE(DecodePng(Slurp(runs[i].folder / "menu.png"), &frame)) << log;
    ASSERT_EQ(frame.width, 800);
    ASSERT_EQ(frame.height, 600);
    // Inside the single-player button (22, 46) and the quit button (695, 544), clear of their labels.
    EXPECT_TRUE(Near(frame.At(22 + 4, 46 + 3), gadgets.At(360, 4, 3)));
    EXPECT_TRUE(Near(frame.At(695 + 4, 544 + 3), gadgets.At(357, 4, 3)));
    // The chat strip under them.
    EXPECT_TRUE(Near(frame.At(7 + 300, 576 + 2), gadgets.At(354, 300, 2)));
  }
  fs::remove_all(base);
}

// The intro's mixed sound, captured: inside each film's sound no drop-out of silence, and where any
// sound starts or ends no step larger than the largest step inside the sound itself.
TEST(IntroRun, TheFilmsSoundHasNoDropOutsAndNoSteps) {
  const fs::path folder = Build() / "intro-run-scratch" / (std::to_string(getpid()) + "-sound");
  fs::remove_all(folder);
  fs::create_directories(folder);
  const fs::path wav = folder / "intro.wav";
  // The mixer hears the films at the wall's pace: so does this run.
  const Launched run = Launch(folder, "15000 quit\n", {"QV5_AUDIO_CAPTURE=" + wav.string(), "QV5_CLOCK=wall"});
  ASSERT_GT(run.pid, 0);
  ASSERT_EQ(Wait(run, 120), 0) << Slurp(folder / "stderr.txt");
  const std::string bytes = Slurp(wav), log = Slurp(folder / "events.log");
  ASSERT_GT(bytes.size(), 44u);
  const size_t frames = (bytes.size() - 44) / 4;
  auto sample = [&](size_t frame, int channel) {
    const size_t at = 44 + frame * 4 + size_t(channel) * 2;
    return int(int16_t(uint16_t(uint8_t(bytes[at]) | uint8_t(bytes[at + 1]) << 8)));
  };
  auto silent = [&](size_t f) { return sample(f, 0) == 0 && sample(f, 1) == 0; };
  // Where the films' sound lies: the mixer logs each stream's first and last frame heard.
  int streams = 0;
  for (size_t at = log.find("stream heard in captured frames "); at != std::string::npos;
       at = log.find("stream heard in captured frames ", at + 1)) {
    size_t first = 0, last = 0;
    ASSERT_EQ(std::sscanf(log.c_str() + at, "stream heard in captured frames %zu to %zu", &first, &last), 2);
    ASSERT_LT(last, frames);
    ++streams;
    constexpr size_t kDropOut = 22;  // a millisecond of silence is heard as a click
    for (size_t f = first; f <= last;) {
      size_t end = f;
      while (end <= last && silent(end)) ++end;
      EXPECT_LT(end - f, kDropOut) << "silence inside a film's sound at frame " << f;
      f = end + 1;
    }
  }
  EXPECT_GE(streams, 3) << log;  // the two logo films and the intro film
  int inner = 0, edge = 0;
  for (size_t f = 1; f < frames; ++f) {
    const int step = std::max(std::abs(sample(f, 0) - sample(f - 1, 0)), std::abs(sample(f, 1) - sample(f - 1, 1)));
    if (silent(f) != silent(f - 1))
      edge = std::max(edge, step);
    else if (!silent(f))
      inner = std::max(inner, step);
  }
  EXPECT_GT(inner, 0);
  EXPECT_LE(edge, inner);
  fs::remove_all(folder);
}

}  // namespace
