// The id names of the data files: the shared reader that takes them out of a line, the header of
// named ids written from a small data folder (and its refusals), and an installation whose
// resource file carries no name.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "platform/resource/resource.h"
#include "kit/kit_names.h"

namespace fs = std::filesystem;

namespace {

std::string Read(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Makes the parent folders first, because opening an output stream does not create them. The
// temporary stream closes at the end of its statement, so the text is written out before a program
// is started to read it.
void Write(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

TEST(KitIdNames, TakenOutOfTheLineInOrder) {
  // A name's place in the brackets pairs it with a number of the range, and - leaves a number
  // unnamed: in 55-65 the fourth entry, kSoundTiredCry, belongs to 58. One space remains where the
  // brackets and the spaces after them stood.
  struct Case {
    std::string line, rest;
    std::vector<std::string> names;
  } cases[] = {
      {"28465 [kTextCannotRead] Cannot read %s", "28465 Cannot read %s", {"kTextCannotRead"}},
      {"55-65 [- - - kSoundTiredCry]   thud 0.30", "55-65 thud 0.30", {"-", "-", "-", "kSoundTiredCry"}},
      {"0 [kMainPicture] 800 600 -", "0 800 600 -", {"kMainPicture"}},
      {"32316 %s [%d]", "32316 %s [%d]", {}},  // a bracket later in the text is the text's own
      {"30592 \\\\/:*?\"<>|", "30592 \\\\/:*?\"<>|", {}},
      {"7", "7", {}},
  };
  for (Case& c : cases) {
    std::string line = c.line;
    EXPECT_EQ(kit::TakeIdNames(&line, "t"), c.names) << c.line;
    EXPECT_EQ(line, c.rest) << c.line;
  }
  // Brackets right after the number must be closed and hold well-formed names; otherwise the line
  // is refused, not taken as plain text.
  for (std::string bad : {"5 [kText", "5 [Text] x", "5 [kText_A] x", "5 [k] x", "5 [] x", "5 [kTextA x"}) {
    std::string line = bad;
    EXPECT_THROW(kit::TakeIdNames(&line, "t"), kit::Failure) << bad;
  }
}

// A data folder of the three named lists, written afresh for each run of the writer.
class KitIdHeader : public ::testing::Test {
 protected:
  fs::path dir = fs::temp_directory_path() / ("qv5ids_" + std::to_string(::getpid()));
  // Starts from an empty folder, so no list, header or error output of an earlier run survives.
  void SetUp() override {
    fs::remove_all(dir);
    Write(dir / "texts" / "a.txt",
          "# comment [kTextNot]\n5 [kTextFive] Five\n6 Six\n30001 [kTextCaption] End Battle\n");
    Write(dir / "texts" / "b.txt", "19458 [kTextKindBattle] Battle\n");
    // In the range 0-2 the - skips 0, kSoundRifle takes 1, and 2 has no entry: fewer names than
    // numbers are allowed.
    Write(dir / "sound" / "effects.txt",
          "0-2 [- kSoundRifle] shot 0.35 1.0 0.9 # [kSoundNot]\n73 [kSoundDrag] click 1 1 1\n");
    Write(dir / "graphics" / "pictures.txt",
          "# pictures\n8 [kMainMenuPicture] 800 600 -\n text 1 2 3 FFFFFF l [kNot]\n");
  }
  void TearDown() override { fs::remove_all(dir); }
  // Returns the status of std::system, of which the tests use only whether it is zero. SetUp makes
  // no out folder, so the tool has to create it.
  int Run() {
    const std::string command = std::string(QV5_IDS_TOOL) + " --source " + dir.string() + " --out " +
                                (dir / "out" / "ids.h").string() + " 2>" + (dir / "err.txt").string();
    return std::system(command.c_str());
  }
};

TEST_F(KitIdHeader, NamesEveryTaggedNumberOfTheThreeLists) {
  ASSERT_EQ(Run(), 0) << Read(dir / "err.txt");
  const std::string header = Read(dir / "out" / "ids.h");
  for (const char* line :
       {"inline constexpr int32_t kTextFive = 5;", "inline constexpr int32_t kTextCaption = 30001;",
        "inline constexpr int32_t kTextKindBattle = 19458;", "inline constexpr int32_t kSoundRifle = 1;",
        "inline constexpr int32_t kSoundDrag = 73;", "inline constexpr int32_t kMainMenuPicture = 8;"})
    EXPECT_NE(header.find(line), std::string::npos) << line << "\n" << header;
  EXPECT_EQ(header.find("kTextNot"), std::string::npos);
  EXPECT_EQ(header.find("kSoundNot"), std::string::npos);
  EXPECT_EQ(header.find("kNot"), std::string::npos);
  // One equals sign for each expected constant, so a seventh constant fails here even if its name
  // is not looked for above.
  EXPECT_EQ(std::count(header.begin(), header.end(), '='), 6);
}

TEST_F(KitIdHeader, RefusesANameTwiceOrANumberNamedTwice) {
  struct Case {
    const char* file;
    const char* text;
    const char* why;  // part of the message
  } cases[] = {
      {"texts/c.txt", "7 [kTextFive] Seven\n", "kTextFive is also given at"},
      {"texts/c.txt", "5 [kTextOther] Five again\n", "5 is already named kTextFive"},
      {"sound/effects.txt", "0-1 [kSoundA kSoundB kSoundC] shot 1 1 1\n", "more names than the numbers"},
      {"texts/c.txt", "9 [kTextA kTextB] Nine\n", "more names than the numbers"},
  };
  for (const Case& c : cases) {
    // Each case needs fresh lists: a c.txt or a replaced effects.txt left by an earlier case could
    // otherwise cause the refusal.
    SetUp();
    Write(dir / c.file, c.text);
    EXPECT_NE(Run(), 0) << c.text;
    // The message is checked too, since a run can fail for another reason.
    EXPECT_NE(Read(dir / "err.txt").find(c.why), std::string::npos) << Read(dir / "err.txt");
  }
}

// The installation's resource file holds the texts without their names: text 28465 as its data line
// gives it after the name.
TEST(KitIdNames, InstalledTextsCarryNoName) {
  const fs::path game = std::getenv("QV5_GAME_DIR") ? std::getenv("QV5_GAME_DIR") : "game";
  const fs::path source = std::getenv("QV5_SOURCE_DIR") ? std::getenv("QV5_SOURCE_DIR") : ".";
  std::string wanted;
  std::istringstream data(Read(source / "gamedata" / "texts" / "data.txt"));
  // Rebuilds the resource line from the data line: "28465 [kTextCannotRead] Cannot read %s" would
  // give "S 28465 Cannot read %s".
  for (std::string line; std::getline(data, line);)
    if (line.rfind("28465 [kTextCannotRead] ", 0) == 0) wanted = "S 28465 " + line.substr(line.find("] ") + 2);
  ASSERT_FALSE(wanted.empty());
  std::istringstream lines(Read(game / pf::rsc_FileName()));
  // Matches a bracket only directly after the number, so a text such as "S 32316 %s [%d]" passes.
  const std::regex named(R"(^S \d+ \[)");
  int texts = 0;
  bool found = false;
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("S ", 0) != 0) continue;
    ++texts;
    EXPECT_FALSE(std::regex_search(line, named)) << line;
    found = found || line == wanted;
  }
  EXPECT_TRUE(found) << wanted;
  // The name check says nothing about lines that are absent, so the count makes sure it ran over a
  // full list.
  EXPECT_GT(texts, 400);
}

}  // namespace
