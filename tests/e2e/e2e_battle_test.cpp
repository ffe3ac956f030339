// A single battle played from the main menu, headless, to its end and the debriefing, and back to
// the command screen.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/e2e/e2e_fixture.h"
#include "tests/e2e/e2e_script.h"

namespace fs = std::filesystem;
using namespace e2e;

namespace {

// The player's timer: the battle ends after this many clock ticks (a tenth of a second each).
constexpr int kTimerTicks = 400;

TEST(E2eBattle, ASingleBattleRunsFromTheMenuToItsEndTheDebriefingAndBack) {
  Scratch s("single-battle");
  const fs::path program = InstallationCopy(s);
  SetPreference(program, "EndTimer", 1);
  SetPreference(program, "TimerVal", kTimerTicks);
  auto dump = [&](const char* name) { return "dump " + (s.dir / name).string(); };
  std::vector<Step> steps;
  // Escape skips the intro films and the title; then single player, Start on the command screen,
  // Start on the battle groups (the pre-battle picture), a click past the picture.
  for (int t : {2000, 3000, 4000, 5000, 6000}) steps.push_back({t, "key 27"});
  Click(steps, 9000, 120, 57);
  Click(steps, 12000, 745, 558);
  Click(steps, 15000, 745, 558);
  Click(steps, 19000, 400, 300);
  // The deployment view with its popup (closed by a click), then Begin on the panel.
  steps.push_back({40000, dump("deployment.png")});
  Click(steps, 41000, 400, 300);
  Click(steps, 43000, 590, 578);
  steps.push_back({45000, dump("start.png")});
  steps.push_back({43000 + kTimerTicks * 100 / 2, dump("mid.png")});
  // The timer's end leads to the debriefing; Continue there goes back to the command screen.
  // The checked build's ticks may take longer than their tenth of a second.
  const int debrief = 43000 + kTimerTicks * 100 * 2 + 20000;
  steps.push_back({debrief, dump("debrief.png")});
  Click(steps, debrief + 1000, 715, 555);
  steps.push_back({debrief + 5000, dump("back.png")});
  steps.push_back({debrief + 6000, "quit"});
  const RunResult r = Finish(Start(program, s.dir, Instance("single-battle"), Script(steps)), debrief / 1000 + 60);
  EXPECT_EQ(r.exitCode, 0) << r.output;
  EXPECT_EQ(r.log.find("box ["), std::string::npos) << "no box on the way:\n" << r.log;
  // Every frame was written, and each step changed the screen.
  std::string last;
  for (const char* name : {"deployment.png", "start.png", "mid.png", "debrief.png", "back.png"}) {
    const std::string png = ReadFile(s.dir / name);
    ASSERT_GT(png.size(), 24u) << name << "\n" << r.log << r.output;
    EXPECT_FALSE(png == last) << name << " looks as the frame before it";
    last = png;
  }
}

}  // namespace
