// Graphics archives: directory reading, member lookup by name and the shared file position, and
// the fatal end of an archive that cannot be read whole.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/bytes.h"
#include "render/spr_write.h"
#include "render/zfile.h"
#include "tests/render/render_fixture.h"

namespace {

std::vector<uint8_t> Bytes(const std::string& s) { return {s.begin(), s.end()}; }

std::string ReadMember(GameFile* f, uint32_t size) {
  std::string s(size, '\0');
  if (size) {
    EXPECT_EQ(file_Read(f, s.data(), size), kFileOk);
  }
  return s;
}

TEST(ZFile, MembersAreFoundByNameInAnyCaseAndReadThroughTheSharedFile) {
  rendertest::ScratchFolder dir;
  dir.Write("Test.kzp", zfile_EncodeArchive({{"fl_1", Bytes("flame")},
                                             {"Tiger_norm_sh.spr", Bytes("shadow set")},
                                             {"empty", {}},
                                             {"after", Bytes("next")},
                                             {"FL_1", Bytes("second")}}));
  ZFile z(dir.ref, "Test.kzp");
  ASSERT_TRUE(z.IsOpen());
  ASSERT_EQ(z.Directory().size(), 5u);

  struct Case {
    const char* name;
    std::string bytes;
  };
  // Lookups out of directory order: every one seeks the one shared file anew.
  const Case cases[] = {
      {"TIGER_NORM_SH.SPR", "shadow set"},
      {"fl_1", "flame"},  // the first of two equal names wins
      {"Fl_1", "flame"},
      {"after", "next"},
  };
  for (const Case& c : cases) {
    uint32_t size = 99;
    GameFile* f = z.OpenMember(c.name, &size);
    ASSERT_NE(f, nullptr) << c.name;
    EXPECT_EQ(size, c.bytes.size()) << c.name;
    EXPECT_EQ(ReadMember(f, size), c.bytes) << c.name;
  }

  // A member of size 0: its size is reported and the file stands at its offset, where the next
  // member begins.
  uint32_t size = 99;
  GameFile* f = z.OpenMember("empty", &size);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(size, 0u);
  EXPECT_EQ(ReadMember(f, 4), "next");

  // A missing name: null, and the caller's size is left alone; a null size pointer is allowed.
  size = 1234;
  EXPECT_EQ(z.OpenMember("fl_2", &size), nullptr);
  EXPECT_EQ(size, 1234u);
  EXPECT_NE(z.OpenMember("after", nullptr), nullptr);
}

TEST(ZFile, EmptyArchiveOpensAndFindsNothing) {
  rendertest::ScratchFolder dir;
  dir.Write("None.kzp", zfile_EncodeArchive({}));
  ZFile z(dir.ref, "None.kzp");
  EXPECT_TRUE(z.IsOpen());
  EXPECT_TRUE(z.Directory().empty());
  EXPECT_EQ(z.OpenMember("", nullptr), nullptr);
  EXPECT_EQ(z.OpenMember("anything", nullptr), nullptr);
}

TEST(ZFile, NamesFillingTheWholeFieldStayBounded) {
  // A name of 256 characters with no terminator in its field: kept to its field, never read past.
  std::vector<uint8_t> bytes = zfile_EncodeArchive({{"x", Bytes("data")}});
  std::fill(bytes.begin() + 4, bytes.begin() + 4 + 256, uint8_t('a'));
  std::vector<ZFileEntry> dir;
  ASSERT_TRUE(zfile_DecodeDirectory(bytes.data() + 4, 1, uint32_t(bytes.size()), &dir));
  EXPECT_EQ(std::string(dir[0].name), std::string(256, 'a'));
  // A member that reaches past the end of the archive is refused.
  le::PutU32(bytes.data() + 4 + 260, 5);
  EXPECT_FALSE(zfile_DecodeDirectory(bytes.data() + 4, 1, uint32_t(bytes.size()), &dir));
  EXPECT_TRUE(dir.empty());
}

// Each damaged archive ends the program through the fatal path with the archive text.
TEST(ZFileDeathTest, ArchiveThatCannotBeReadWholeIsFatal) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  std::vector<uint8_t> good = zfile_EncodeArchive({{"a", Bytes("abc")}, {"b", Bytes("de")}});
  std::vector<uint8_t> tooMany = good;
  le::PutU32(tooMany.data(), 3);  // the directory would need more bytes than the file holds
  std::vector<uint8_t> huge = good;
  le::PutU32(huge.data(), 0xFFFFFFFFu);
  std::vector<uint8_t> shortCount = {1, 0};
  std::vector<uint8_t> outside = good;
  le::PutU32(outside.data() + 4 + 264 + 256, uint32_t(good.size()));  // "b" starts at the very end
  struct Case {
    const char* file;
    const std::vector<uint8_t>* bytes;  // null: the file is not there
  };
  const Case cases[] = {{"TooMany.kzp", &tooMany},
                        {"Huge.kzp", &huge},
                        {"Short.kzp", &shortCount},
                        {"Outside.kzp", &outside},
                        {"Missing.kzp", nullptr}};
  for (const Case& c : cases) {
    EXPECT_EXIT(
        {
          rendertest::ScratchFolder dir;
          if (c.bytes) dir.Write(c.file, *c.bytes);
          ZFile z(dir.ref, c.file);
          std::_Exit(5);
        },
        ::testing::ExitedWithCode(0), std::string("graphics archive is missing or damaged.*") + c.file)
        << c.file;
  }
}

}  // namespace
