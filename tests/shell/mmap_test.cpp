// Memory-mapped files: whole-file maps, copy-on-write, sharing and the failure exception.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <string>

#include "res_fixture.h"
#include "shell/mmap.h"

namespace {

// Maps small files through AutoMemoryMap and checks the bytes seen, the file left behind and the
// exceptions thrown. WriteFixture makes each input file in the temporary folder, and the tests
// remove what they made. The expected errors are Windows error numbers and texts, although the
// files are opened and locked here with POSIX calls.
std::string WriteFixture(const std::string& name, const std::string& bytes) {
  const std::string path = testres::TempPath(name);
  // The temporary stream closes at the end of this statement, so the bytes are in the file before
  // its path is returned.
  std::ofstream(path, std::ios::binary) << bytes;
  return path;
}

TEST(MmapTest, MapsTheWholeFileReadOnly) {
  const std::string path = WriteFixture("ro.bin", "gadget graphics");
  AutoMemoryMap map(path.c_str(), kMapReadOnly);
  ASSERT_EQ(map.Size(), 15);
  EXPECT_EQ(std::string(static_cast<const char*>(map.Data()), 15), "gadget graphics");
  map.Close();
  EXPECT_EQ(map.Data(), nullptr);
  std::remove(path.c_str());
}

TEST(MmapTest, CopyOnWriteLeavesTheFileUnchanged) {
  const std::string path = WriteFixture("cow.bin", "ABCDEFGH");
  {
    AutoMemoryMap map(path.c_str(), kMapCopyOnWrite);
    static_cast<char*>(map.Data())[0] = 'Z';
    EXPECT_EQ(static_cast<char*>(map.Data())[0], 'Z');
  }
  // The block above has already ended the private mapping, so this second map shows the file's
  // content and not the changed page.
  AutoMemoryMap again(path.c_str(), kMapReadOnly);
  EXPECT_EQ(std::string(static_cast<const char*>(again.Data()), 8), "ABCDEFGH");
  EXPECT_EQ(testres::ReadFile(path), "ABCDEFGH");
  std::remove(path.c_str());
}

TEST(MmapTest, FailuresThrowTheSystemsErrorAndText) {
  const std::string missing = testres::TempPath("no-such-file.bin");
  const std::string empty = WriteFixture("empty.bin", "");
  const std::string shared = WriteFixture("shared.bin", "data");
  // Another holder reading the file (with read sharing).
  const int reader = ::open(shared.c_str(), O_RDONLY);
  ASSERT_GE(reader, 0);
  // The shared lock stays held through the table. Both writable modes must fail on it with 32,
  // while the read-only map at the end succeeds.
  ASSERT_EQ(::flock(reader, LOCK_SH), 0);

  struct Case {
    const std::string* path;
    int32_t mode;
    uint32_t code;
    const char* text;
  } cases[] = {
      {&missing, kMapReadOnly, 2, "The system cannot find the file specified."},
      {&empty, kMapReadOnly, 1006, "no longer valid"},
      {&shared, kMapCopyOnWrite, 32, "being used by another process"},
      {&shared, kMapReadWrite, 32, "being used by another process"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(*c.path);
    try {
      AutoMemoryMap map(c.path->c_str(), c.mode);
      // Reached only when the constructor did not throw.
      ADD_FAILURE() << "no exception";
    } catch (const QVWinException& e) {
      EXPECT_EQ(e.Code(), c.code);
      EXPECT_NE(std::strstr(e.Text(), c.text), nullptr) << e.Text();
      QVWinException copy(e);
      EXPECT_EQ(copy.Code(), e.Code());
      EXPECT_STREQ(copy.Text(), e.Text());
    }
  }
  // Reading alongside another reader works.
  AutoMemoryMap map(shared.c_str(), kMapReadOnly);
  EXPECT_EQ(map.Size(), 4);
  ::close(reader);
  // The missing path was never created and needs no removal. One file is still mapped here, which
  // POSIX allows when its name is removed.
  for (const auto* p : {&empty, &shared}) std::remove(p->c_str());
}

}  // namespace
