// Every boot camp lesson played from the main menu by an input script that does what the lesson's
// popups ask: the boot camp screen, the lesson's button, its introduction, each popup closed, the
// asked orders given through the team's order menu (keys, scrolling, the support button), the
// success popups, the closing text and the way back to the boot camp. The first lesson also misses
// its goal once and shows its hint. The event log names every popup opened, so each step waits on
// the popup it answers.
#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "tests/e2e/e2e_fixture.h"
#include "tests/e2e/e2e_script.h"

namespace fs = std::filesystem;
using namespace e2e;

namespace {

struct Point {
  int x, y;
};

// Main menu: the boot camp button. Boot camp screen: the lessons' buttons, by lesson number.
constexpr Point kBootCamp{120, 93};
constexpr Point kLessonButtons[5] = {{178, 88}, {180, 189}, {180, 285}, {180, 383}, {180, 485}};
// Inside the lesson popups' boxes, by anchor (the view's corners: 800 x 560 from the top left).
constexpr Point kBox[4] = {{200, 70}, {600, 70}, {600, 480}, {200, 480}};
constexpr Point kAnywhere{400, 300};
// The teams the lessons place (tile 750 and 753, element 5) are drawn with one soldier on the
// element's point; the view centred on either shows map point (640, 520) at its top left.
constexpr Point kHeadquarters{575, 295}, kMortar{695, 295};
constexpr int kViewLeft = 640, kViewTop = 520;
// A map tile's corner on the screen, in that view.
Point Tile(int column, int row) { return {column * 40 - kViewLeft, row * 40 - kViewTop}; }
// The order menu opens with its first entry on the press; its entries are 16 pixels apart.
enum Entry : int { kMove = 0, kFire = 3, kSmoke = 4, kDefend = 5, kHide = 6 };
constexpr int kEntryHeight = 16;
// The team panel's button of the barrage that lessons make ready.
constexpr Point kBarrageButton{120, 578};
constexpr int kKeyLeft = 37, kKeyRight = 39, kKeySpace = 32;

// An input script built step by step; a wait restarts the times from the moment it is met.
class Play {
 public:
  explicit Play(const fs::path& dir) : dir_(dir) {
    steps_.push_back({0, "answer yes"});
    for (int t : {2000, 3000, 4000, 5000, 6000}) steps_.push_back({t, "key 27"});
    t_ = 6500;
  }
  void Wait(const std::string& line) { Add(300, "wait " + line); }
  void Popup(const std::string& text) { Wait("popup " + text); }
  // The press finds the unit the view's last frame saw under the cursor: the cursor rests a while
  // before it.
  void Click(Point p) {
    Add(300, "move " + Xy(p));
    Add(kRest, "down " + Xy(p));
    Add(200, "up " + Xy(p));
  }
  // Presses on a team, holds the button until the order menu opens, and releases on an entry.
  void Order(Point team, Entry entry) {
    Add(300, "move " + Xy(team));
    Add(kRest, "down " + Xy(team));
    const Point on{team.x, team.y + entry * kEntryHeight};
    Add(700, "move " + Xy(on));
    Add(200, "up " + Xy(on));
  }
  void Key(int vk) { Add(150, "key " + std::to_string(vk)); }
  void Pause(int ms) { t_ += ms; }
  void Dump(const std::string& name) {
    Add(300, "dump " + (dir_ / (name + ".png")).string());
    dumps.push_back(name);
  }
  std::string Text() {
    Add(500, "quit");
    return Script(steps_);
  }
  std::vector<std::string> dumps;

 private:
  static constexpr int kRest = 600;
  void Add(int after, const std::string& line) {
    t_ += after;
    steps_.push_back({t_, line});
  }
  static std::string Xy(Point p) { return std::to_string(p.x) + " " + std::to_string(p.y); }
  fs::path dir_;
  std::vector<Step> steps_;
  int t_ = 0;
};

// From the main menu into the lesson, its introduction closed.
void Open(Play& p, int lesson, const std::string& title) {
  p.Wait("mode 5");
  p.Click(kBootCamp);
  p.Wait("mode 21");
  p.Click(kLessonButtons[lesson]);
  p.Wait("mode 10");
  p.Popup("[" + title + "]");
  p.Click(kAnywhere);
}

// The closing text closed: back on the boot camp screen.
void Close(Play& p, const std::string& title) {
  p.Popup("[" + title + "]");
  p.Dump("closing");
  p.Click(kAnywhere);
  p.Wait("mode 21");
  p.Dump("boot_camp");
}

struct Lesson {
  int number;
  void (*play)(Play&);
  std::vector<std::string> popups;  // every popup of the run, in order
};

void Lesson0(Play& p) {
  Open(p, 0, "Boot Camp: Your First Team");
  p.Popup("[] This is one of your teams.");
  p.Click(kBox[0]);
  p.Click(kHeadquarters);
  p.Popup("[] Well done.");
  p.Dump("selected");
  p.Click(kBox[1]);
  p.Popup("[] Press on the team");
  p.Click(kBox[0]);
  // A move to the wrong spot misses the goal: the hint.
  p.Order(kHeadquarters, kMove);
  p.Click(Tile(27, 20));
  p.Popup("[] That is not the spot under the arrow.");
  p.Dump("hint");
  p.Click(kBox[2]);
  p.Order(kHeadquarters, kMove);
  p.Click(Tile(31, 18));
  p.Dump("moving");
  p.Popup("[] The team has reached its destination.");
  p.Click(kBox[1]);
  Close(p, "Lesson Complete");
}

void Lesson1(Play& p) {
  Open(p, 1, "Boot Camp: Fire and Smoke");
  p.Popup("[] Press on the team, hold the button and choose Fire.");
  p.Click(kBox[0]);
  p.Order(kHeadquarters, kFire);
  p.Click(Tile(30, 14));
  p.Dump("firing");
  p.Popup("[] The team has fired at the spot.");
  p.Click(kBox[1]);
  p.Popup("[] Mortars carry smoke rounds.");
  p.Click(kBox[0]);
  p.Order(kMortar, kSmoke);
  p.Click(Tile(31, 17));
  p.Dump("smoke");
  p.Popup("[] Smoke hides the ground");
  p.Click(kBox[1]);
  Close(p, "Lesson Complete");
}

void Lesson2(Play& p) {
  Open(p, 2, "Boot Camp: Holding Ground");
  p.Popup("[] Press on the team under the arrow, hold the button and choose Defend.");
  p.Click(kBox[0]);
  p.Order(kHeadquarters, kDefend);
  p.Popup("[] The team defends its ground.");
  p.Dump("defending");
  p.Click(kBox[1]);
  p.Popup("[] Now press on the team, hold the button and choose Hide.");
  p.Click(kBox[0]);
  p.Order(kHeadquarters, kHide);
  p.Popup("[] Hidden teams are hard to spot");
  p.Click(kBox[1]);
  Close(p, "Lesson Complete");
}

void Lesson3(Play& p) {
  Open(p, 3, "Boot Camp: The Battlefield");
  p.Popup("[] Move the mouse to an edge of the screen or use the arrow keys");
  p.Click(kBox[0]);
  // Forty steps to and fro; the fortieth completes the lesson.
  for (int i = 0; i < 20; ++i) {
    p.Key(kKeyLeft);
    p.Key(kKeyRight);
  }
  p.Popup("[] You can see all of the battlefield this way.");
  p.Dump("scrolled");
  p.Click(kBox[1]);
  p.Popup("[] Hold the Space bar");
  p.Click(kBox[3]);
  p.Key(kKeySpace);
  p.Popup("[] The circles show the reach of each team.");
  p.Click(kBox[1]);
  Close(p, "Lesson Complete");
}

void Lesson4(Play& p) {
  Open(p, 4, "Boot Camp: Fire Support");
  p.Popup("[] Your barrage is ready.");
  p.Click(kBox[0]);
  p.Click(kBarrageButton);
  // The strike is placed by a release more than ten clock ticks after the button's press.
  p.Pause(4000);
  // The view is centred on tile (14, 12): its top left is map point (160, 200).
  p.Click(Point{14 * 40 - 160, 12 * 40 - 200});
  p.Dump("barrage");
  p.Popup("[] The shells have landed.");
  p.Click(kBox[1]);
  p.Popup("[] The whole-map button now shows the battlefield at a glance.");
  p.Click(kBox[0]);
  Close(p, "Boot Camp Complete");
}

// Names the lesson in the test's listing.
void PrintTo(const Lesson& lesson, std::ostream* out) { *out << "lesson " << lesson.number; }

class E2eLessons : public ::testing::TestWithParam<Lesson> {};

TEST_P(E2eLessons, ALessonRunsFromTheMenuToItsSuccessAndBackToTheBootCamp) {
  const Lesson& lesson = GetParam();
  const std::string name = "lesson" + std::to_string(lesson.number);
  Scratch s(name);
  const fs::path program = InstallationCopy(s);
  Play play(s.dir);
  lesson.play(play);
  const RunResult r = Finish(Start(program, s.dir, Instance(name), play.Text(), {"QV5_SEED=7"}), 400);
  ASSERT_EQ(r.exitCode, 0) << r.log << r.output;
  // The popups came in the lesson's order, each once, and no box was shown.
  size_t at = 0;
  for (const std::string& text : lesson.popups) {
    const size_t found = r.log.find("popup " + text, at);
    ASSERT_NE(found, std::string::npos) << text << "\n" << r.log;
    at = found + 1;
  }
  EXPECT_EQ(r.log.find("box ["), std::string::npos) << r.log;
  // Back on the boot camp screen after the battle.
  EXPECT_NE(r.log.find("mode 21", r.log.find("mode 10")), std::string::npos) << r.log;
  // Kept beside the build for a look.
  for (const std::string& d : play.dumps) {
    const fs::path frame = s.dir / (d + ".png");
    ASSERT_TRUE(fs::exists(frame)) << d;
    fs::copy_file(frame, BuildDir() / (name + "_" + d + ".png"), fs::copy_options::overwrite_existing);
  }
}

INSTANTIATE_TEST_SUITE_P(
    BootCamp, E2eLessons,
    ::testing::Values(Lesson{0,
                             Lesson0,
                             {"[Boot Camp: Your First Team]", "[] This is one of your teams.", "[] Well done.",
                              "[] Press on the team", "[] That is not the spot under the arrow.",
                              "[] The team has reached its destination.", "[Lesson Complete]"}},
                      Lesson{1,
                             Lesson1,
                             {"[Boot Camp: Fire and Smoke]", "[] Press on the team, hold the button and choose Fire.",
                              "[] The team has fired at the spot.", "[] Mortars carry smoke rounds.",
                              "[] Smoke hides the ground", "[Lesson Complete]"}},
                      Lesson{2,
                             Lesson2,
                             {"[Boot Camp: Holding Ground]", "[] Press on the team under the arrow",
                              "[] The team defends its ground.", "[] Now press on the team",
                              "[] Hidden teams are hard to spot", "[Lesson Complete]"}},
                      Lesson{
                          3,
                          Lesson3,
                          {"[Boot Camp: The Battlefield]", "[] Move the mouse", "[] You can see all of the battlefield",
                           "[] Hold the Space bar", "[] The circles show the reach", "[Lesson Complete]"}},
                      Lesson{4,
                             Lesson4,
                             {"[Boot Camp: Fire Support]", "[] Your barrage is ready.", "[] The shells have landed.",
                              "[] The whole-map button", "[Boot Camp Complete]"}}),
    [](const ::testing::TestParamInfo<Lesson>& info) { return "Lesson" + std::to_string(info.param.number); });

}  // namespace
