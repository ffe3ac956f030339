// The packed database container: round trips, the installed unit databases and damaged files.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <unistd.h>
#include <functional>

#include "base/bytes.h"
#include "data/db.h"
#include "data/fpool.h"
#include "data/kdb.h"
#include "tests/data/fixture.h"

namespace {

// Fills record tables with patterned bytes, packs them with kdb_Encode and checks what kdb_Decode
// makes of the result, either as packed or after chosen bytes were cut or changed. Size and count
// fields are reached by offset from the header's end, so a change of the container's field order
// breaks these tests too. Encoding and decoding must use the same layout, since the layout gives
// the width of the count and the record sizes. The last test goes through a real file and expects
// the loader to end the process.
KdbFile MakeFile(const KdbLayout& l, int32_t count, int32_t pools = 0) {
  KdbFile f;
  f.count = count;
  f.poolCount = pools;
  f.records.resize(size_t(count) * l.recordSize);
  for (size_t i = 0; i < f.records.size(); ++i) f.records[i] = uint8_t(i * 7 + 3);
  if (l.extraSize) {
    f.extra.resize(size_t(count) * l.extraSize);
    for (size_t i = 0; i < f.extra.size(); ++i) f.extra[i] = uint8_t(i * 13 + 1);
  }
  return f;
}

TEST(Kdb, RoundTripsEveryCountWidth) {
  struct Case {
    KdbLayout layout;
    int32_t count, pools;
    // Width of the count field, which shifts all that follows: with 2 bytes the packed size is at
    // offset 38 + 2 = 40 and the stream starts at 44. PoolAndRows stores two counts, hence 8.
    size_t countBytes;
  } cases[] = {
      {{KdbCount::U8, 124, 0, 255}, 17, 0, 1},     {{KdbCount::I16, 260, 255, 32767}, 9, 0, 2},
      {{KdbCount::I32, 384, 0, 32767}, 130, 0, 4}, {{KdbCount::PoolAndRows, 424, 0, 1000, 10}, 12, 3, 8},
      {{KdbCount::U8, 124, 0, 255}, 0, 0, 1},
  };
  for (const Case& c : cases) {
    KdbFile in = MakeFile(c.layout, c.count, c.pools);
    std::vector<uint8_t> bytes = kdb_Encode(c.layout, in);
    // The count field sits right after the 38-byte header and the packed size after it.
    ASSERT_GT(bytes.size(), kKdbHeaderSize + c.countBytes + 4);
    uint32_t packed = le::U32(bytes.data() + kKdbHeaderSize + c.countBytes);
    // A layout with an extra table appends a second size and stream. The sum must equal the whole
    // length, so stray bytes at the end would fail as well. The row with count 0 still has to
    // write a size and a non-empty stream.
    size_t expect = kKdbHeaderSize + c.countBytes + 4 + packed + (c.layout.extraSize ? 4 : 0);
    if (c.layout.extraSize) expect += le::U32(bytes.data() + kKdbHeaderSize + c.countBytes + 4 + packed);
    EXPECT_EQ(bytes.size(), expect);
    KdbFile out;
    ASSERT_EQ(kdb_Decode(bytes.data(), bytes.size(), c.layout, out), KdbStatus::Ok);
    EXPECT_EQ(out.count, c.count);
    EXPECT_EQ(out.poolCount, c.pools);
    EXPECT_EQ(out.records, in.records);
    EXPECT_EQ(out.extra, in.extra);
  }
}

TEST(Kdb, AnyHeaderIsAccepted) {
  KdbLayout l{KdbCount::U8, 124, 0, 255};
  std::vector<uint8_t> bytes = kdb_Encode(l, MakeFile(l, 3));
  // Overwrites all 38 header bytes but not the count behind them, so the decoder must still find 3
  // records.
  std::memset(bytes.data(), 'x', kKdbHeaderSize);
  KdbFile out;
  EXPECT_EQ(kdb_Decode(bytes.data(), bytes.size(), l, out), KdbStatus::Ok);
  EXPECT_EQ(out.count, 3);
}

TEST(Kdb, DamagedFilesAreRefused) {
  const KdbLayout team = db_TeamLayout();
  const std::vector<uint8_t> good = kdb_Encode(team, MakeFile(team, 5));
  const size_t firstPacked = le::U32(good.data() + kKdbHeaderSize + 2);
  // Offset of the second stream's own size field; its packed bytes begin 4 further on. The 2 is
  // the width of this layout's count and the 4 that of the first size.
  const size_t secondAt = kKdbHeaderSize + 2 + 4 + firstPacked;

  struct Case {
    const char* what;
    std::function<void(std::vector<uint8_t>&)> damage;
    KdbStatus want;
    // The records are unpacked before the extra table, so a fault in the second stream leaves them
    // filled, while an earlier fault leaves them empty.
    bool recordsKept;
  } cases[] = {
      {"inside the header", [](auto& b) { b.resize(20); }, KdbStatus::Truncated, false},
      {"inside the count", [](auto& b) { b.resize(kKdbHeaderSize + 1); }, KdbStatus::Truncated, false},
      {"inside the first stream", [](auto& b) { b.resize(kKdbHeaderSize + 6 + 10); }, KdbStatus::Truncated, false},
      {"inside the second stream", [](auto& b) { b.resize(b.size() - 3); }, KdbStatus::Truncated, true},
      {"count larger than the stream", [](auto& b) { le::PutI16(b.data() + kKdbHeaderSize, 6); }, KdbStatus::Inflate,
       false},
      {"count smaller than the stream", [](auto& b) { le::PutI16(b.data() + kKdbHeaderSize, 4); }, KdbStatus::Inflate,
       false},
      {"negative count", [](auto& b) { le::PutI16(b.data() + kKdbHeaderSize, -1); }, KdbStatus::BadCount, false},
      {"count beyond what the packed bytes can hold", [](auto& b) { le::PutI16(b.data() + kKdbHeaderSize, 30000); },
       KdbStatus::BadCount, false},
      {"packed size beyond the file", [](auto& b) { le::PutU32(b.data() + kKdbHeaderSize + 2, 0x7fffffff); },
       KdbStatus::Truncated, false},
      {"damaged first stream", [](auto& b) { b[kKdbHeaderSize + 6 + 4] ^= 0x5a; }, KdbStatus::Inflate, false},
      {"damaged second stream", [&](auto& b) { b[secondAt + 4 + 3] ^= 0x5a; }, KdbStatus::ExtraInflate, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Every case damages a fresh copy, so the faults do not add up.
    std::vector<uint8_t> bytes = good;
    c.damage(bytes);
    KdbFile out;
    EXPECT_EQ(kdb_Decode(bytes.data(), bytes.size(), team, out), c.want);
    EXPECT_EQ(!out.records.empty(), c.recordsKept);
    // A failed stream never leaves a half-built extra table behind.
    EXPECT_TRUE(out.extra.empty());
  }
}

TEST(Kdb, CountAboveTheTableLimitIsRefused) {
  // The limit of 4 is one below the 5 records packed, so the count alone causes the refusal.
  KdbLayout l{KdbCount::I32, 16, 0, 4};
  std::vector<uint8_t> bytes = kdb_Encode(l, MakeFile(l, 5));
  KdbFile out;
  EXPECT_EQ(kdb_Decode(bytes.data(), bytes.size(), l, out), KdbStatus::BadCount);
  // A pool count of two thousand million would ask for terabytes of pool tables: refused before any of it.
  const KdbLayout pools = fp_PoolLayout();
  std::vector<uint8_t> poolBytes = kdb_Encode(pools, MakeFile(pools, 2, 1));
  // The pool count comes first of the two counts, directly behind the header.
  le::PutI32(poolBytes.data() + kKdbHeaderSize, 2000000000);
  EXPECT_EQ(kdb_Decode(poolBytes.data(), poolBytes.size(), pools, out), KdbStatus::BadCount);
  // The limit itself is still allowed. The packed rows are unchanged, so the decoder does not tie
  // the pool count to the length of the stream.
  le::PutI32(poolBytes.data() + kKdbHeaderSize, kMaxPoolTypes);
  EXPECT_EQ(kdb_Decode(poolBytes.data(), poolBytes.size(), pools, out), KdbStatus::Ok);
}

TEST(Kdb, LoadFailureTextNamesTheFile) {
  std::string text = data_FormatWithPath(28465, "Data/Base/Soldiers.kdb");
  EXPECT_NE(text.find("The data file Data/Base/Soldiers.kdb is damaged"), std::string::npos);
}

// A damaged database on disk ends the program in order with the fatal text naming the file.
TEST(KdbDeathTest, DamagedFileIsFatalWithItsName) {
  std::vector<uint8_t> bytes = InstalledDatabase(kSoldiersFile);
  // Leaves more than 50 bytes after the cut, so the file still reaches past its header and the
  // damage is at its end.
  ASSERT_GT(bytes.size(), 60u);
  bytes.resize(bytes.size() - 10);
  const auto path = std::filesystem::temp_directory_path() / ("qv5_damaged_" + std::to_string(::getpid()) + ".kdb");
  {
    // The inner block closes the stream, which writes out its buffer before the loader opens the
    // file.
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  }
  KdbFile f;
  // The statement runs in a child process, so the test goes on and can remove the file. The exit
  // code is 0 even for this failure; the text on stderr is what proves the fatal path was taken.
  EXPECT_EXIT(kdb_LoadFile(path.string(), db_SoldierLayout(), f), ::testing::ExitedWithCode(0),
              "The data file .*qv5_damaged_");
  std::filesystem::remove(path);
}

}  // namespace
