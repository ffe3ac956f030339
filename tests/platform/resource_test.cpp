// The resource file reader.
#include <gtest/gtest.h>

#include "platform/resource/resource.h"

namespace {

TEST(ResourceTest, ReadsStringsDialogsAndAccelerators) {
  std::string why;
  // The text mixes CRLF and LF line ends on purpose. In the S record, the doubled backslash hands
  // the parser a backslash and an n, not a line break.
  pf::ResourceLibrary* lib = pf::rsc_Parse(
      "# comment\r\n"
      "S 5 Hello, %s!\\n\r\n"
      "ACCEL 247\n  0x50 CS 40012\n  19 - 1050\nEND\n"
      "DIALOG 294 260 110 Player Name\n"
      "  edit 1031 10 34 240 20\n"
      "  default 1 40 76 80 24 OK\n"
      "  check 1038 1 2 3 4 Do not show\n"
      "END\n",
      &why);
  ASSERT_NE(lib, nullptr) << why;
  char buf[8];
  // Seven characters plus the terminator fill the 8 bytes; the count returned leaves the
  // terminator out.
  EXPECT_EQ(pf::rsc_LoadString(lib, 5, buf, sizeof buf), 7);  // cut to the buffer
  EXPECT_STREQ(buf, "Hello, ");
  char big[64];
  pf::rsc_LoadString(lib, 5, big, sizeof big);
  // The escape has become a real newline, the carriage return is gone and %s is left unformatted.
  EXPECT_STREQ(big, "Hello, %s!\n");
  EXPECT_EQ(pf::rsc_LoadString(lib, 6, big, sizeof big), 0);
  const auto* acc = pf::rsc_FindAccelerators(lib, 247);
  ASSERT_NE(acc, nullptr);
  ASSERT_EQ(acc->size(), 2u);
  // The letters CS in the record set ctrl and shift; a lone "-" stands where an entry has no
  // modifier letters.
  EXPECT_TRUE((*acc)[0].ctrl && (*acc)[0].shift && !(*acc)[0].alt);
  EXPECT_EQ((*acc)[1].virtualKey, 19);
  EXPECT_EQ((*acc)[1].command, 1050);
  const pf::DialogTemplate* d = pf::rsc_FindDialog(lib, 294);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->title, "Player Name");
  ASSERT_EQ(d->controls.size(), 3u);
  EXPECT_EQ(d->controls[0].kind, pf::ControlKind::Edit);
  EXPECT_EQ(d->controls[1].text, "OK");
  EXPECT_EQ(d->controls[2].kind, pf::ControlKind::Check);
  EXPECT_EQ(pf::rsc_FindDialog(lib, 1), nullptr);
  pf::rsc_Free(lib);
}

// An unclosed block is reported at its opening line, but a cursor short of rows at its END, where
// the shortage shows. The last case pads its row to the full 32 characters, so the bad pixel is
// what fails and not the row's length.
TEST(ResourceTest, DamagedFilesNameTheirFirstBadLine) {
  struct Case {
    std::string text;
    const char* why;
  } cases[] = {
      {"S x text\n", "line 1: bad string number"},
      {"S 1 a\nS 1 b\n", "line 2: string number given twice"},
      {"ACCEL 247\n  80 Q 1\nEND\n", "line 2: bad accelerator modifier"},
      {"DIALOG 5 10 10 T\n  slider 1 0 0 1 1\nEND\n", "line 2: bad control kind"},
      {"DIALOG 5 10 10 T\n", "line 1: block not ended"},
      {"END\n", "line 1: END outside a block"},
      {"WHAT 1\n", "line 1: unknown record"},
      {"CURSOR 128 0 0\n  ....\nEND\n", "line 2: bad cursor row"},
      {"CURSOR 128 40 0\nEND\n", "line 1: bad cursor"},
      {"CURSOR 128 0 0\nEND\n", "line 2: cursor without 32 rows"},
      {"CURSOR 128 0 0\n  " + std::string(31, '.') + "?\nEND\n", "line 2: bad cursor pixel"},
  };
  for (const auto& c : cases) {
    std::string why;
    EXPECT_EQ(pf::rsc_Parse(c.text, &why), nullptr) << c.text;
    EXPECT_EQ(why, c.why) << c.text;
  }
}

TEST(ResourceTest, CursorImagesKeepTheirHotSpotAndPixels) {
  std::string text = "CURSOR 129 3 4\n";
  // Only row 4 differs: X in column 0, o in column 1, then 30 dots.
  for (int y = 0; y < 32; ++y) text += "  " + std::string(y == 4 ? "Xo" : "..") + std::string(30, '.') + "\n";
  text += "END\n";
  std::string why;
  pf::ResourceLibrary* lib = pf::rsc_Parse(text, &why);
  ASSERT_NE(lib, nullptr) << why;
  const pf::CursorImage* c = pf::rsc_FindCursor(lib, 129);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->hotX, 3);
  EXPECT_EQ(c->hotY, 4);
  ASSERT_EQ(c->pixels.size(), 32u * 32u);
  // Pixels lie row by row, so x, y is at y * 32 + x: the X is at 128 and the o at 129. With the
  // axes swapped, the X would land at 4.
  EXPECT_EQ(c->pixels[4 * 32], pf::kCursorBlack);
  EXPECT_EQ(c->pixels[4 * 32 + 1], pf::kCursorWhite);
  EXPECT_EQ(c->pixels[0], pf::kCursorClear);
  EXPECT_EQ(pf::rsc_FindCursor(lib, 128), nullptr);
  pf::rsc_Free(lib);
}

TEST(ResourceTest, EscapesRoundTrip) {
  const std::string text = "a\\b\nc\td";
  // The backslash must be doubled too, or an original backslash followed by n would come back as a
  // newline.
  EXPECT_EQ(pf::rsc_Escape(text), "a\\\\b\\nc\\td");
  EXPECT_EQ(pf::rsc_Unescape(pf::rsc_Escape(text)), text);
}

}  // namespace
