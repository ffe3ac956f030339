// The game file lists on a scratch folder of operation, map and other files.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "../shell/res_fixture.h"
#include "data/op.h"
#include "platform/headless/headless.h"
#include "screens/filelist.h"
#include "shell/file.h"
#include "shell/res.h"

namespace {

namespace fs = std::filesystem;

// Works on a scratch folder with the process number in its name, so test runs side by side do not
// meet. The operation and map folders are registered under the top one, which therefore comes
// first and is released last. Tests write files there and then call Refresh, as a list reads the
// disk at that point.
class FileLists : public ::testing::Test {
 protected:
  void SetUp() override {
    root = fs::temp_directory_path() / ("qv5_filelist_" + std::to_string(::getpid()));
    fs::remove_all(root);
    fs::create_directories(root / "Ops");
    fs::create_directories(root / "Maps");
    file_InitDirectorySlots();
    ASSERT_EQ(file_RegisterFolder(nullptr, root.string().c_str(), &top), 0);
    // The folder names are given with a backslash at the end, yet they must lead to the plain Ops
    // and Maps folders made above.
    ASSERT_EQ(file_RegisterFolder(top, "Ops\\", &ops), 0);
    ASSERT_EQ(file_RegisterFolder(top, "Maps\\", &maps), 0);
  }
  void TearDown() override {
    file_ReleaseFolder(maps);
    file_ReleaseFolder(ops);
    file_ReleaseFolder(top);
    fs::remove_all(root);
  }
  // Writes a valid operation with just the description and game kind set; the other fields keep
  // the defaults of OperationDef, which the tests compare against.
  void WriteOperation(const std::string& name, const char* description, int32_t kind) {
    OperationDef def;
    std::snprintf(def.description, sizeof def.description, "%s", description);
    def.gameKind = kind;
    std::vector<uint8_t> bytes;
    op_EncodeFile(def, bytes);
    std::ofstream(root / "Ops" / name, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  }
  void WriteText(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

  fs::path root;
  DirectoryRef* top = nullptr;
  DirectoryRef* ops = nullptr;
  DirectoryRef* maps = nullptr;
};

TEST_F(FileLists, OperationsThatReadAreListedSortedIgnoringCase) {
  // Written out of order and in mixed case: sorting by plain character codes would put "Bravo.op"
  // before "alpha".
  WriteOperation("Bravo.op", "second", 2);
  WriteOperation("alpha", "first", 1);  // "*.*" takes names without a dot as well
  WriteOperation("charlie.op", "third", 3);
  WriteText(root / "Ops" / "broken.op", "not an operation");
  fs::create_directories(root / "Ops" / "afolder");
  OpsList list(ops, nullptr, nullptr, "*.*");
  list.Refresh();
  ASSERT_EQ(list.count, 3) << "the unreadable file and the folder are left out";
  EXPECT_STREQ(list.GetName(0), "alpha");
  EXPECT_STREQ(list.GetName(1), "Bravo.op");
  EXPECT_STREQ(list.GetName(2), "charlie.op");
  EXPECT_STREQ(list.GetDescription(1), "second");
  EXPECT_EQ(list.GetGameKind(2), 3);
  EXPECT_EQ(list.GetEntryKind(0), 1) << "an operation's entry kind is its game kind";
  EXPECT_STREQ(list.GetExtraText(0), "");
  // The files differ from a default operation in description and kind alone, so the values
  // computed from a default one are the expected ones.
  OperationDef plain;
  EXPECT_EQ(list.GetStrengthSum(0), op_ForceBalanceIndex(plain));
  EXPECT_EQ(list.GetLeadingFreeSlots(0), op_FirstUsedMapSlot(plain));

  list.Refresh();
  EXPECT_EQ(list.count, 3) << "a refresh starts from an empty list";
}

TEST_F(FileLists, AnEmptyOrMissingFolderGivesAnEmptyList) {
  OpsList empty(ops, nullptr, nullptr, "*.*");
  empty.Refresh();
  EXPECT_EQ(empty.count, 0);
  EXPECT_TRUE(empty.index.empty());
  // Starts at -1 so that the 0 below proves FillRows reported a count even with no rows.
  int16_t reported = -1;
  empty.FillRows(nullptr, 0, &reported, 10, 0);
  EXPECT_EQ(reported, 0);
  // A list without a folder must refresh to an empty list and not fail.
  OpsList none(nullptr, nullptr, nullptr, "*.*");
  none.Refresh();
  EXPECT_EQ(none.count, 0);
}

// Four files, each with a different fate: "hills" is listed without its extension, "Longername"
// has ten characters and is too long, "notamap" starts with 11 where the accepted head has 10, and
// "other.dat" does not fit the pattern.
TEST_F(FileLists, MapsAreListedByBaseNamesOfAtMostEightCharacters) {
  const std::string head = "10\nA small map\n4\n4\n0\n0\n";
  WriteText(root / "Maps" / "hills.txt", head);
  WriteText(root / "Maps" / "Longername.txt", head);
  WriteText(root / "Maps" / "notamap.txt", "11\nbad\n");
  WriteText(root / "Maps" / "other.dat", head);
  GameMapList list(maps, nullptr, nullptr, "*.txt");
  list.Refresh();
  ASSERT_EQ(list.count, 1);
  EXPECT_STREQ(list.GetName(0), "hills");
  EXPECT_EQ(list.GetDescription(0), nullptr);
  EXPECT_FALSE(list.CopyToPlayFolder(0));
  EXPECT_FALSE(list.DeleteEntry(0)) << "maps cannot be deleted";
  EXPECT_TRUE(fs::exists(root / "Maps" / "hills.txt"));
}

TEST_F(FileLists, DeletingRemovesTheFileAndResetsASelectionPastTheEnd) {
  WriteOperation("a.op", "a", 1);
  WriteOperation("b.op", "b", 1);
  OpsList list(ops, nullptr, nullptr, "*.*");
  list.Refresh();
  ASSERT_EQ(list.count, 2);
  // Selects the entry about to be deleted. With one entry left, row 1 no longer exists, so the
  // selection has to go back to 0.
  file_LowerSelection() = 1;
  ASSERT_TRUE(list.DeleteEntry(1));
  EXPECT_FALSE(fs::exists(root / "Ops" / "b.op"));
  EXPECT_EQ(list.count, 1);
  EXPECT_STREQ(list.GetName(0), "a.op");
  EXPECT_EQ(file_LowerSelection(), 0);

  // The file is removed behind the list's back, so the deletion fails and the entry stays in the
  // list. Row 5 is out of range and is refused as well.
  fs::remove(root / "Ops" / "a.op");
  EXPECT_FALSE(list.DeleteEntry(0)) << "a file that cannot be deleted leaves the list";
  EXPECT_EQ(list.count, 1);
  EXPECT_FALSE(list.DeleteEntry(5));
}

// Copying works in the game's own folder layout, answered from the input script.
TEST(FileListCopy, CopiesUnderANewNameAndNotOntoItself) {
  const fs::path game = fs::temp_directory_path() / ("qv5_filecopy_" + std::to_string(::getpid()));
  fs::remove_all(game);
  for (const char* d : {"Videos", "Temp", "LocalFX", "Games/Save", "Games/Battles", "Graphics", "Data/HELP",
                        "Data/Battles", "Data/Ops", "Data/Campaign", "Data/Bootcamp", "Maps"})
    fs::create_directories(game / d);
  // The game's folders are found from the current folder, so it is changed for the test and has to
  // be put back before the scratch folder is removed.
  const fs::path saved = fs::current_path();
  fs::current_path(game);
  testres::InstalledLibrary library;
  const std::string log = testres::TempPath("copy_events.log");
  // A log from an earlier run could already contain the message looked for below, so it is deleted
  // first.
  std::remove(log.c_str());
  setenv("QV5_EVENT_LOG", log.c_str(), 1);
  file_InitDirectorySlots();
  file_MakeGameFolders();
  {
    OperationDef def;
    std::vector<uint8_t> bytes;
    op_EncodeFile(def, bytes);
    std::ofstream(game / "Games" / "Battles" / "Mine.op", std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    OpsList list(file_GameFolder(kFolderBattles), nullptr, nullptr, "*.*");
    list.Refresh();
    ASSERT_EQ(list.count, 1);

    // The name differs from "Mine.op" just in case, and must count as the same file.
    pf::hl_LoadScriptText("answer text mine.op\nanswer ok\nanswer ok\nanswer ok\n");
    EXPECT_TRUE(list.CopyToPlayFolder(0));
    EXPECT_NE(testres::ReadFile(log).find(res_GetString(kTextFileSaved)), std::string::npos)
        << "its own name, in any case, copies nothing and says so";
    // Where the file system tells case apart, a second file "mine.op" could appear beside the
    // first; counting the files would show it.
    size_t files = 0;
    for (const auto& e : fs::directory_iterator(game / "Games" / "Battles")) files += e.is_regular_file();
    EXPECT_EQ(files, 1u);

    pf::hl_LoadScriptText("answer text Copy.op\nanswer ok\nanswer ok\n");
    EXPECT_TRUE(list.CopyToPlayFolder(0));
    EXPECT_TRUE(fs::exists(game / "Games" / "Battles" / "Copy.op"));
    EXPECT_EQ(fs::file_size(game / "Games" / "Battles" / "Copy.op"), bytes.size());

    pf::hl_LoadScriptText("answer cancel\n");
    EXPECT_FALSE(list.CopyToPlayFolder(0)) << "cancelled";
  }
  // Drops any answers still waiting, so they cannot reach the dialogs of a later test.
  pf::hl_LoadScriptText("");
  unsetenv("QV5_EVENT_LOG");
  file_FreeGameFolders();
  fs::current_path(saved);
  fs::remove_all(game);
}

// Case is ignored and the pattern must cover the whole name, so "hills.txt.bak" does not fit
// "*.txt". A question mark stands for exactly one character, and "*.*" also takes a name without a
// dot, which is how the operation "alpha" gets listed.
TEST(FilePattern, WindowsWildcards) {
  const struct {
    const char *pattern, *name;
    bool match;
  } cases[] = {{"*.txt", "hills.txt", true}, {"*.txt", "HILLS.TXT", true}, {"*.txt", "hills.txt.bak", false},
               {"*.txt", "hills", false},    {"*.*", "noext", true},       {"*.*", "a.b", true},
               {"?.op", "a.op", true},       {"?.op", "ab.op", false}};
  for (const auto& c : cases) EXPECT_EQ(file_MatchPattern(c.pattern, c.name), c.match) << c.pattern << " " << c.name;
}

}  // namespace
