// The battle screen played from the main menu by an input script: teams selected by their roster
// buttons, orders given by hot keys (move, smoke, defend, hide), a hot-key group formed and
// recalled, the panel and the info box read, the battle begun and its messages seen, and
// the battle ended. Each deployment step is checked by the roster bar below the map, which depends
// only on the player's input: the teams' places on the map and their soldiers are drawn afresh
// every run. A second round, with QV5_SEED fixed so the teams stand where a person found them,
// selects teams by clicks on the map, gives their orders through the order menu, follows each step
// by the event log, and watches the mortar's smoke once the battle runs.
#include <gtest/gtest.h>
#include <png.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/e2e/e2e_fixture.h"
#include "tests/e2e/e2e_script.h"
#include "tests/shell/frame_reference.h"

namespace fs = std::filesystem;
using namespace e2e;

namespace {

// The roster bar below the battle view: each team's button with its state and order marks and the
// selected team's frame. (The team panel's readings and the log's times vary from run to run.)
constexpr int kRosterLeft = 0, kRosterTop = 462, kRosterRight = 620, kRosterBottom = 558;
// The screen below the battle view: the roster bar, the log and the team panel.
constexpr int kInterfaceTop = 462;

// A dumped frame as 16-bit pixels (5-6-5), or empty when it cannot be read.
std::vector<uint16_t> ReadFrame(const fs::path& path, int* width, int* height) {
  std::vector<uint16_t> pixels;
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return pixels;
  image.format = PNG_FORMAT_RGB;
  std::vector<uint8_t> rgb(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr)) return pixels;
  *width = int(image.width);
  *height = int(image.height);
  pixels.resize(size_t(image.width) * image.height);
  for (size_t i = 0; i < pixels.size(); ++i)
    pixels[i] = uint16_t(((rgb[3 * i] >> 3) << 11) | ((rgb[3 * i + 1] >> 2) << 5) | (rgb[3 * i + 2] >> 3));
  return pixels;
}

// The pixels of a rectangle of the frame, row by row.
std::vector<uint16_t> Area(const std::vector<uint16_t>& px, int width, int left, int top, int right, int bottom) {
  std::vector<uint16_t> out;
  for (int y = top; y < bottom; ++y)
    out.insert(out.end(), px.begin() + ptrdiff_t(y) * width + left, px.begin() + ptrdiff_t(y) * width + right);
  return out;
}

// Roster cells (index order, top to bottom, then the next column) and the panel's Begin button.
struct Point {
  int x, y;
};
constexpr Point kRosterHeadquarters{60, 478}, kRosterRifle1{60, 509}, kRosterRifle2{60, 540}, kRosterMortar{185, 540};
constexpr Point kBegin{590, 578};
constexpr Point kAside{500, 500};  // on the roster bar beside its cells: hovers no team
// Virtual keys of the default order hot keys (move q, smoke t, defend y, hide u) and the modifiers.
constexpr int kKeyMove = 'Q', kKeySmoke = 'T', kKeyDefend = 'Y', kKeyHide = 'U', kKeyShift = 16, kKeyCtrl = 17;

TEST(E2ePlay, APlayerOrdersGroupsAndReadsTheBattleScreenFromTheMenuToTheBattlesEnd) {
  Scratch s("play");
  const fs::path program = InstallationCopy(s);
  SetPreference(program, "Expanded", 0);    // the roster bar below the view
  SetPreference(program, "SoldierMon", 1);  // the info box of the selected team
  std::vector<Step> steps{{0, "answer yes"}};
  auto at = [&](int t, const std::string& line) { steps.push_back({t, line}); };
  auto dump = [&](int t, const char* name) { at(t, "dump " + (s.dir / (std::string(name) + ".png")).string()); };
  auto click = [&](int t, Point p) { Click(steps, t, p.x, p.y); };
  auto key = [&](int t, int vk) { at(t, "key " + std::to_string(vk)); };
  auto aside = [&](int t) { at(t, "move " + std::to_string(kAside.x) + " " + std::to_string(kAside.y)); };
  for (int t : {2000, 3000, 4000, 5000, 6000}) key(t, 27);
  Click(steps, 9000, 120, 57);
  Click(steps, 12000, 745, 558);
  Click(steps, 15000, 745, 558);
  Click(steps, 19000, 400, 300);
  Click(steps, 41000, 400, 300);  // closes the deployment's popup
  // Selected by its roster button; then the mortar team.
  click(43000, kRosterRifle1);
  aside(43500);
  dump(44000, "play_1_rifles_by_roster");
  click(44500, kRosterMortar);
  aside(45000);
  dump(45200, "play_2_mortar_by_roster");
  // Smoke by its hot key, aimed at a point in the view: the targeting line, then the order.
  at(45500, "move 600 330");
  key(45600, kKeySmoke);
  dump(46000, "play_3_smoke_targeting");
  click(46500, Point{600, 330});
  aside(47000);
  dump(47500, "play_4_smoke_given");
  // The second rifle squad: a move by its hot key, then defend and hide, given at once.
  click(48000, kRosterRifle2);
  at(48500, "move 300 150");
  key(48600, kKeyMove);
  click(49000, Point{300, 150});
  aside(49500);
  key(49600, kKeyDefend);
  key(50000, kKeyHide);
  dump(50500, "play_5_orders_given");
  // A group of the two rifle squads (Shift adds the second), formed with Ctrl+1; the headquarters
  // selected; 1 recalls the group.
  click(51000, kRosterRifle1);
  at(51500, "keydown " + std::to_string(kKeyShift));
  click(51600, kRosterRifle2);
  at(52000, "keyup " + std::to_string(kKeyShift));
  at(52200, "keydown " + std::to_string(kKeyCtrl));
  key(52300, '1');
  at(52400, "keyup " + std::to_string(kKeyCtrl));
  click(52600, kRosterHeadquarters);
  aside(53000);
  dump(53200, "play_6_headquarters");
  key(53500, '1');
  dump(54000, "play_7_group_recalled");
  // Begin: the battle runs and its messages arrive in the lines and the log; then it is ended.
  click(54500, kBegin);
  aside(55000);
  dump(70000, "play_8_running");
  dump(100000, "play_9_later");
  at(101000, "command 1060");
  dump(106000, "play_10_ended");
  at(107000, "quit");
  const RunResult r = Finish(Start(program, s.dir, Instance("play"), Script(steps), {"QV5_SEED=17"}), 180);
  ASSERT_EQ(r.exitCode, 0) << r.output;
  // The only box is the end's confirmation.
  EXPECT_NE(r.log.find("box [End Battle] Do you want to end this battle? -> 6"), std::string::npos) << r.log;
  EXPECT_EQ(r.log.find("box [", r.log.find("box [") + 1), std::string::npos) << r.log;

  struct Frame {
    std::string name;
    std::vector<uint16_t> pixels;
    int width = 0, height = 0;
  };
  std::vector<Frame> frames;
  for (const char* name : {"play_1_rifles_by_roster", "play_2_mortar_by_roster", "play_3_smoke_targeting",
                           "play_4_smoke_given", "play_5_orders_given", "play_6_headquarters", "play_7_group_recalled",
                           "play_8_running", "play_9_later", "play_10_ended"}) {
    Frame f{name, {}, 0, 0};
    f.pixels = ReadFrame(s.dir / (f.name + ".png"), &f.width, &f.height);
    ASSERT_EQ(f.width, 800) << f.name << "\n" << r.log << r.output;
    ASSERT_EQ(f.height, 600) << f.name;
    // Kept beside the build for a look.
    fs::copy_file(s.dir / (f.name + ".png"), BuildDir() / (f.name + ".png"), fs::copy_options::overwrite_existing);
    frames.push_back(std::move(f));
  }
  const auto digest = [](const Frame& f, int top) {
    return testkit::FrameDigest(Area(f.pixels, f.width, 0, top, f.width, f.height));
  };
  const auto roster = [](const Frame& f) {
    return testkit::FrameDigest(Area(f.pixels, f.width, kRosterLeft, kRosterTop, kRosterRight, kRosterBottom));
  };
  // The deployment's steps: the roster bar as a person looked at it and accepted it.
  for (size_t i = 0; i < 7; ++i) {
    const Frame& f = frames[i];
    const std::string reference = testkit::ReferenceDigest(
        "tests/e2e/play_reference.txt", fs::path(__FILE__).parent_path() / "play_reference.txt", f.name);
    EXPECT_EQ(reference, roster(f)) << f.name << " differs from the reference; see " << f.name << ".png";
  }
  // Each step changed the screen (the smoke's targeting line is drawn in the view alone).
  for (size_t i = 1; i < frames.size(); ++i)
    EXPECT_NE(digest(frames[i], 0), digest(frames[i - 1], 0)) << frames[i].name;
  // After Begin the interface changed: the panel's button is the cease-fire toggle, the log has lines.
  EXPECT_NE(digest(frames[7], kInterfaceTop), digest(frames[6], kInterfaceTop));
}

// The lines of the event log, each found after the one before.
void ExpectInOrder(const std::string& log, const std::vector<std::string>& lines) {
  size_t at = 0;
  for (const std::string& line : lines) {
    const size_t found = log.find(line, at);
    ASSERT_NE(found, std::string::npos) << "\"" << line << "\" after offset " << at << " in\n" << log;
    at = found + line.size();
  }
}

// With QV5_SEED fixed the teams stand where a person found them on the deployment's frame: each
// point is on one of the team's soldiers.
constexpr Point kMapHeadquarters{446, 290}, kMapRifle1{571, 83}, kMapRifle3{406, 23}, kMapMachineGun{612, 203};
constexpr Point kMapMortarCentred{735, 242};  // once the view is centred on the mortar
// The order menu opens with its first entry (Move) under the press; entries are 16 pixels high.
constexpr int kMenuEntryHeight = 16;
constexpr int kEntryFire = 3, kEntrySmoke = 4, kEntryDefend = 5, kEntryHide = 6;

TEST(E2ePlay, TeamsClickedOnTheMapTakeOrdersFromTheOrderMenuAndTheSmokeAndTheMessagesShow) {
  Scratch s("menu");
  const fs::path program = InstallationCopy(s);
  SetPreference(program, "Expanded", 0);
  SetPreference(program, "SoldierMon", 1);
  std::vector<Step> steps{{0, "answer yes"}};
  auto at = [&](int t, const std::string& line) { steps.push_back({t, line}); };
  auto dump = [&](int t, const std::string& name) { at(t, "dump " + (s.dir / (name + ".png")).string()); };
  auto click = [&](int t, Point p) { Click(steps, t, p.x, p.y); };
  auto rightClick = [&](int t, Point p) {
    const std::string xy = " " + std::to_string(p.x) + " " + std::to_string(p.y);
    at(t, "move" + xy);
    at(t + 100, "down" + xy + " right");
    at(t + 300, "up" + xy + " right");
  };
  auto wait = [&](int t, const std::string& line) { at(t, "wait " + line); };
  auto aside = [&](int t) { at(t, "move " + std::to_string(kAside.x) + " " + std::to_string(kAside.y)); };
  auto entry = [](Point team, int n) { return Point{team.x, team.y + n * kMenuEntryHeight}; };
  for (int t : {2000, 3000, 4000, 5000, 6000}) at(t, "key 27");
  Click(steps, 9000, 120, 57);
  Click(steps, 12000, 745, 558);
  Click(steps, 15000, 745, 558);
  Click(steps, 19000, 400, 300);
  wait(20000, "mode 10");
  Click(steps, 32000, 400, 300);  // closes the deployment's popup
  // A rifle squad selected by a click on one of its soldiers.
  click(34000, kMapRifle3);
  wait(34500, "selected 0 3 Rifle Squad");
  aside(34600);
  dump(35000, "menu_1_clicked_on_the_map");
  // The headquarters: the menu opened by a right press, Move chosen, its target clicked.
  rightClick(36000, kMapHeadquarters);
  wait(36500, "order menu for 0 0 Company Headquarters");
  dump(37000, "menu_2_open");
  click(37500, entry(kMapHeadquarters, 0));
  wait(38000, "order menu entry 0 for 0 0");
  click(38500, Point{480, 250});
  wait(39000, "order 0 given by 0 0");
  // The rifle squad fires at a place; the second squad defends and the machine gun hides.
  rightClick(40000, kMapRifle3);
  wait(40500, "order menu for 0 3");
  click(41000, entry(kMapRifle3, kEntryFire));
  wait(41500, "order menu entry 3 for 0 3");
  click(42000, Point{300, 100});
  wait(42500, "order 3 given by 0 3");
  rightClick(43000, kMapRifle1);
  wait(43500, "order menu for 0 1");
  dump(44000, "menu_3_rifles_have_no_smoke");
  click(44500, entry(kMapRifle1, kEntryDefend));
  wait(45000, "order 5 given by 0 1");
  rightClick(46000, kMapMachineGun);
  wait(46500, "order menu for 0 4");
  click(47000, entry(kMapMachineGun, kEntryHide));
  wait(47500, "order 6 given by 0 4");
  aside(47600);
  dump(48000, "menu_4_orders_given");
  // The mortar stands below the view: selected by its roster button, a second press centres the
  // view on it; its menu gives the smoke, laid ahead of it.
  click(49000, kRosterMortar);
  wait(49500, "selected 0 5 Mortar Team");
  click(49600, kRosterMortar);
  rightClick(50200, kMapMortarCentred);
  wait(50700, "order menu for 0 5");
  dump(51000, "menu_5_mortar_menu");
  click(51200, entry(kMapMortarCentred, kEntrySmoke));
  wait(51700, "order menu entry 4 for 0 5");
  click(51800, Point{620, 200});
  wait(52300, "order 4 given by 0 5");
  aside(52400);
  // Begin: every order reaches its team; the smoke is watched until it shows, then the battle ends.
  click(53000, kBegin);
  wait(53500, "order 4 taken by 0 5 Mortar Team");
  aside(53600);
  for (int k = 0; k < 8; ++k) dump(58000 + 5000 * k, "menu_smoke_" + std::to_string(k));
  at(98500, "command 1060");
  wait(99000, "box [End Battle]");
  at(101000, "quit");
  const RunResult r = Finish(Start(program, s.dir, Instance("menu"), Script(steps), {"QV5_SEED=17"}), 240);
  ASSERT_EQ(r.exitCode, 0) << r.output << r.log;
  ExpectInOrder(r.log,
                {"selected 0 3 Rifle Squad", "order menu for 0 0", "order 0 given by 0 0", "order 3 given by 0 3",
                 "order 5 given by 0 1", "order 6 given by 0 4", "order menu entry 4 for 0 5", "order 4 given by 0 5"});
  // Every order given in deployment is taken up by its team once the battle begins.
  for (const char* taken : {"order 0 taken by 0 0", "order 3 taken by 0 3", "order 5 taken by 0 1",
                            "order 6 taken by 0 4", "order 4 taken by 0 5"})
    EXPECT_NE(r.log.find(taken), std::string::npos) << taken << "\n" << r.log;
  EXPECT_NE(r.log.find("message ["), std::string::npos) << r.log;
  EXPECT_NE(r.log.find("box [End Battle] Do you want to end this battle? -> 6"), std::string::npos) << r.log;

  std::vector<std::string> names{"menu_1_clicked_on_the_map", "menu_2_open", "menu_3_rifles_have_no_smoke",
                                 "menu_4_orders_given", "menu_5_mortar_menu"};
  for (int k = 0; k < 8; ++k) names.push_back("menu_smoke_" + std::to_string(k));
  for (const std::string& name : names) {
    int width = 0, height = 0;
    const std::vector<uint16_t> pixels = ReadFrame(s.dir / (name + ".png"), &width, &height);
    ASSERT_EQ(width, 800) << name << "\n" << r.log << r.output;
    fs::copy_file(s.dir / (name + ".png"), BuildDir() / (name + ".png"), fs::copy_options::overwrite_existing);
    // The deployment's frames above the interface (the clicked team, the open menu, the orders'
    // marks), as a person looked at them and accepted them; the battle's frames are only kept for
    // a look (the smoke drifts north from the mortar's target), their moments vary with the load.
    if (name.rfind("menu_smoke_", 0) == 0) continue;
    const std::string reference = testkit::ReferenceDigest(
        "tests/e2e/play_reference.txt", fs::path(__FILE__).parent_path() / "play_reference.txt", name);
    EXPECT_EQ(reference, testkit::FrameDigest(Area(pixels, width, 0, 0, width, kInterfaceTop)))
        << name << " differs from the reference; see " << name << ".png";
  }
}

}  // namespace
