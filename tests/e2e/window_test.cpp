// QV5 in a real window on an X server of the test's own (Xvfb, no window manager, no network
// listener): full screen and in a plain window, the screen shows exactly the frames the headless run
// dumps at the same moments, and a click of the X pointer reaches the button it was aimed at.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "tests/e2e/e2e_fixture.h"

using namespace e2e;

namespace {

// Output of a shell command; the command's words are the test's own.
std::string Run(const std::string& command) {
  std::string out;
  if (FILE* p = popen(command.c_str(), "r")) {
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    pclose(p);
  }
  return out;
}

bool HasTool(const char* name) { return !Run(std::string("command -v ") + name + " 2>/dev/null").empty(); }

// A binary PPM (P6, 8-bit) as netpbm writes it.
struct Image {
  int width = 0, height = 0;
  std::string px;
  const uint8_t* At(int x, int y) const { return reinterpret_cast<const uint8_t*>(&px[(size_t(y) * width + x) * 3]); }
};

bool ParsePpm(const std::string& bytes, Image* out) {
  size_t at = 0;
  auto word = [&]() {
    while (at < bytes.size() && (isspace(uint8_t(bytes[at])) || bytes[at] == '#')) {
      if (bytes[at] == '#')
        at = bytes.find('\n', at);
      else
        ++at;
    }
    size_t start = at;
    while (at < bytes.size() && !isspace(uint8_t(bytes[at]))) ++at;
    return bytes.substr(start, at - start);
  };
  if (word() != "P6") return false;
  const int width = std::atoi(word().c_str()), height = std::atoi(word().c_str());
  if (word() != "255") return false;
  ++at;
  const size_t want = size_t(width) * size_t(height) * 3;
  if (width <= 0 || height <= 0 || at > bytes.size() || bytes.size() - at < want) return false;
  out->width = width;
  out->height = height;
  out->px = bytes.substr(at, want);
  return true;
}

Image FromPng(const fs::path& png) {
  Image img;
  ParsePpm(Run("pngtopnm '" + png.string() + "' 2>/dev/null"), &img);
  return img;
}

// The X server: display :N with a 1280x1024 screen, reachable only through its local socket.
struct XServer {
  int number = 0;
  pid_t pid = -1;
  XServer() {
    for (number = 90 + getpid() % 100; number < 400; ++number)
      if (!fs::exists("/tmp/.X11-unix/X" + std::to_string(number)) &&
          !fs::exists("/tmp/.X" + std::to_string(number) + "-lock"))
        break;
    pid = fork();
    if (pid == 0) {
      const std::string display = ":" + std::to_string(number);
      // The server's output must not hold the test's own streams open after the test.
      if (!freopen("/dev/null", "w", stderr) || !freopen("/dev/null", "w", stdout)) _exit(126);
      execlp("Xvfb", "Xvfb", display.c_str(), "-screen", "0", "1280x1024x24", "-nolisten", "tcp", "-noreset",
             static_cast<char*>(nullptr));
      _exit(127);
    }
    for (int i = 0; i < 200 && !fs::exists("/tmp/.X11-unix/X" + std::to_string(number)); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(25));
  }
  ~XServer() {
    if (pid > 0) {
      kill(pid, SIGTERM);
      waitpid(pid, nullptr, 0);
    }
  }
  std::string Display() const { return ":" + std::to_string(number); }
  bool Up() const { return pid > 0 && fs::exists("/tmp/.X11-unix/X" + std::to_string(number)); }
  std::string Tool(const std::string& command) const { return Run("DISPLAY=" + Display() + " " + command); }
  Image Screenshot() const {
    Image img;
    ParsePpm(Tool("xwd -root -silent | xwdtopnm 2>/dev/null | pnmdepth 255 2>/dev/null"), &img);
    return img;
  }
};

// Where the program's window stands on the screen.
struct Geometry {
  int x = 0, y = 0, width = 0, height = 0;
};
Geometry WindowGeometry(const XServer& x) {
  Geometry g;
  const std::string out = x.Tool("xdotool search --name '^QV5$' getwindowgeometry --shell 2>/dev/null");
  auto field = [&](const char* name) {
    const size_t at = out.find(std::string(name) + "=");
    return at == std::string::npos ? 0 : std::atoi(out.c_str() + at + std::strlen(name) + 1);
  };
  g.x = field("X");
  g.y = field("Y");
  g.width = field("WIDTH");
  g.height = field("HEIGHT");
  return g;
}

// The frame fitted into the window with its aspect kept, as the window shows it.
struct Fit {
  double x = 0, y = 0, scale = 1;
};
Fit FitOf(const Geometry& g, int frameW, int frameH) {
  Fit f;
  f.scale = std::min(double(g.width) / frameW, double(g.height) / frameH);
  f.x = g.x + (g.width - frameW * f.scale) / 2;
  f.y = g.y + (g.height - frameH * f.scale) / 2;
  return f;
}

// The share of sampled frame pixels that the screen shows in the same colour (within the rounding of
// the 16-bit pixel's widening).
double Match(const Image& frame, const Image& screen, const Fit& fit) {
  int same = 0, all = 0;
  for (int y = 1; y < frame.height; y += 5)
    for (int x = 2; x < frame.width; x += 5) {
      const int sx = int(fit.x + (x + 0.5) * fit.scale), sy = int(fit.y + (y + 0.5) * fit.scale);
      if (sx < 0 || sy < 0 || sx >= screen.width || sy >= screen.height) continue;
      const uint8_t *a = frame.At(x, y), *b = screen.At(sx, sy);
      ++all;
      if (std::abs(a[0] - b[0]) <= 8 && std::abs(a[1] - b[1]) <= 8 && std::abs(a[2] - b[2]) <= 8) ++same;
    }
  return all ? double(same) / all : 0;
}

// With QV5_DUMP_FRAMES set, an image is kept in the build folder as a PNG, for a person to look at.
void Keep(const Image& img, const std::string& name) {
  if (!std::getenv("QV5_DUMP_FRAMES") || img.width <= 0) return;
  const fs::path ppm = BuildDir() / (name + ".ppm");
  std::ofstream(ppm, std::ios::binary) << "P6\n" << img.width << " " << img.height << "\n255\n" << img.px;
  Run("pnmtopng '" + ppm.string() + "' > '" + (BuildDir() / (name + ".png")).string() + "' 2>/dev/null");
  fs::remove(ppm);
}

// The screen once the window shows the frame (the X server draws in its own time), or the last look
// after a generous limit.
Image ShotShowing(const XServer& x, const Image& frame, double share = 0.99) {
  Image shot;
  for (int i = 0; i < 300; ++i) {
    shot = x.Screenshot();
    if (Match(frame, shot, FitOf(WindowGeometry(x), frame.width, frame.height)) > share) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return shot;
}

bool WaitForFile(const fs::path& path, int ms) {
  for (int i = 0; i < ms / 20; ++i) {
    if (fs::exists(path) && fs::file_size(path) > 0) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

// Escape through the intro to the main menu, the menu dumped, then (by the script headless, by the
// test's X pointer in a window) a press on the single-player button, and the command screen dumped.
// A run in a window keeps the wall's time: each step waits for the screen it needs.
const char* kIntro = "2000 key 27\n3000 key 27\n4000 key 27\n5000 key 27\n6000 key 27\n6500 wait mode 5\n";
const char* kCommandShown = "10000 wait mode 8\n";
constexpr int kButtonX = 120, kButtonY = 57;  // inside the single-player button, clear of its label

TEST(RealWindow, ShowsTheHeadlessFramesFullScreenAndWindowedAndTakesClicks) {
  for (const char* tool : {"Xvfb", "xwd", "xwdtopnm", "pngtopnm", "xdotool"})
    ASSERT_TRUE(HasTool(tool)) << tool << " is missing (scripts/deps.sh installs it)";

  // The headless run, its click given by the input script.
  Scratch h("window-headless");
  const std::string headlessScript = std::string(kIntro) + "8000 dump " + (h.dir / "menu.png").string() + "\n" +
                                     "9000 down " + std::to_string(kButtonX) + " " + std::to_string(kButtonY) +
                                     "\n9100 up " + std::to_string(kButtonX) + " " + std::to_string(kButtonY) + "\n" +
                                     kCommandShown + "12000 dump " + (h.dir / "command.png").string() +
                                     "\n12500 quit\n";
  const RunResult headless = Finish(Start(InstallationCopy(h), h.dir, Instance("window-headless"), headlessScript));
  ASSERT_EQ(headless.exitCode, 0) << headless.output << headless.log;
  const Image menu = FromPng(h.dir / "menu.png"), command = FromPng(h.dir / "command.png");
  ASSERT_EQ(menu.width, 800);
  ASSERT_EQ(command.height, 600);
  ASSERT_LT(Match(menu, command, Fit{}), 0.9) << "the headless click did not change the screen";

  XServer x;
  ASSERT_TRUE(x.Up());
  for (const bool windowed : {false, true}) {
    SCOPED_TRACE(windowed ? "windowed" : "full screen");
    Scratch s(windowed ? "window-plain" : "window-full");
    const fs::path menuDump = s.dir / "menu.png", commandDump = s.dir / "command.png";
    const std::string script = std::string(kIntro) + "8000 dump " + menuDump.string() + "\n" + kCommandShown +
                               "12000 dump " + commandDump.string() + "\n12500 quit\n";
    const Process p = Start(InstallationCopy(s), s.dir, Instance(windowed ? "window-plain" : "window-full"), script,
                            {"QV5_HEADLESS=0", "SDL_VIDEODRIVER=x11", "DISPLAY=" + x.Display(),
                             std::string("QV5_WINDOWED=") + (windowed ? "1" : "0")});
    ASSERT_TRUE(WaitForFile(menuDump, 120000)) << ReadFile(p.err);
    const Image menuShot = ShotShowing(x, menu);
    ASSERT_EQ(menuShot.width, 1280);
    const Geometry g = WindowGeometry(x);
    if (windowed) {
      EXPECT_EQ(g.width, 800);
      EXPECT_EQ(g.height, 600);
    } else {
      EXPECT_EQ(g.width, 1280);
      EXPECT_EQ(g.height, 1024);
    }
    const Fit fit = FitOf(g, 800, 600);
    EXPECT_GT(Match(menu, menuShot, fit), 0.99);
    // The X pointer presses the button where the window shows it.
    const int px = int(fit.x + (kButtonX + 0.5) * fit.scale), py = int(fit.y + (kButtonY + 0.5) * fit.scale);
    x.Tool("xdotool mousemove " + std::to_string(px) + " " + std::to_string(py) +
           " sleep 0.1 mousedown 1 sleep 0.1 mouseup 1");
    ASSERT_TRUE(WaitForFile(commandDump, 120000)) << ReadFile(p.err);
    const Image commandShot = ShotShowing(x, command);
    ASSERT_EQ(commandShot.height, 1024);
    EXPECT_GT(Match(command, commandShot, fit), 0.99);
    const RunResult r = Finish(p);
    EXPECT_EQ(r.exitCode, 0) << r.output;
    EXPECT_EQ(r.log.find("box ["), std::string::npos) << r.log;
  }
}

// A single battle from the main menu, by the script alone: the deployment view dumped, Begin, and
// after some seconds of fighting the pause command (the battle stands still under its popup) and that
// frame dumped.
const char* kSeed = "QV5_SEED=4242";
std::string BattleScript(const fs::path& dir) {
  std::string s = kIntro;
  auto click = [&](int at, int x, int y) {
    const std::string p = " " + std::to_string(x) + " " + std::to_string(y) + "\n";
    s += std::to_string(at) + " move" + p + std::to_string(at + 100) + " down" + p + std::to_string(at + 300) + " up" +
         p;
  };
  // Each click waits for the screen it is meant for: single player, Start, Begin, the picture that
  // comes before the battle; then the deployment's popup.
  click(9000, 120, 57);
  s += "9500 wait mode 8\n";
  click(12000, 745, 558);
  s += "12500 wait mode 19\n";
  click(15000, 745, 558);
  s += "15500 wait mode 13\n";
  click(19000, 400, 300);
  s += "19500 wait Deploy your forces.\n40000 dump " + (dir / "deployment.png").string() + "\n";
  click(41000, 400, 300);
  click(43000, 590, 578);
  s += "53000 command 40012\n55000 dump " + (dir / "paused.png").string() + "\n58000 quit\n";
  return s;
}

TEST(RealWindow, ShowsTheBattleFramesTheHeadlessRunDumps) {
  for (const char* tool : {"Xvfb", "xwd", "xwdtopnm", "pngtopnm", "xdotool"})
    ASSERT_TRUE(HasTool(tool)) << tool << " is missing (scripts/deps.sh installs it)";
  Scratch h("window-battle-headless");
  const RunResult headless =
      Finish(Start(InstallationCopy(h), h.dir, Instance("window-battle-headless"), BattleScript(h.dir), {kSeed}), 120);
  ASSERT_EQ(headless.exitCode, 0) << headless.output << headless.log;
  const Image deployment = FromPng(h.dir / "deployment.png"), pausedHeadless = FromPng(h.dir / "paused.png");
  ASSERT_GT(deployment.width, 0) << headless.log;
  ASSERT_GT(pausedHeadless.width, 0) << headless.log;
  ASSERT_LT(Match(deployment, pausedHeadless, Fit{}), 0.95) << "the battle did not go on after deployment";
  // The pause popup (400 x 140, centred on the view) stands over the battle: its body below the text
  // line is one colour, whatever map and units lie under it.
  const uint8_t* body = pausedHeadless.At(210, 265);
  int other = 0;
  for (int y = 265; y < 320; ++y)
    for (int x = 210; x < 590; ++x) other += std::memcmp(pausedHeadless.At(x, y), body, 3) != 0;
  EXPECT_EQ(other, 0) << "the pause popup is not shown over the paused battle";

  XServer x;
  ASSERT_TRUE(x.Up());
  Scratch s("window-battle");
  const fs::path deploymentDump = s.dir / "deployment.png", pausedDump = s.dir / "paused.png";
  const Process p = Start(InstallationCopy(s), s.dir, Instance("window-battle"), BattleScript(s.dir),
                          {"QV5_HEADLESS=0", "SDL_VIDEODRIVER=x11", "DISPLAY=" + x.Display(), "QV5_WINDOWED=1", kSeed});
  ASSERT_TRUE(WaitForFile(deploymentDump, 180000)) << ReadFile(p.err);
  const Image deploymentShot = ShotShowing(x, deployment);
  const Geometry g = WindowGeometry(x);
  EXPECT_EQ(g.width, deployment.width);
  EXPECT_EQ(g.height, deployment.height);
  // The same script and seed give the same deployment frame in both runs, and the window shows it.
  const Image deploymentWindow = FromPng(deploymentDump);
  Keep(deployment, "window_battle_deployment_headless");
  Keep(deploymentShot, "window_battle_deployment_screen");
  EXPECT_GT(Match(deployment, deploymentWindow, Fit{}), 0.99);
  EXPECT_GT(Match(deployment, deploymentShot, FitOf(g, deployment.width, deployment.height)), 0.99);

  ASSERT_TRUE(WaitForFile(pausedDump, 120000)) << ReadFile(p.err);
  // How far the fight got before the pause depends on the machine's pace; the window shows the
  // frame its own run dumped.
  const Image pausedWindow = FromPng(pausedDump);
  const Image pausedShot = ShotShowing(x, pausedWindow);
  Keep(pausedHeadless, "window_battle_paused_headless");
  Keep(pausedWindow, "window_battle_paused_window");
  Keep(pausedShot, "window_battle_paused_screen");
  ASSERT_EQ(pausedWindow.width, deployment.width);
  EXPECT_LT(Match(deployment, pausedWindow, Fit{}), 0.95);
  EXPECT_GT(Match(pausedWindow, pausedShot, FitOf(WindowGeometry(x), pausedWindow.width, pausedWindow.height)), 0.99);
  const RunResult r = Finish(p, 60);
  EXPECT_EQ(r.exitCode, 0) << r.output;
  EXPECT_EQ(r.log.find("box ["), std::string::npos) << r.log;
}

}  // namespace

namespace {

// The main screens in a real window, by the script alone, from the main menu through a single
// battle to its debriefing and on to an operation's strategic map: each screen's screenshot shows
// the frame the run dumped, and is kept as a PNG in the build folder's screenshots/ for a person
// to look at.
TEST(RealWindow, ScreenshotsOfTheMainScreens) {
  for (const char* tool : {"Xvfb", "xwd", "xwdtopnm", "pngtopnm", "pnmtopng", "xdotool"})
    ASSERT_TRUE(HasTool(tool)) << tool << " is missing (scripts/deps.sh installs it)";
  XServer x;
  ASSERT_TRUE(x.Up());
  Scratch s("window-screens");
  std::string script = kIntro;
  auto click = [&](int at, int cx, int cy) {
    const std::string p = " " + std::to_string(cx) + " " + std::to_string(cy) + "\n";
    script += std::to_string(at) + " move" + p + std::to_string(at + 100) + " down" + p + std::to_string(at + 300) +
              " up" + p;
  };
  const char* kScreens[] = {"main_menu", "command", "battle_groups", "battle", "debriefing", "strategic_map"};
  auto dump = [&](int at, int k) {
    script += std::to_string(at) + " dump " + (s.dir / kScreens[k]).string() + ".png\n";
  };
  // The window keeps the wall's time: each step waits for the screen it needs, and each screen stays
  // up for seconds after its dump, so that the screenshot is taken of it however busy the machine is.
  dump(8000, 0);
  click(11000, 120, 57);  // Single player
  script += "11500 wait mode 8\n";
  dump(13000, 1);
  click(16000, 745, 558);  // Start: the village battle
  script += "16500 wait mode 19\n";
  dump(18000, 2);
  click(21000, 745, 558);  // Begin battle
  script += "21500 wait mode 13\n";
  click(25000, 400, 300);  // past the pre-battle picture
  script += "25500 wait Deploy your forces.\n";
  click(28000, 400, 300);  // the deployment's popup closed
  click(30000, 590, 578);  // Begin
  dump(47000, 3);
  script += "50000 wait mode 11\n";  // the battle's timer ran out: the debriefing
  dump(52000, 4);
  click(55000, 715, 555);  // Continue
  script += "55500 wait mode 8\n";
  click(58000, 230, 55);       // Operations
  click(61000, 745, 558);      // Start: the river line
  script += "63000 key 13\n";  // the new operation's proposed name taken
  script += "63500 wait mode 18\n";
  dump(67000, 5);
  script += "70000 quit\n";
  const fs::path program = InstallationCopy(s);
  SetPreference(program, "EndTimer", 1);
  SetPreference(program, "TimerVal", 300);
  const Process p = Start(program, s.dir, Instance("window-screens"), script,
                          {"QV5_HEADLESS=0", "SDL_VIDEODRIVER=x11", "DISPLAY=" + x.Display(), "QV5_WINDOWED=1", kSeed});
  const fs::path kept = BuildDir() / "screenshots";
  fs::create_directories(kept);
  Image previous;
  for (int k = 0; k < 6; ++k) {
    SCOPED_TRACE(kScreens[k]);
    const fs::path frame = s.dir / (std::string(kScreens[k]) + ".png");
    ASSERT_TRUE(WaitForFile(frame, 90000)) << ReadFile(p.err);
    const Image dumped = FromPng(frame);
    ASSERT_GT(dumped.width, 0);
    // The battle goes on between its dump and the screenshot: a frame or two later, nearly the same.
    const double share = k == 3 ? 0.97 : 0.99;
    const Image shot = ShotShowing(x, dumped, share);
    const Geometry g = WindowGeometry(x);
    EXPECT_GT(Match(dumped, shot, FitOf(g, dumped.width, dumped.height)), share);
    if (previous.width == dumped.width) {
      EXPECT_LT(Match(previous, dumped, Fit{}), 0.9) << "the screen did not change";
    }
    previous = dumped;
    // The window's own part of the screenshot, as a person sees it.
    Image window;
    window.width = dumped.width;
    window.height = dumped.height;
    for (int y = 0; y < window.height; ++y)
      window.px += shot.px.substr((size_t(g.y + y) * shot.width + g.x) * 3, size_t(window.width) * 3);
    const fs::path ppm = kept / (std::string(kScreens[k]) + ".ppm");
    std::ofstream(ppm, std::ios::binary) << "P6\n" << window.width << " " << window.height << "\n255\n" << window.px;
    const std::string convert =
        "pnmtopng '" + ppm.string() + "' > '" + (kept / (std::string(kScreens[k]) + ".png")).string() + "' 2>/dev/null";
    EXPECT_EQ(std::system(convert.c_str()), 0);
    fs::remove(ppm);
  }
  const RunResult r = Finish(p, 60);
  EXPECT_EQ(r.exitCode, 0) << r.output;
  // Each screenshot is of the screen it names: the screen mode shown last before its frame.
  const int kModes[6] = {5, 8, 19, 10, 11, 18};
  std::istringstream log(r.log);
  std::string line;
  int mode = -1, k = 0;
  while (std::getline(log, line) && k < 6) {
    if (line.rfind("mode ", 0) == 0) mode = std::atoi(line.c_str() + 5);
    if (line.rfind("dumped ", 0) == 0 && line.find(std::string(kScreens[k]) + ".png") != std::string::npos) {
      EXPECT_EQ(mode, kModes[k]) << kScreens[k] << "\n" << r.log;
      ++k;
    }
  }
  EXPECT_EQ(k, 6) << r.log;
}

}  // namespace
