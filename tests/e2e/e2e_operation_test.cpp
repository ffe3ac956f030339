// An operation played from the main menu to its end, and a campaign's first battle fought, saved on
// the strategic screen and loaded by the program started again. The test drives the program as it
// goes: it follows the modes the event log reports and appends the next inputs to the script, in
// steps of the program's own time.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "base/bytes.h"
#include "data/game.h"
#include "tests/e2e/e2e_fixture.h"

namespace fs = std::filesystem;
using namespace e2e;

namespace {

// The player's timer: each battle ends after this many clock ticks (a tenth of a second each).
constexpr int kTimerTicks = 150;

// Screen points: main menu single player; command screen kinds, saved games, the second saved game
// and Start; strategic screen Continue and Save game; the battle's deployment popup and Begin;
// debriefing Continue.
constexpr int kSinglePlayer[2] = {120, 57}, kOperations[2] = {230, 55}, kCampaigns[2] = {379, 55},
              kSaves[2] = {233, 350}, kSecondSave[2] = {100, 390}, kStart[2] = {745, 558},
              kStratContinue[2] = {744, 558}, kSaveGame[2] = {548, 559}, kPopup[2] = {400, 300},
              kBattleBegin[2] = {590, 578}, kDebriefContinue[2] = {715, 555};
// The navigator's point that brings the own group's first sector (map 4) and the enemy's beside it
// (map 3) into view, the view's left edge at 831 on the theatre; then the own group's icon and the
// enemy's sector.
constexpr int kNavigatorPoint[2] = {761, 447}, kOwnGroup[2] = {172, 239}, kEnemySector[2] = {430, 234};
constexpr int kOwnMap = 4, kEnemyMap = 3;

enum Mode : int { kMainMenu = 5, kCommand = 8, kBattle = 10, kDebrief = 11, kStrategic = 18, kGroups = 19 };

// The one box a run may show: the save's confirmation.
constexpr const char* kSavedText = "The file has been saved.";

// Runs the program and reacts to the modes it enters. The program keeps the script's time: the
// driver gives it a tenth of a second at a go, each step ended by a line the program logs, and the
// program's clock stands still at the step's end until the driver has answered. The policy is asked
// at each step's end with the current mode, the seconds of program time since it was entered and a
// step counter that starts at 0 on each entry; its inputs act at that moment and after it.
class Driver {
 public:
  using Policy = std::function<void(Driver&, int mode, double seconds, int& step)>;
  Driver(const Scratch& s, const fs::path& program, const std::string& name, const std::string& answers)
      : dir_(s.dir), script_(s.dir / "input.txt"), log_(s.dir / "events.log") {
    std::string script = "0 follow\n" + answers;
    for (int t : {2000, 3000, 4000, 5000, 6000}) script += std::to_string(t) + " key 27\n";
    now_ = last_ = 6000;
    process_ = Start(program, s.dir, Instance(name), script);
  }

  // Drives until the program ends or the wall's time runs out; a box other than the save's
  // confirmation ends the run.
  RunResult Run(const Policy& policy, int timeoutSeconds) {
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::seconds(timeoutSeconds);
    int mode = -1, step = 0, steps = 0;
    int entered = now_;
    while (Running() && Clock::now() < deadline) {
      now_ = std::max(now_ + kStepMs, last_);
      const std::string mark = "driver step " + std::to_string(++steps);
      std::ofstream(script_, std::ios::app) << now_ << " log " << mark << "\n";
      bool reached = false;
      while (!reached && Running() && Clock::now() < deadline) {
        for (const std::string& line : NewLines()) {
          if (line == mark) reached = true;
          if (line.rfind("mode ", 0) == 0) {
            mode = std::stoi(line.substr(5));
            modes.push_back(mode);
            entered = now_;
            step = 0;
          }
          if (line.rfind("box [", 0) == 0 && line.find(kSavedText) == std::string::npos && !boxed) {
            boxed = true;
            Send("quit");
          }
        }
        if (!reached) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
      if (reached && !boxed) policy(*this, mode, (now_ - entered) / 1000.0, step);
    }
    return Finish(process_, 30);
  }

  // An input at the present moment of the program's clock, or that many milliseconds after it.
  void Send(const std::string& line, int after = 0) {
    last_ = std::max(last_, now_ + after);
    std::ofstream(script_, std::ios::app) << last_ << " " << line << "\n";
  }
  void Answer(const std::string& answer) { std::ofstream(script_, std::ios::app) << "answer " << answer << "\n"; }
  void Click(const int (&at)[2]) {
    Send("move" + Point(at));
    Send("down" + Point(at), 150);
    Send("up" + Point(at), 400);
  }
  void Drag(const int (&from)[2], const int (&to)[2]) {
    Send("move" + Point(from));
    Send("down" + Point(from), 150);
    Send("move" + Point(to), 400);
    Send("up" + Point(to), 650);
  }
  // Dumps the frame under a numbered name; returns the name.
  std::string Dump(const std::string& what) {
    char name[64];
    std::snprintf(name, sizeof name, "%02d-%s.png", int(dumps.size()), what.c_str());
    Send("dump " + (dir_ / name).string());
    dumps.push_back(name);
    return name;
  }

  std::vector<int> modes;          // every mode entered, in order
  std::vector<std::string> dumps;  // every frame asked for, in order
  bool boxed = false;              // a box other than the save's confirmation was shown

 private:
  static constexpr int kStepMs = 100;
  static std::string Point(const int (&at)[2]) { return " " + std::to_string(at[0]) + " " + std::to_string(at[1]); }
  // The program has not ended (it is left to Finish to collect).
  bool Running() const {
    siginfo_t info{};
    return waitid(P_PID, id_t(process_.pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == 0;
  }
  std::vector<std::string> NewLines() {
    std::ifstream in(log_, std::ios::binary);
    std::vector<std::string> out;
    if (!in.seekg(read_)) return out;
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const size_t end = text.rfind('\n');
    if (end == std::string::npos) return out;
    read_ += std::streamoff(end + 1);
    for (size_t at = 0, nl; at <= end; at = nl + 1) {
      nl = text.find('\n', at);
      out.push_back(text.substr(at, nl - at));
    }
    return out;
  }

  fs::path dir_, script_, log_;
  Process process_;
  std::streamoff read_ = 0;
  int now_ = 0;   // the program's time at the present step's end
  int last_ = 0;  // the latest time an input was given for
};

int Count(const std::vector<int>& modes, int mode) { return int(std::count(modes.begin(), modes.end(), mode)); }

// The turns played: two a day.
int HalfDays(const GameRecord& g) { return g.settings.daysPlayed * 2 + g.settings.halfDay; }

std::unique_ptr<GameRecord> ReadSave(const fs::path& path) {
  const std::string bytes = ReadFile(path);
  auto record = std::make_unique<GameRecord>();
  game_InitRecord(*record);
  le::Reader in(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  if (bytes.empty() || !game_ReadRecord(*record, in)) return nullptr;
  return record;
}

// The steps every battle takes: the battle groups (Begin), the pre-battle picture (it ends by
// itself), the deployment view (its popup closed, then Begin), the fight with no orders to the
// timer's end, the debriefing (Continue).
void BattleSteps(Driver& d, int mode, double seconds, int& step) {
  if (mode == kGroups && step == 0 && seconds > 2.5) {
    d.Dump("groups");
    d.Click(kStart);
    ++step;
  } else if (mode == kBattle && step == 0 && seconds > 6) {
    d.Dump("deployment");
    d.Click(kPopup);
    ++step;
  } else if (mode == kBattle && step == 1 && seconds > 8) {
    d.Click(kBattleBegin);
    ++step;
  } else if (mode == kBattle && step == 2 && seconds > 8 + kTimerTicks / 20.0) {
    d.Dump("battle");
    ++step;
  } else if (mode == kDebrief && step == 0 && seconds > 3) {
    d.Dump("debrief");
    ++step;
  } else if (mode == kDebrief && step == 1 && seconds > 4) {
    d.Click(kDebriefContinue);
    ++step;
  }
}

// The main menu's single player and the command screen's kind and Start.
void MenuSteps(Driver& d, int mode, double seconds, int& step, const int (&kind)[2]) {
  if (mode == kMainMenu && step == 0 && seconds > 1.5) {
    d.Click(kSinglePlayer);
    ++step;
  } else if (mode == kCommand && step == 0 && seconds > 1.5) {
    d.Click(kind);
    ++step;
  } else if (mode == kCommand && step == 1 && seconds > 3) {
    d.Click(kStart);
    ++step;
  }
}

// Every frame was written, and each differs from the one before it.
void ExpectFramesChanged(const fs::path& dir, const Driver& d, const RunResult& r) {
  std::string last;
  for (const std::string& name : d.dumps) {
    const std::string png = ReadFile(dir / name);
    ASSERT_GT(png.size(), 24u) << name << "\n" << r.log << r.output;
    EXPECT_FALSE(png == last) << name << " looks as the frame before it";
    last = png;
  }
}

TEST(E2eOperation, AnOperationIsPlayedFromTheMenuTurnByTurnToItsEnd) {
  Scratch s("operation-end");
  const fs::path program = InstallationCopy(s);
  SetPreference(program, "EndTimer", 1);
  SetPreference(program, "TimerVal", kTimerTicks);
  const fs::path save = program.parent_path() / "Games" / "Save" / "e2eopend";
  Driver d(s, program, "operation-end", "answer text e2eopend\nanswer ok\n");
  int strategicVisits = 0;
  bool ordered = false, ended = false;
  std::vector<std::unique_ptr<GameRecord>> turns;  // the working save at each return to the map
  const RunResult r = d.Run(
      [&](Driver& d, int mode, double seconds, int& step) {
        if (mode == kCommand && Count(d.modes, kStrategic) > 0) {
          // The operation's end leads back to the command screen.
          if (step == 0 && seconds > 2) {
            d.Dump("command");
            ++step;
          } else if (step == 1 && seconds > 3.5) {
            ended = true;
            d.Send("quit");
            ++step;
          }
          return;
        }
        MenuSteps(d, mode, seconds, step, kOperations);
        BattleSteps(d, mode, seconds, step);
        if (mode != kStrategic) return;
        if (step == 0) {
          ++strategicVisits;
          if (auto record = ReadSave(save)) turns.push_back(std::move(record));
          step = 1;
        }
        // The first turn's orders: the own group moves onto the enemy's sector.
        if (!ordered && step == 1 && seconds > 2) {
          d.Dump("strategic");
          d.Click(kNavigatorPoint);
          step = 2;
        } else if (!ordered && step == 2 && seconds > 3) {
          d.Dump("scrolled");
          d.Drag(kOwnGroup, kEnemySector);
          ordered = true;
          step = 3;
        } else if (step >= 1 && seconds > 2 + 3.0 * step) {
          // Continue through the phases: orders, their result, the battles.
          d.Dump("turn");
          d.Click(kStratContinue);
          ++step;
        }
        if (step > 40) d.Send("quit");  // a turn that never moves on
      },
      900);
  EXPECT_EQ(r.exitCode, 0) << r.output;
  EXPECT_FALSE(d.boxed) << r.log;
  EXPECT_EQ(r.log.find("box ["), std::string::npos) << "no box on the way:\n" << r.log;
  ASSERT_TRUE(ended) << "the operation's end was not reached:\n" << r.log;
  // Battles were fought and debriefed, each returning to the strategic map or, at the end, to the
  // command screen; more than one strategic turn was played.
  EXPECT_GE(Count(d.modes, kBattle), 1);
  EXPECT_EQ(Count(d.modes, kDebrief), Count(d.modes, kBattle));
  EXPECT_GE(strategicVisits, 2);
  ExpectFramesChanged(s.dir, d, r);
  // The saves taken at each return to the map: the turns went on, and each after the first holds
  // the result of the battle fought before it.
  ASSERT_GE(turns.size(), 2u);
  EXPECT_EQ(turns.front()->resultCode, 0) << "no battle before the first turn";
  for (size_t i = 1; i < turns.size(); ++i) {
    EXPECT_GT(HalfDays(*turns[i]), HalfDays(*turns[i - 1])) << "turn " << i;
    EXPECT_NE(turns[i]->resultCode, 0) << "turn " << i;
    // The battle was fought on the map of the sector where the groups met, the own group's first
    // sector or the enemy's: that map's control grid is the battle's, no other map's changed.
    std::vector<int> fought;
    for (int slot = 0; slot < kMapSlots; ++slot)
      if (std::memcmp(turns[i]->grids[slot], turns[i - 1]->grids[slot], kGridBytes) != 0) fought.push_back(slot);
    ASSERT_EQ(fought.size(), 1u) << "turn " << i;
    EXPECT_TRUE(fought[0] == kOwnMap || fought[0] == kEnemyMap) << "turn " << i << ": map " << fought[0];
  }
  for (auto& t : turns) game_FreeRecord(*t);
}

TEST(E2eOperation, ACampaignsFirstBattleIsSavedOnTheMapAndLoadedAfterARestartTheSame) {
  Scratch s("campaign-battle");
  const fs::path program = InstallationCopy(s);
  SetPreference(program, "EndTimer", 1);
  SetPreference(program, "TimerVal", kTimerTicks);
  const fs::path saves = program.parent_path() / "Games" / "Save";
  std::string afterBattle;
  std::unique_ptr<GameRecord> fresh;  // the working save as the campaign begins
  {
    Driver d(s, program, "campaign-battle-a", "answer text e2ecampb\nanswer ok\n");
    bool saved = false;
    const RunResult r = d.Run(
        [&](Driver& d, int mode, double seconds, int& step) {
          MenuSteps(d, mode, seconds, step, kCampaigns);
          BattleSteps(d, mode, seconds, step);
          if (mode != kStrategic) return;
          if (Count(d.modes, kDebrief) == 0) {
            // The first turn: a move onto the enemy, then Continue to the battle.
            if (step == 0 && seconds > 2) {
              fresh = ReadSave(saves / "e2ecampb");
              d.Click(kNavigatorPoint);
              step = 1;
            } else if (step == 1 && seconds > 3) {
              d.Drag(kOwnGroup, kEnemySector);
              step = 2;
            } else if (step >= 2 && seconds > 2 + 3.0 * step && step < 30) {
              d.Click(kStratContinue);
              ++step;
            }
          } else if (step == 0 && seconds > 3) {
            // Back on the map after the battle: saved under a new name.
            afterBattle = d.Dump("after-battle");
            d.Answer("text e2ecampcopy");
            d.Answer("ok");
            d.Answer("ok");
            d.Click(kSaveGame);
            ++step;
          } else if (step == 1 && seconds > 7) {
            saved = true;
            d.Send("quit");
            ++step;
          }
        },
        600);
    EXPECT_EQ(r.exitCode, 0) << r.output;
    ASSERT_TRUE(saved) << r.log;
    EXPECT_EQ(Count(d.modes, kBattle), 1) << r.log;
    EXPECT_FALSE(d.boxed) << r.log;
    EXPECT_NE(r.log.find(kSavedText), std::string::npos) << r.log;
  }
  ASSERT_TRUE(fs::exists(saves / "e2ecampcopy"));
  // Started again: the copy loaded from the saved games, shown, and saved under another name.
  std::string loaded;
  {
    fs::remove(s.dir / "events.log");
    Driver d(s, program, "campaign-battle-b", "");
    const RunResult r = d.Run(
        [&](Driver& d, int mode, double seconds, int& step) {
          if (mode == kMainMenu && step == 0 && seconds > 1.5) {
            d.Click(kSinglePlayer);
            ++step;
          } else if (mode == kCommand && step < 3 && seconds > 1.5 * (step + 1)) {
            d.Click(step == 0 ? kSaves : step == 1 ? kSecondSave : kStart);
            ++step;
          } else if (mode == kStrategic && step == 0 && seconds > 3) {
            loaded = d.Dump("loaded");
            d.Answer("text e2ecampcopy2");
            d.Answer("ok");
            d.Answer("ok");
            d.Click(kSaveGame);
            ++step;
          } else if (mode == kStrategic && step == 1 && seconds > 7) {
            d.Send("quit");
            ++step;
          }
        },
        180);
    EXPECT_EQ(r.exitCode, 0) << r.output;
    EXPECT_FALSE(d.boxed) << r.log;
    EXPECT_NE(r.log.find(kSavedText), std::string::npos) << r.log;
  }
  ASSERT_FALSE(afterBattle.empty());
  ASSERT_FALSE(loaded.empty());
  EXPECT_TRUE(ReadFile(s.dir / loaded) == ReadFile(s.dir / afterBattle)) << "the loaded game shows as it was";
  // Both saves hold the same game, record by record, and the same bytes (the operation manager's
  // block follows the record); the game is past its first battle.
  auto one = ReadSave(saves / "e2ecampcopy"), two = ReadSave(saves / "e2ecampcopy2");
  ASSERT_TRUE(one && two);
  EXPECT_TRUE(game_SameSavedParts(*one, *two));
  EXPECT_TRUE(ReadFile(saves / "e2ecampcopy") == ReadFile(saves / "e2ecampcopy2"));
  EXPECT_EQ(one->campaign, 1);
  ASSERT_TRUE(fresh);
  EXPECT_FALSE(game_SameSavedParts(*one, *fresh)) << "the battle changed the game";
  EXPECT_GT(HalfDays(*one), HalfDays(*fresh)) << "the battle's turn is over";
  game_FreeRecord(*fresh);
  game_FreeRecord(*one);
  game_FreeRecord(*two);
}

}  // namespace
