// Folders and files over a small fixture installation: name resolution in any case, the folder
// table, result codes of game files, the retrying streams and the line readers.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/fs/fs.h"
#include "shell/file.h"
#include "shell/res.h"
#include "tests/shell/pref_fixture.h"

namespace {

namespace fs = std::filesystem;

// Creates the parent folders as needed and replaces an existing file. Binary mode keeps carriage
// returns as given, which the line reader test depends on.
void Write(const fs::path& p, const std::string& bytes) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << bytes;
}

// A file that cannot be opened reads as an empty string, not as an error.
std::string Read(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The game folders of the installation, in the case the installer writes them.
const char* const kLayoutFolders[] = {"Videos",        "Temp",          "LocalFX",       "Games/Save",
                                      "Games/Battles", "Graphics",      "Data/HELP",     "Data/Battles",
                                      "Data/Ops",      "Data/Campaign", "Data/Bootcamp", "Maps"};

// Runs each test in a fresh folder that is also the current one. Tests that need the whole folder
// layout call MakeLayout themselves; the others create just the files they use.
struct FileFixture : ::testing::Test {
  fs::path root;  // the program's folder of the fixture
  // The current folder before the test, to go back to in TearDown.
  fs::path start;

  void SetUp() override {
    testkit::OpenTexts();
    start = fs::current_path();
    root = testkit::TestFolder("qv5_file_");
    fs::current_path(root);
    // Has to follow the change of folder, because the folder current at this moment becomes slot
    // 0, the root that the tests register under.
    ASSERT_EQ(file_InitDirectorySlots(), 0);
  }
  void TearDown() override {
    file_FreeGameFolders();
    // Slots 0 to 2 are built in, so the search starts at 3. It gives back whatever a failed
    // assertion left registered, since the table is shared by all tests of the process.
    for (int i = 3; i < kDirectorySlots; ++i)
      if (file_Slot(i)->inUse) {
        // A reference is only a slot number on the heap, so a new one can release a slot whose own
        // reference is lost.
        DirectoryRef* r = new DirectoryRef(int16_t(i));
        file_ReleaseFolder(r);
      }
    file_FreeFolderPaths();
    // Leave the folder before it is deleted; otherwise the next test would start in a current
    // folder that no longer exists.
    fs::current_path(start);
    fs::remove_all(root);
  }
  void MakeLayout() {
    for (const char* f : kLayoutFolders) fs::create_directories(root / f);
  }
  // A reference to the fixture's root (slot 0).
  DirectoryRef* Root() {
    // No parent and no name stand for the starting folder.
    DirectoryRef* r = nullptr;
    EXPECT_EQ(file_RegisterFolder(nullptr, nullptr, &r), kFileOk);
    return r;
  }
  // The root keeps its forward slashes and the tail usually has backslashes. Stored game paths
  // have this mixed form, so the tests compare with it directly.
  std::string W(const std::string& tail) { return root.string() + tail; }  // a game path under root
};

TEST_F(FileFixture, NamesResolveInAnyCaseWithEitherSeparator) {
  Write(root / "data/base/soldiers.kdb", "lower");
  Write(root / "Maps/SECOND.KDB", "upper");
  struct Case {
    std::string gamePath;
    std::string bytes;
  };
  // The files are on disk as data/base/soldiers.kdb and Maps/SECOND.KDB, so these requests differ
  // in the case of folders, of the file name or of both. The contents show which file was found.
  const Case cases[] = {
      {W("\\Data\\Base\\Soldiers.kdb"), "lower"},
      {W("\\DATA\\BASE\\SOLDIERS.KDB"), "lower"},
      {W("/data/base/soldiers.kdb"), "lower"},
      {W("\\maps\\Second.kdb"), "upper"},
  };
  for (const Case& c : cases) {
    std::FILE* f = file_OpenRetry(c.gamePath.c_str(), "rb");
    ASSERT_NE(f, nullptr) << c.gamePath;
    char buf[16] = {};
    // Asks for at most 15 bytes, so the zeroed buffer stays terminated. A file shorter than that
    // is no failure here: the call returns the 5 bytes it got.
    EXPECT_EQ(file_ReadStream(buf, 1, sizeof buf - 1, f), c.bytes.size());
    EXPECT_EQ(std::string(buf), c.bytes) << c.gamePath;
    file_CloseStream(f);
  }
  std::string real;
  // A path that climbs out with ".." is refused and not resolved.
  EXPECT_FALSE(pf::fs_Resolve(W("\\Data\\..\\..\\etc\\passwd"), &real));
  // A file still to be written keeps the name as given, in the folder found.
  ASSERT_TRUE(pf::fs_Resolve(W("\\DATA\\Base\\New.sav"), &real));
  // The folders take their case from the disk, while the new file keeps the case it was asked for.
  EXPECT_EQ(real, (root / "data/base/New.sav").string());
}

TEST_F(FileFixture, RegistrationJoinsNamesAndSharesTheStartingFolder) {
  MakeLayout();
  DirectoryRef* game = Root();
  ASSERT_NE(game, nullptr);
  EXPECT_EQ(*game, 0);  // the starting folder's built-in slot
  DirectoryRef* help = nullptr;
  // The leading separator is not doubled when the names are joined. A trailing one is kept if
  // given and not added if missing, as "Videos" shows below.
  ASSERT_EQ(file_RegisterFolder(game, "\\Data\\HELP\\", &help), kFileOk);
  EXPECT_STREQ(file_FolderPath(*help), W("\\Data\\HELP\\").c_str());
  DirectoryRef* videos = nullptr;
  ASSERT_EQ(file_RegisterFolder(game, "Videos", &videos), kFileOk);
  EXPECT_STREQ(file_FolderPath(*videos), W("\\Videos").c_str());
  EXPECT_EQ(fs::current_path(), root);  // registration leaves the current folder alone

  // A junk value that is not null, never followed: it shows that a failed registration sets the
  // result to null.
  DirectoryRef* missing = reinterpret_cast<DirectoryRef*>(1);
  EXPECT_EQ(file_RegisterFolder(game, "Nowhere\\", &missing), kFileCannotRegister);
  EXPECT_EQ(missing, nullptr);
  EXPECT_FALSE(file_Slot(*videos + 1)->inUse);  // the slot tried was given back

  // file_FindCurrentFolder searches the table for the folder that is current, so entering Videos
  // must give back the slot of Videos.
  ASSERT_EQ(file_EnterFolder(videos), kFileOk);
  int16_t found = -1;
  ASSERT_EQ(file_FindCurrentFolder(&found), kFileOk);
  EXPECT_EQ(found, *videos);
  ASSERT_EQ(file_EnterFolder(game), kFileOk);

  file_ReleaseFolder(game);  // built-in: the slot stays
  EXPECT_TRUE(file_Slot(0)->inUse);
  EXPECT_NE(file_FolderPath(0), nullptr);
  // Copied first, because the reference must not be read once it has been released.
  const int16_t v = *videos;
  EXPECT_EQ(file_ReleaseFolder(videos), nullptr);
  EXPECT_FALSE(file_Slot(v)->inUse);
  file_ReleaseFolder(help);
}

TEST_F(FileFixture, AFullTableRefusesRegistrationUntouched) {
  fs::create_directories(root / "A");
  DirectoryRef* game = Root();
  std::vector<DirectoryRef*> refs;
  // Registering the same folder again takes a new slot each time, so one folder is enough to fill
  // the table.
  for (int i = 3; i < kDirectorySlots; ++i) {
    DirectoryRef* r = nullptr;
    ASSERT_EQ(file_RegisterFolder(game, "A", &r), kFileOk) << i;
    refs.push_back(r);
  }
  DirectoryRef* extra = nullptr;
  EXPECT_EQ(file_RegisterFolder(game, "A", &extra), kFileCannotRegister);
  EXPECT_EQ(extra, nullptr);
  // The same refusal is expected without a parent, where the full path is the name.
  EXPECT_EQ(file_RegisterFolder(nullptr, (root / "A").c_str(), &extra), kFileCannotRegister);
  for (int i = 0; i < kDirectorySlots; ++i) EXPECT_TRUE(file_Slot(i)->inUse) << i;
  for (DirectoryRef* r : refs) file_ReleaseFolder(r);
  file_ReleaseFolder(game);
}

TEST_F(FileFixture, NewRefusesBadSlotsAndNamesLeavingTheFolder) {
  Write(root / "Maps/a.txt", "x");
  DirectoryRef* game = Root();
  DirectoryRef* maps = nullptr;
  ASSERT_EQ(file_RegisterFolder(game, "Maps\\", &maps), kFileOk);
  GameFile* f = nullptr;
  ASSERT_EQ(file_New(maps, "a.txt", 1, &f), kFileOk);
  EXPECT_STREQ(f->path, W("\\Maps\\a.txt").c_str());  // no second separator
  EXPECT_EQ(f->state, kGameFileClosed);
  file_Dispose(f);

  // -1, 32 and 100 lie outside the table.
  DirectoryRef bad[] = {-1, 32, 100, 20};  // 20: a slot not in use
  for (DirectoryRef& b : bad) {
    f = reinterpret_cast<GameFile*>(1);
    EXPECT_EQ(file_New(&b, "a.txt", 1, &f), kFileError) << b;
    EXPECT_EQ(f, nullptr);
  }
  for (const char* name : {"..\\a.txt", "x\\..\\..\\a.txt", "/etc/passwd", "\\a.txt", "C:\\a.txt"})
    EXPECT_EQ(file_New(maps, name, 1, &f), kFileError) << name;
  // 300 characters are more than a game path can hold; the name is refused, not cut.
  const std::string longName(300, 'n');
  EXPECT_EQ(file_New(maps, longName.c_str(), 1, &f), kFileError);
  file_ReleaseFolder(maps);
  file_ReleaseFolder(game);
}

TEST_F(FileFixture, GameFileResultCodes) {
  Write(root / "data.bin", "0123456789ABCDEFG");  // 17 bytes
  DirectoryRef* game = Root();
  GameFile* f = nullptr;
  ASSERT_EQ(file_New(game, "DATA.BIN", 1, &f), kFileOk);
  char buf[32];
  uint32_t size = 0;
  // Before the file is opened, reading, seeking and asking for the size all give the general
  // error, while closing has a code of its own.
  EXPECT_EQ(file_Read(f, buf, 4), kFileError);  // not open
  EXPECT_EQ(file_Seek(f, 0), kFileError);
  EXPECT_EQ(file_GetSize(f, &size), kFileError);
  EXPECT_EQ(file_Close(f), kFileNotOpen);
  // 9 is neither of the two answers, so the 1 below must come from the call.
  uint8_t exists = 9;
  EXPECT_EQ(file_Exists(f, &exists), kFileOk);
  EXPECT_EQ(exists, 1);

  ASSERT_EQ(file_OpenRead(f), kFileOk);
  EXPECT_EQ(file_GetSize(f, &size), kFileOk);
  EXPECT_EQ(size, 17u);
  EXPECT_EQ(file_Read(f, buf, 4), kFileOk);
  EXPECT_EQ(std::string(buf, 4), "0123");
  EXPECT_EQ(file_Seek(f, 12), kFileOk);
  // After the seek to 12, 5 of the 17 bytes remain. Asking for 12 is an error but still uses up
  // those 5, so the next read reports the end of the file.
  EXPECT_EQ(file_Read(f, buf, 12), kFileError);  // 5 bytes before the end: short read
  EXPECT_EQ(file_Read(f, buf, 1), kFileEnd);
  // file_Read refuses a file whose kind is not the 1 given to file_New. The field is put back so
  // that the close below works on an unchanged file.
  f->kind = 2;
  EXPECT_EQ(file_Read(f, buf, 1), kFileError);
  f->kind = 1;
  EXPECT_EQ(file_Close(f), kFileOk);
  EXPECT_EQ(file_Close(f), kFileNotOpen);

  ASSERT_EQ(file_OpenRead(f), kFileOk);
  EXPECT_EQ(file_Delete(f), kFileOk);  // closed first
  EXPECT_EQ(f->state, kGameFileClosed);
  EXPECT_FALSE(fs::exists(root / "data.bin"));
  // A missing file is reported twice, by the result code and by the 0 in exists.
  EXPECT_EQ(file_Exists(f, &exists), kFileError);
  EXPECT_EQ(exists, 0);
  EXPECT_EQ(file_OpenRead(f), kFileError);
  // Deleting a missing file and deleting a null file give different codes.
  EXPECT_EQ(file_Delete(f), kFileNoDelete);
  EXPECT_EQ(file_Delete(nullptr), kFileError);
  file_Dispose(f);
  file_ReleaseFolder(game);
}

TEST_F(FileFixture, CopyReplacesAReadOnlyTarget) {
  Write(root / "src.bin", "new bytes");
  Write(root / "Temp/dst.bin", "old");
  ::chmod((root / "Temp/dst.bin").c_str(), 0444);
  DirectoryRef* game = Root();
  GameFile *src = nullptr, *dst = nullptr, *none = nullptr;
  file_New(game, "src.bin", 1, &src);
  // The target is named in another case than on disk; the copy has to replace the existing file
  // and not add a second one.
  file_New(game, "temp\\DST.BIN", 1, &dst);
  file_New(game, "none.bin", 1, &none);
  EXPECT_EQ(file_Copy(src, dst), kFileOk);
  EXPECT_EQ(Read(root / "Temp/dst.bin"), "new bytes");
  // A missing source is reported with this code, and the target must keep its contents.
  EXPECT_EQ(file_Copy(none, dst), kFileNoDelete);
  EXPECT_EQ(Read(root / "Temp/dst.bin"), "new bytes");
  for (GameFile* f : {src, dst, none}) file_Dispose(f);
  file_ReleaseFolder(game);
}

TEST_F(FileFixture, GameFolderLayoutAndPreparedPaths) {
  MakeLayout();
  file_MakeGameFolders();
  EXPECT_EQ(*file_GameFolder(kFolderGame), 0);
  // The game's own folders are registered with a trailing separator, so a file name can follow
  // directly.
  EXPECT_STREQ(file_FolderPath(*file_GameFolder(kFolderSave)), W("\\Games\\Save\\").c_str());
  EXPECT_STREQ(file_FolderPath(*file_GameFolder(kFolderTutorial)), W("\\Data\\Bootcamp\\").c_str());
  // These are only prepared texts: Data\Base is not part of the layout made above, and its path is
  // still returned. An index outside 0 to 2 gives null.
  EXPECT_STREQ(file_GamePath(0), W("\\Data\\Base\\").c_str());
  EXPECT_STREQ(file_GamePath(1), W("\\Maps\\").c_str());
  EXPECT_STREQ(file_GamePath(2), W("\\Data\\Camp_Ops\\").c_str());
  EXPECT_EQ(file_GamePath(3), nullptr);
  EXPECT_EQ(file_GamePath(-1), nullptr);
  file_FreeGameFolders();
  // Freeing the game folders must return every slot they took; a slot left in use would be missing
  // at the next set-up.
  for (int i = 3; i < kDirectorySlots; ++i) EXPECT_FALSE(file_Slot(i)->inUse) << i;
  EXPECT_TRUE(file_Slot(0)->inUse);
  EXPECT_EQ(file_GameFolder(kFolderMaps), nullptr);
}

TEST_F(FileFixture, LineReaders) {
  Write(root / "lines.txt", "Title\r\nsecond line\r\nlast");
  // Opened in binary, so the readers themselves see both characters of each line end.
  std::FILE* f = file_OpenRetry(W("\\LINES.TXT").c_str(), "rb");
  char buf[64];
  // The raw reader stops at the carriage return and consumes it without storing it. The line feed
  // stays behind and is read as an empty line next.
  EXPECT_EQ(file_ReadLineRaw(buf, sizeof buf, f), 5);
  EXPECT_STREQ(buf, "Title");
  EXPECT_EQ(file_ReadLineRaw(buf, sizeof buf, f), 0);  // the line feed after the carriage return
  EXPECT_EQ(file_ReadLineRaw(buf, 4, f), 3);           // at most n - 1 stored, the rest of the line consumed
  EXPECT_STREQ(buf, "sec");
  // Unlike the raw reader, this one keeps the line feed and counts it. A result of 0 therefore
  // means the end of the file, never an empty line.
  EXPECT_EQ(file_ReadLine(buf, sizeof buf, f), 1);  // the LF left by the CR
  EXPECT_STREQ(buf, "\n");
  EXPECT_EQ(file_ReadLine(buf, sizeof buf, f), 4);
  EXPECT_STREQ(buf, "last");
  EXPECT_EQ(file_ReadLine(buf, sizeof buf, f), 0);
  EXPECT_STREQ(buf, "");
  std::rewind(f);
  EXPECT_EQ(file_ReadLine(buf, sizeof buf, f), 6);  // CR LF read as LF
  EXPECT_STREQ(buf, "Title\n");
  // The next character is the first of the second line, so the line before was consumed with both
  // its end characters.
  EXPECT_EQ(file_GetCharStream(f), 's');
  file_CloseStream(f);
}

using FileDeathTest = FileFixture;

TEST_F(FileDeathTest, OpenRetryOfAMissingFileWarnsWithTheNameAndStops) {
  EXPECT_EXIT(file_OpenRetry(W("\\Maps\\Missing.map").c_str(), "rb"), ::testing::ExitedWithCode(0),
              "The file .*Missing.map could not be opened");
  // This file exists and the path ends up inside the root, yet the ".." alone is enough for a
  // refusal.
  Write(root / "Maps/x.map", "x");
  EXPECT_EXIT(file_OpenRetry(W("\\Maps\\..\\Maps\\x.map").c_str(), "rb"), ::testing::ExitedWithCode(0),
              "could not be opened");
}

TEST_F(FileDeathTest, WriteRetryWarnsTwiceThenStops) {
  Write(root / "ro.bin", "x");
  // The stream is open for reading only, so a retry cannot succeed either.
  std::FILE* f = std::fopen((root / "ro.bin").c_str(), "rb");  // every write fails
  const char data[4] = {1, 2, 3, 4};
  EXPECT_EQ(file_WriteRetry(data, 4, 0, f), 0u);  // nothing to write: no failure
  // The pattern needs the warning twice: once for the first failure and once for the failed retry,
  // after which the program ends.
  EXPECT_EXIT(file_WriteRetry(data, 4, 1, f), ::testing::ExitedWithCode(0),
              "could not be written(.|\n)*could not be written");
  std::fclose(f);
  std::FILE* ok = std::fopen((root / "w.bin").c_str(), "wb");
  // The result counts items, not bytes: 2 items of 2 bytes return 2 and leave 4 bytes in the file.
  EXPECT_EQ(file_WriteRetry(data, 2, 2, ok), 2u);
  // Closing writes out the buffered bytes; the size read below would be too small without it.
  std::fclose(ok);
  EXPECT_EQ(Read(root / "w.bin").size(), 4u);
}

TEST_F(FileDeathTest, LayoutFailuresAreFatal) {
  // No folder exists yet, so the first one looked for, Videos, is the one named.
  EXPECT_EXIT(file_MakeGameFolders(), ::testing::ExitedWithCode(0), "The folder Videos could not be found");
  MakeLayout();
  // Runs in the parent, so the child process below starts with the folders already set up, and its
  // call is the second.
  file_MakeGameFolders();
  EXPECT_EXIT(file_MakeGameFolders(), ::testing::ExitedWithCode(0), "set up twice");
}

}  // namespace
