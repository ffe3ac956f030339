// The sprite bank: frame preparation (empty rows, left margin, pixel format, bounds), sets that do
// not fit their bytes, loose files and archive members, readers and the vehicle name registry.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "base/bytes.h"
#include "data/db.h"
#include "render/spr_bank.h"
#include "render/spr_blit.h"
#include "render/spr_write.h"
#include "render/zfile.h"
#include "tests/render/render_fixture.h"

namespace {

using rendertest::Lit;
using rendertest::RowOf;
using rendertest::Span;

// The runs of one prepared row, as (code, count) pairs.
std::vector<std::pair<int, int>> RowRuns(const SpriteFrame& f, int row) {
  std::vector<std::pair<int, int>> out;
  // Row offsets are 16-bit and count from the end of the offset table, not from its start, so the
  // table's 2 * rows bytes must be added before the runs can be read.
  uint16_t off = le::U16(f.rowTable + 2 * row);
  if (off == kRleEmptyRow) return out;
  const uint8_t* p = f.rowTable + 2 * f.rows + off;
  while (*p != kRleEnd) {
    uint8_t code = *p++, n = *p++;
    out.push_back({code, n});
    // Literal runs and the codes 0xC0 to 0xCF are followed by n two-byte pixels; the other runs
    // are just the pair. Without this step pixel bytes would be taken for codes, and the loop
    // could miss the end code.
    if (code == kRleLiteral || (code >= 0xC0 && code <= 0xCF)) p += 2 * n;
  }
  return out;
}

// Runs on a 5-5-5 display, where literal pixels load as they were stored, so tests can compare raw
// values. A test that needs 5-6-5 starts the display again itself.
struct Bank : ::testing::Test {
  void SetUp() override { rendertest::UseDisplay(false); }
  void TearDown() override {
    spr_FreeSpriteBank();
    dd_Shutdown();
  }
  // Takes a frame through the whole path, from encoding to installing to reading back, so the
  // result is the prepared frame and not the source. Each call replaces the set in slot 20.
  SpriteFrame Install(const SpriteFrameSource& frame) {
    SpriteSetSource set;
    set.frames = {frame};
    EXPECT_TRUE(spr_InstallSpriteSet(20, spr_EncodeSpriteSet(set)));
    SpriteFrame f;
    EXPECT_TRUE(spr_GetFrame(20, 0, &f));
    return f;
  }
};

TEST_F(Bank, CommonLeftMarginIsTrimmedFromEveryRow) {
  // Rows start with skips of 3 and 5 and an empty row between: 3 columns go.
  SpriteFrame f = Install({10, 6, 2, {RowOf({Span(0, 3), Lit({1, 2})}), {}, RowOf({Span(0, 5), Span(kRleFill, 4)})}});
  // The width comes from the runs, not from the 10 given in the source: the longest row ends at 5
  // + 4 = 9, less the margin of 3. The hot spot moves along with the trim, 6 - 3 = 3.
  EXPECT_EQ(f.width, 9 - 3);
  EXPECT_EQ(f.rows, 3);
  EXPECT_EQ(f.hotX, 3);
  EXPECT_EQ(f.hotY, 2);
  using Runs_ = std::vector<std::pair<int, int>>;
  // The skip of 3 shrinks to 0 but stays in the row as a pair; only its count is rewritten.
  EXPECT_EQ(RowRuns(f, 0), (Runs_{{0, 0}, {kRleLiteral, 2}}));
  EXPECT_EQ(RowRuns(f, 1), Runs_{});  // interior empty rows stay
  EXPECT_EQ(RowRuns(f, 2), (Runs_{{0, 2}, {kRleFill, 4}}));
  // Bounds are relative to the hot spot and half open: columns 3 to 9 around hot spot 6 give -3 to
  // 3, the same place on screen as before the trim.
  EXPECT_EQ(f.bounds.left, 3 - 6);
  EXPECT_EQ(f.bounds.top, -2);
  EXPECT_EQ(f.bounds.right, 9 - 6);
  EXPECT_EQ(f.bounds.bottom, 1);

  // One row that starts with a literal (or shadow) run keeps the margin at 0.
  for (uint8_t code : {uint8_t(kRleLiteral), uint8_t(kRleShadow)}) {
    // Either run covers column 0, so the other row's skip of 4 must survive whole and the width is
    // 4 + 1 = 5.
    rendertest::Row first = code == kRleLiteral ? Lit({7}) : Span(kRleShadow, 1);
    SpriteFrame g = Install({10, 0, 0, {RowOf({Span(0, 4), Lit({1})}), RowOf({first})}});
    EXPECT_EQ(g.width, 5) << int(code);
    EXPECT_EQ(g.hotX, 0) << int(code);
    EXPECT_EQ(RowRuns(g, 0).front(), std::make_pair(0, 4)) << int(code);
  }
}

TEST_F(Bank, LeadingAndTrailingEmptyRowsAreDroppedAndOffsetsStillAddressTheirRows) {
  SpriteFrame f = Install(
      {4, 1, 5, {{}, {}, RowOf({Lit({0x11})}), {}, RowOf({Span(0, 1), Lit({0x22, 0x23})}), RowOf({Lit({0x33})}), {}}});
  // Two leading rows and one trailing row go. Only the leading ones move the hot spot, 5 - 2 = 3;
  // the empty row between drawn rows still counts.
  ASSERT_EQ(f.rows, 7 - 3);
  EXPECT_EQ(f.hotY, 3);
  EXPECT_EQ(f.bounds.top, 2 - 5);
  EXPECT_EQ(f.bounds.bottom, 2 - 5 + 4);
  // The kept rows, drawn: rows 2..5 of the source, the interior empty row kept.
  std::vector<uint16_t> canvas(3 * 4, 0);
  // The pitch is in bytes: 3 pixels of 2 bytes are 6. Drawing shows that each kept offset still
  // leads to its own runs, which the row count alone would not.
  spr_BlitRle(f.rows, 0, 0, f.rowTable, canvas.data(), 6, kNoFillColour);
  EXPECT_EQ(canvas, (std::vector<uint16_t>{0x11, 0, 0, 0, 0, 0, 0, 0x22, 0x23, 0x33, 0, 0}));
}

TEST_F(Bank, FrameOfEmptyRowsOnlyHasNothingToDraw) {
  SpriteFrame f = Install({8, 2, 2, {{}, {}, {}}});
  EXPECT_EQ(f.rows, 0);
  EXPECT_EQ(f.width, 0);
  EXPECT_EQ(f.bounds.left, f.bounds.right);
  EXPECT_EQ(f.bounds.top, f.bounds.bottom);
  EXPECT_FALSE(spr_HitTestRle(0, 0, f.width, f.rows, f.rowTable));
}

TEST_F(Bank, LiteralPixelsTakeTheDisplayFormat) {
  struct Case {
    bool rgb565;
    uint16_t stored, loaded;
  };
  // Sets store 5-5-5 pixels. For 5-6-5, red and green move up one bit and the new lowest green bit
  // stays 0, so white 0x7FFF becomes 0xFFDF, not 0xFFFF.
  const Case cases[] = {{true, 0x7FFF, 0xFFDF},
                        {true, 0x001F, 0x001F},
                        {true, 0x03E0, 0x07C0},
                        {false, 0x7FFF, 0x7FFF},
                        {false, 0x03E0, 0x03E0}};
  for (const Case& c : cases) {
    rendertest::UseDisplay(c.rgb565);
    for (uint8_t code : {uint8_t(kRleLiteral), uint8_t(0xC3)}) {
      SpriteFrame f = Install({1, 0, 0, {RowOf({Lit({c.stored}, code)})}});
      // Skips the one-entry offset table (2 bytes) and the run's code and count (2 bytes) to reach
      // the first pixel.
      EXPECT_EQ(le::U16(f.rowTable + 2 + 2), c.loaded) << c.rgb565 << " " << std::hex << c.stored;
    }
  }
}

TEST_F(Bank, SequencesAndFacingSetsAreReadThroughTheSlot) {
  SpriteSetSource set;
  set.frames = {{1, 0, 0, {RowOf({Lit({1})})}}, {1, 0, 0, {RowOf({Lit({2})})}}};
  set.sequences = {{0x21, 0x02, {1, 0, 1}}, {0x12, 0, {0}}};
  set.facingSets = {{0, 1, 0, 1, 0, 1, 0, 1}};
  ASSERT_TRUE(spr_InstallSpriteSet(kTerrainSpriteSlot, spr_EncodeSpriteSet(set)));
  // Slot 3 is kTerrainSpriteSlot, which was filled above.
  EXPECT_EQ(spr_FrameCount(3), 2);
  EXPECT_EQ(spr_SequenceCount(3), 2);
  EXPECT_EQ(spr_FacingSetCount(3), 1);
  SpriteSequence q;
  ASSERT_TRUE(spr_GetSequence(3, 0, &q));
  EXPECT_EQ(q.count, 3);
  EXPECT_EQ(q.mode, 0x21);
  EXPECT_EQ(q.motion, 0x02);
  EXPECT_EQ(q.Entry(0), 1);
  EXPECT_EQ(q.Entry(2), 1);
  SpriteFacingSet d;
  ASSERT_TRUE(spr_GetFacingSet(3, 0, &d));
  EXPECT_EQ(d.count, 8);
  EXPECT_EQ(d.Frame(7), 1);
  // Indexes outside the set and empty or unknown slots answer nothing.
  SpriteFrame f;
  EXPECT_FALSE(spr_GetFrame(3, 2, &f));
  EXPECT_FALSE(spr_GetFrame(3, -1, &f));
  EXPECT_FALSE(spr_GetSequence(3, 2, &q));
  EXPECT_FALSE(spr_GetFacingSet(3, 1, &d));
  EXPECT_FALSE(spr_GetFrame(4, 0, &f));
  // kSpriteSlots is one past the last slot, so this checks the upper end of the range and the -1
  // below checks the lower.
  EXPECT_FALSE(spr_GetFrame(kSpriteSlots, 0, &f));
  EXPECT_EQ(spr_FrameCount(-1), 0);
  spr_FreeSpriteSet(3);
  EXPECT_FALSE(spr_SlotLoaded(3));
  spr_FreeSpriteSet(3);  // an empty slot is left alone
}

// A set whose counts, offsets or rows do not fit its bytes is refused whole; the slot keeps what it held.
TEST_F(Bank, SetsThatDoNotFitTheirBytesAreRefusedAndTheSlotKeepsItsSet) {
  SpriteSetSource set;
  set.frames = {{3, 0, 0, {RowOf({Span(0, 1), Lit({5, 6})})}}};
  set.sequences = {{0, 0, {0, 0}}};
  set.facingSets = {{0}};
  const std::vector<uint8_t> good = spr_EncodeSpriteSet(set);
  // The frame's header takes 12 bytes and its single row offset 2, then the runs begin. They are
  // 00 01, FF 02, four pixel bytes and ED, so data + 3 is the literal count and data + 8 the end
  // code. The sequence and facing set cases count back from the end of the file instead.
  const size_t frame = kSpriteSetHeaderSize, data = frame + 12 + 2;
  struct Case {
    const char* what;
    size_t at;  // byte to change
    int value;  // new byte value; -1: cut the file at `at`
  };
  const Case cases[] = {
      {"frame count too large", 10, 2},
      {"RLE size past the file", frame + 8, 0xF0},
      {"row count past the RLE data", frame + 2, 40},
      {"row offset past the data", frame + 12, 30},
      {"row without its end code", data + 8, 0x42},
      {"literal run past the data", data + 3, 40},
      {"sequence entries past the file", good.size() - 2 - 6 - 2 - 4 - 8, 9},
      {"facing set past the file", good.size() - 2 - 4 - 2, 3},
      {"file cut inside the facing set", good.size() - 1, -1},
      {"file cut inside the header", 12, -1},
  };
  ASSERT_TRUE(spr_InstallSpriteSet(30, good));
  for (const Case& c : cases) {
    // Each case starts from a fresh copy of the good bytes, so a refusal can only come from its
    // own change.
    std::vector<uint8_t> bad = good;
    if (c.value < 0)
      bad.resize(c.at);
    else
      bad[c.at] = uint8_t(c.value);
    EXPECT_FALSE(spr_InstallSpriteSet(30, bad)) << c.what;
    // The set the slot held stays.
    EXPECT_TRUE(spr_SlotLoaded(30)) << c.what;
    // The first case claims two frames, so a count of 1 also shows that nothing of the refused set
    // reached the slot.
    EXPECT_EQ(spr_FrameCount(30), 1) << c.what;
  }
}

TEST_F(Bank, LooseFilesNeedTheMagicAndVersionOneArchiveMembersDoNot) {
  rendertest::ScratchFolder dir;
  SpriteSetSource set;
  set.frames = {{1, 0, 0, {RowOf({Lit({9})})}}};
  dir.Write("Good", spr_EncodeSpriteSet(set));
  std::vector<uint8_t> badMagic = spr_EncodeSpriteSet(set);
  badMagic[0] = 'X';
  dir.Write("BadMagic", badMagic);
  set.version = 2;
  const std::vector<uint8_t> version2 = spr_EncodeSpriteSet(set);
  dir.Write("Version2", version2);
  dir.Write("Empty", {});

  struct Case {
    const char* name;
    bool loaded;
  };
  const Case cases[] = {{"Good", true},      {"good", true},   {"BadMagic", false},
                        {"Version2", false}, {"Empty", false}, {"Missing", false}};
  for (const Case& c : cases) {
    // The placeholder has no frames yet counts as loaded. A count of 1 afterwards must therefore
    // come from the file, and 0 means the failed load left the slot alone.
    spr_InstallSpriteSet(0, spr_EncodeSpriteSet({}));  // a set already there is replaced or kept
    EXPECT_EQ(spr_LoadSpriteSet(dir.ref, c.name, 0), c.loaded) << c.name;
    EXPECT_TRUE(spr_SlotLoaded(0)) << c.name;
    EXPECT_EQ(spr_FrameCount(0), c.loaded ? 1 : 0) << c.name;
  }

  dir.Write("Shadows.kzp", zfile_EncodeArchive({{"a_norm_sh.spr", version2}, {"cut", {1, 2, 3}}}));
  // Declared after dir, so it is destroyed before the folder it was opened from is released and
  // deleted.
  ZFile archive(dir.ref, "Shadows.kzp");
  // This member is the same version 2 set that was refused as a loose file, and its name is found
  // in another letter case.
  EXPECT_TRUE(spr_LoadSpriteSetFrom(&archive, "A_NORM_SH.SPR", 11));
  SpriteFrame f;
  EXPECT_TRUE(spr_GetFrame(11, 0, &f));
  EXPECT_FALSE(spr_LoadSpriteSetFrom(&archive, "cut", 12));
  EXPECT_FALSE(spr_LoadSpriteSetFrom(&archive, "b_norm_sh.spr", 13));
  EXPECT_FALSE(spr_LoadSpriteSetFrom(nullptr, "a_norm_sh.spr", 13));
  EXPECT_FALSE(spr_SlotLoaded(12) || spr_SlotLoaded(13));
}

// The fatal path ends the process with code 0, so the statement runs in a child process. If the
// load returned instead, the exit code 5 would fail the test.
TEST(SpriteBankDeathTest, LooseFileWithoutAFileObjectIsFatal) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        rendertest::OpenTexts();
        DirectoryRef unused = 31;  // a folder slot that is not in use
        spr_LoadSpriteSet(&unused, "Soldier", 0);
        std::_Exit(5);
      },
      ::testing::ExitedWithCode(0), "A game file cannot be opened");
}

// Swaps the global vehicle types for six chosen names and puts the old ones back afterwards. The
// bank is freed on both sides because that also empties the name registry, which would otherwise
// carry slots from one test to the next.
struct Registry : ::testing::Test {
  std::vector<VehicleType> saved;
  void SetUp() override {
    saved = g_units.vehicleTypes;
    g_units.vehicleTypes.clear();
    for (const char* name :
         {"Sherman", "Sherman", "Stuart", "sherman", "AVeryLongVehicleName1", "AVeryLongVehicleName2"}) {
      VehicleType t;
      std::snprintf(t.name, sizeof t.name, "%s", name);
      g_units.vehicleTypes.push_back(t);
    }
    spr_FreeSpriteBank();
  }
  void TearDown() override {
    g_units.vehicleTypes = saved;
    spr_FreeSpriteBank();
  }
  static VehicleInstance Of(int type) {
    VehicleInstance v;
    v.body.vehicleType = uint8_t(type);
    return v;
  }
};

TEST_F(Registry, NamesShareSlotsByExactNameAndNewNamesTakeTheNextSlot) {
  struct Case {
    int type;
    bool known;
    int32_t slot;
  };
  // The order matters, since the registry grows from case to case: a new name takes the next slot
  // from 10 on and answers false, a known one answers true with its old slot.
  const Case cases[] = {
      {0, false, 10},   {1, true, 10},                  // two types of one name share the set
      {2, false, 11},   {3, false, 12},                 // the comparison keeps letter case
      {0, true, 10},    {4, false, 13}, {5, true, 13},  // names agree in their 13 kept characters
      {255, false, -1},                                 // no vehicle type
  };
  for (const Case& c : cases) {
    // A value no case expects, so the -1 for a missing vehicle type must have been written by the
    // call.
    int32_t slot = 99;
    EXPECT_EQ(spr_RegisterVehicleSpriteName(Of(c.type), &slot), c.known) << c.type;
    EXPECT_EQ(slot, c.slot) << c.type;
  }
  EXPECT_EQ(g_vehicleSpriteNames.count, 4);
  EXPECT_STREQ(g_vehicleSpriteNames.names[3], "AVeryLongVehi");
  spr_FreeSpriteBank();
  EXPECT_EQ(g_vehicleSpriteNames.count, 0);
}

TEST_F(Registry, FiftySixthNameGetsNoSlot) {
  g_units.vehicleTypes.resize(60);
  for (int i = 0; i < 60; ++i) std::snprintf(g_units.vehicleTypes[i].name, 30, "V%d", i);
  int32_t slot = 0;
  for (int i = 0; i < kVehicleSpriteNamesUsable; ++i) {
    EXPECT_FALSE(spr_RegisterVehicleSpriteName(Of(i), &slot));
    EXPECT_EQ(slot, kFirstVehicleSpriteSlot + i);
  }
  // With 55 usable names and the first slot at 10, the last name lands in slot 10 + 54 = 64.
  EXPECT_EQ(slot, kLastVehicleSpriteSlot);
  EXPECT_FALSE(spr_RegisterVehicleSpriteName(Of(55), &slot));
  EXPECT_EQ(slot, -1);
  EXPECT_EQ(g_vehicleSpriteNames.count, kVehicleSpriteNamesUsable);
  // A full registry refuses new names only; one it already holds still finds its slot.
  EXPECT_TRUE(spr_RegisterVehicleSpriteName(Of(54), &slot));
  EXPECT_EQ(slot, kLastVehicleSpriteSlot);
}

}  // namespace
