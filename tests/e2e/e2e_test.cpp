// End-to-end runs of the QV5 program, headless, from the build's installation or from a copy of
// the program in a folder prepared by the test.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "base/bytes.h"
#include "data/game.h"
#include "platform/window/window.h"
#include "tests/e2e/e2e_fixture.h"

namespace fs = std::filesystem;
using namespace e2e;

namespace {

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
  fs::permissions(s.dir, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read | fs::perms::group_exec |
                             fs::perms::others_read | fs::perms::others_exec);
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
  // The first copy runs until the second has raised it (its clock is the script's, not the wall's).
  const Process first = Start(program, s.dir, instance, "0 wait raised by another copy\n500 quit\n");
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
  EXPECT_NE(second.output.find("QV5: the game is already running"), std::string::npos) << second.output;
  const RunResult firstRun = Finish(first);
  EXPECT_EQ(firstRun.exitCode, 0) << firstRun.output;
  EXPECT_NE(firstRun.log.find("raised by another copy"), std::string::npos) << firstRun.log;
}

// A scripted run keeps the script's time: beside processors kept busy it writes the same event log
// and the same frames, byte for byte, as on its own. The strategic map's edge scroll, which runs by
// the clock, moves the view between the dumps.
TEST(E2eTest, AScriptedRunPlaysTheSameBesideABusyMachine) {
  struct Played {
    std::string log;
    std::vector<std::string> frames;
  };
  const char* names[] = {"map.png", "scrolling.png", "scrolled.png"};
  auto play = [&](const std::string& name) {
    Scratch s(name);
    std::string script = "answer text e2esame\nanswer ok\n";
    for (int t : {2000, 3000, 4000, 5000, 6000}) script += std::to_string(t) + " key 27\n";
    script += "9000 click 120 57\n11000 click 230 55\n13000 click 745 558\n14000 move 400 300\n";
    script += "15000 dump " + (s.dir / names[0]).string() + "\n15100 move 799 300\n";
    script += "15400 dump " + (s.dir / names[1]).string() + "\n16000 dump " + (s.dir / names[2]).string() + "\n";
    script += "16500 quit\n";
    const RunResult r = Finish(Start(InstallationCopy(s), s.dir, Instance(name), script), 120);
    EXPECT_EQ(r.exitCode, 0) << r.output;
    Played p;
    // The log names the run's own folder.
    p.log = r.log;
    for (size_t at; (at = p.log.find(s.dir.string())) != std::string::npos;)
      p.log.replace(at, s.dir.string().size(), "");
    for (const char* n : names) p.frames.push_back(ReadFile(s.dir / n));
    return p;
  };
  const Played alone = play("same-alone");
  std::atomic<bool> stop{false};
  std::vector<std::thread> busy;
  for (unsigned i = 0; i < std::max(2u, std::thread::hardware_concurrency()); ++i)
    busy.emplace_back([&stop] {
      while (!stop.load(std::memory_order_relaxed)) {
      }
    });
  const Played loaded = play("same-busy");
  stop = true;
  for (std::thread& t : busy) t.join();
  EXPECT_NE(alone.log.find("mode 18"), std::string::npos) << alone.log;
  EXPECT_EQ(alone.log, loaded.log);
  for (size_t i = 0; i < std::size(names); ++i) {
    ASSERT_GT(alone.frames[i].size(), 24u) << names[i] << alone.log;
    EXPECT_TRUE(alone.frames[i] == loaded.frames[i]) << names[i] << " differs beside the busy processors";
    if (i > 0) {
      EXPECT_FALSE(alone.frames[i] == alone.frames[i - 1]) << names[i] << " looks as the frame before it";
    }
  }
}

// ---- Played through the menus ----

// A script from the main menu on: Escape skips the intro films and the title, then each step moves
// to a point, presses and releases there, and dumps the frame 1.5 s later when it has a name.
struct MenuStep {
  int x, y;
  std::string dump;  // file name in the run's folder, or empty
};
std::string MenuScript(const fs::path& dir, const std::vector<MenuStep>& steps,
                       const std::vector<std::string>& answers) {
  std::string script;
  for (int t : {2000, 3000, 4000, 5000, 6000}) script += std::to_string(t) + " key 27\n";
  for (const std::string& a : answers) script += "answer " + a + "\n";
  int t = 9000;
  for (const MenuStep& s : steps) {
    const std::string at = " " + std::to_string(s.x) + " " + std::to_string(s.y) + "\n";
    script += std::to_string(t) + " move" + at + std::to_string(t + 100) + " down" + at;
    script += std::to_string(t + 300) + " up" + at;
    if (!s.dump.empty()) script += std::to_string(t + 1500) + " dump " + (dir / s.dump).string() + "\n";
    t += 2000;
  }
  return script + std::to_string(t + 1000) + " quit\n";
}

// Every dump was written and each differs from the one before it: the step changed the screen.
void ExpectScreensChanged(const fs::path& dir, const std::vector<MenuStep>& steps, const RunResult& r) {
  std::string last;
  for (const MenuStep& s : steps) {
    if (s.dump.empty()) continue;
    const std::string png = ReadFile(dir / s.dump);
    ASSERT_GT(png.size(), 24u) << s.dump << r.log << r.output;
    EXPECT_FALSE(png == last) << s.dump << " looks as the screen before it";
    last = png;
  }
}

// Main menu points: single player; command screen: the kinds of the upper list, the saved games, the
// lower list's second row and Start; battle group screen: Soldiers and Begin battle; soldier screen:
// next team and Back; strategic screen: Continue and Save game.
constexpr int kSinglePlayer[2] = {120, 57}, kOperations[2] = {230, 55}, kCampaigns[2] = {379, 55},
              kSaves[2] = {233, 350}, kSecondSave[2] = {100, 390}, kStart[2] = {745, 558}, kSoldiers[2] = {548, 558},
              kNextTeam[2] = {735, 500}, kSoldierBack[2] = {650, 558}, kContinue[2] = {715, 555},
              kSaveGame[2] = {548, 559};

TEST(E2eMenus, SingleBattleGoesThroughItsGroupsAndSoldiersToThePreBattlePicture) {
  Scratch s("battle");
  const std::vector<MenuStep> steps = {{kSinglePlayer[0], kSinglePlayer[1], "command.png"},
                                       {kStart[0], kStart[1], "groups.png"},
                                       {kSoldiers[0], kSoldiers[1], "soldiers.png"},
                                       {kNextTeam[0], kNextTeam[1], "next-team.png"},
                                       {kSoldierBack[0], kSoldierBack[1], "groups-again.png"},
                                       {kStart[0], kStart[1], "pre-battle.png"},
                                       {400, 300, ""}};
  const RunResult r = Finish(Start(InstallationCopy(s), s.dir, Instance("battle"), MenuScript(s.dir, steps, {})), 120);
  EXPECT_EQ(r.exitCode, 0) << r.output;
  EXPECT_EQ(r.log.find("box ["), std::string::npos) << "no box on the way:\n" << r.log;
  // Back from the soldiers, the team chosen there is the selected one: the screen differs too.
  ExpectScreensChanged(s.dir, steps, r);
}

TEST(E2eMenus, OperationTurnWithAMoveOrderReachesItsBattleGroups) {
  Scratch s("operation");
  // A click on the navigator brings the first sector and its neighbour into view; the own group's
  // icon on the first sector is dragged onto the neighbour, then the phases go on.
  std::vector<MenuStep> steps = {{kSinglePlayer[0], kSinglePlayer[1], ""},
                                 {kOperations[0], kOperations[1], ""},
                                 {kStart[0], kStart[1], "strategic.png"}};
  std::string script = MenuScript(s.dir, steps, {"text e2eop", "ok"});
  const size_t quit = script.rfind('\n', script.size() - 2);
  script.erase(quit + 1);
  script += "14400 move 761 447\n14500 down 761 447\n14700 up 761 447\n";
  script += "15000 move 172 239\n15100 down 172 239\n15300 move 430 234\n15500 up 430 234\n";
  script += "16500 dump " + (s.dir / "ordered.png").string() + "\n";
  int t = 17000;
  for (const char* name : {"result.png", "battles.png", "groups.png"}) {
    const std::string at = " " + std::to_string(kContinue[0]) + " " + std::to_string(kContinue[1]) + "\n";
    script += std::to_string(t) + " move" + at + std::to_string(t + 100) + " down" + at + std::to_string(t + 300) +
              " up" + at;
    script += std::to_string(t + 1500) + " dump " + (s.dir / name).string() + "\n";
    t += 2000;
  }
  script += std::to_string(t + 500) + " quit\n";
  const fs::path program = InstallationCopy(s);
  const RunResult r = Finish(Start(program, s.dir, Instance("operation"), script), 120);
  EXPECT_EQ(r.exitCode, 0) << r.output;
  EXPECT_EQ(r.log.find("box ["), std::string::npos) << r.log;
  steps = {{0, 0, "strategic.png"},
           {0, 0, "ordered.png"},
           {0, 0, "result.png"},
           {0, 0, "battles.png"},
           {0, 0, "groups.png"}};
  ExpectScreensChanged(s.dir, steps, r);
  EXPECT_TRUE(fs::exists(program.parent_path() / "Games" / "Save" / "e2eop")) << "the operation's working save";
}

// The scenario editor from the main menu: a map taken into use, a group dragged onto it under the
// cursor, the last-day handle dragged along the timeline, the force-pool preview, and a shipped
// operation loaded by its name.
TEST(E2eMenus, ScenarioEditorPlacesDragsPreviewsAndLoads) {
  Scratch s("editor");
  std::string script = "answer text RiverLine\nanswer ok\n";
  for (int t : {2000, 3000, 4000, 5000, 6000}) script += std::to_string(t) + " key 27\n";
  struct Move {
    int at;
    const char* verb;
    int x, y;
  };
  // Custom battle; map 5's marker; the group icon of palette slot 2 dragged to map 5; the last-day
  // handle dragged left; the preview opened and closed; Load, then the shipped operations' folder.
  const Move moves[] = {
      {9000, "move", 100, 128},  {9100, "down", 100, 128},  {9300, "up", 100, 128},    {11000, "move", 319, 97},
      {11100, "down", 319, 97},  {11300, "up", 319, 97},    {12000, "move", 95, 338},  {12100, "down", 95, 338},
      {12400, "move", 200, 200}, {12800, "move", 300, 110}, {13500, "up", 300, 110},   {15000, "move", 690, 445},
      {15100, "down", 690, 445}, {15400, "move", 500, 445}, {15800, "move", 420, 445}, {16500, "up", 420, 445},
      {18000, "move", 221, 566}, {18100, "down", 221, 566}, {18300, "up", 221, 566},   {20000, "move", 400, 300},
      {20100, "down", 400, 300}, {20300, "up", 400, 300},   {21000, "move", 116, 551}, {21100, "down", 116, 551},
      {21300, "up", 116, 551},   {22000, "move", 360, 565}, {22100, "down", 360, 565}, {22300, "up", 360, 565}};
  const std::vector<MenuStep> dumps = {{0, 0, "editor.png"},   {0, 0, "dragging.png"}, {0, 0, "dropped.png"},
                                       {0, 0, "timeline.png"}, {0, 0, "preview.png"},  {0, 0, "loaded.png"}};
  const int dumpAt[] = {10500, 13300, 14500, 17500, 19500, 24000};
  // The script's lines run in their order: each dump goes in at its time among the moves.
  size_t next = 0;
  for (const Move& m : moves) {
    for (; next < dumps.size() && dumpAt[next] < m.at; ++next)
      script += std::to_string(dumpAt[next]) + " dump " + (s.dir / dumps[next].dump).string() + "\n";
    script += std::to_string(m.at) + " " + m.verb + " " + std::to_string(m.x) + " " + std::to_string(m.y) + "\n";
  }
  for (; next < dumps.size(); ++next)
    script += std::to_string(dumpAt[next]) + " dump " + (s.dir / dumps[next].dump).string() + "\n";
  script += "25000 quit\n";
  const RunResult r = Finish(Start(InstallationCopy(s), s.dir, Instance("editor"), script), 120);
  EXPECT_EQ(r.exitCode, 0) << r.output;
  EXPECT_EQ(r.log.find("box ["), std::string::npos) << "no box on the way:\n" << r.log;
  EXPECT_NE(r.log.find("answer text RiverLine"), std::string::npos) << r.log;
  ExpectScreensChanged(s.dir, dumps, r);
}

// Starts the game of the menu point, saves a copy on the strategic map, quits, starts the program
// again, loads the copy and saves it anew: both show and hold the same game.
void SavedQuitRestartedAndLoaded(const char* name, const int menu[2], int32_t kind) {
  Scratch s(name);
  const fs::path program = InstallationCopy(s);
  const fs::path saves = program.parent_path() / "Games" / "Save";
  const std::vector<MenuStep> first = {{kSinglePlayer[0], kSinglePlayer[1], ""},
                                       {menu[0], menu[1], ""},
                                       {kStart[0], kStart[1], "strategic.png"},
                                       {kSaveGame[0], kSaveGame[1], ""}};
  const RunResult a = Finish(Start(program, s.dir, Instance(std::string(name) + "-a"),
                                   MenuScript(s.dir, first, {"text e2ecamp", "ok", "text e2ecopy", "ok", "ok"})),
                             120);
  EXPECT_EQ(a.exitCode, 0) << a.output;
  ASSERT_TRUE(fs::exists(saves / "e2ecopy")) << a.log;
  // The program started again loads the copy from the saved games and saves it under a new name.
  const std::vector<MenuStep> second = {{kSinglePlayer[0], kSinglePlayer[1], ""},
                                        {kSaves[0], kSaves[1], ""},
                                        {kSecondSave[0], kSecondSave[1], ""},
                                        {kStart[0], kStart[1], "loaded.png"},
                                        {kSaveGame[0], kSaveGame[1], ""}};
  const RunResult b = Finish(Start(program, s.dir, Instance(std::string(name) + "-b"),
                                   MenuScript(s.dir, second, {"text e2ecopy2", "ok", "ok"})),
                             120);
  EXPECT_EQ(b.exitCode, 0) << b.output;
  ASSERT_TRUE(fs::exists(saves / "e2ecopy2")) << b.log;
  for (const RunResult* r : {&a, &b}) {
    // The only box is the one that says the file was written.
    const size_t box = r->log.find("box [");
    ASSERT_NE(box, std::string::npos) << r->log;
    EXPECT_NE(r->log.find("The file has been saved.", box), std::string::npos) << r->log;
    EXPECT_EQ(r->log.find("box [", box + 1), std::string::npos) << r->log;
  }
  EXPECT_TRUE(ReadFile(s.dir / "loaded.png") == ReadFile(s.dir / "strategic.png")) << "the loaded game shows as it was";
  // Both saves hold the same game, record by record and byte by byte (the operation manager's block
  // follows the record).
  const std::string x = ReadFile(saves / "e2ecopy"), y = ReadFile(saves / "e2ecopy2");
  auto one = std::make_unique<GameRecord>(), two = std::make_unique<GameRecord>();
  game_InitRecord(*one);
  game_InitRecord(*two);
  le::Reader rx(reinterpret_cast<const uint8_t*>(x.data()), x.size()),
      ry(reinterpret_cast<const uint8_t*>(y.data()), y.size());
  ASSERT_TRUE(game_ReadRecord(*one, rx));
  ASSERT_TRUE(game_ReadRecord(*two, ry));
  EXPECT_TRUE(game_SameSavedParts(*one, *two));
  EXPECT_EQ(one->op.gameKind, kind);
  EXPECT_FALSE(one->groups.empty());
  EXPECT_TRUE(x == y) << "the two saves differ in their bytes";
  game_FreeRecord(*one);
  game_FreeRecord(*two);
}

TEST(E2eMenus, CampaignSavedQuitRestartedAndLoadedIsTheSameGame) {
  SavedQuitRestartedAndLoaded("campaign", kCampaigns, kGameCampaign);
}

// The sample operation draws its weather and support at random: the load must read them back.
TEST(E2eMenus, OperationSavedQuitRestartedAndLoadedIsTheSameGame) {
  SavedQuitRestartedAndLoaded("operation", kOperations, kGameOperation);
}

}  // namespace
