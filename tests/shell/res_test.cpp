// Texts by number: the cache, the library's failure boxes and the text routines.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include <unistd.h>

#include "platform/headless/headless.h"
#include "platform/window/window.h"
#include "res_fixture.h"
#include "shell/res.h"

namespace {

const char kStartupTexts[] = "S 30025 Texts\nS 30026 Missing\nS 30027 A text is missing.\n";

std::string ManyTexts(int count) {
  std::string text = kStartupTexts;
  for (int i = 1; i <= count; ++i) text += "S " + std::to_string(i) + " text " + std::to_string(i) + "\n";
  return text;
}

class ResTest : public ::testing::Test {
 protected:
  void Open(const std::string& text) {
    testres::UseResourceText(text);
    res_OpenLibrary();
  }
  void TearDown() override { res_CloseLibrary(); }
};

TEST_F(ResTest, CachedTextsKeepTheirAddressesAsTheCacheGrows) {
  Open(ManyTexts(300));
  const char* first = res_GetString(1);
  EXPECT_STREQ(first, "text 1");
  EXPECT_EQ(res_GetString(1), first);  // loaded once, same pointer
  std::vector<const char*> texts;
  for (int i = 1; i <= 300; ++i) texts.push_back(res_GetString(i));  // grows past 128 and 256
  for (int i = 1; i <= 300; ++i) {
    EXPECT_EQ(res_GetString(i), texts[static_cast<size_t>(i - 1)]);
    EXPECT_EQ(std::string(texts[static_cast<size_t>(i - 1)]), "text " + std::to_string(i));
  }
}

TEST_F(ResTest, LongTextIsCutTo511AndEscapesAreDecoded) {
  Open(std::string(kStartupTexts) + "S 7 " + std::string(600, 'x') + "\nS 8 a\\nb\\tc\\\\d\n");
  EXPECT_EQ(std::strlen(res_GetString(7)), 511u);
  EXPECT_STREQ(res_GetString(8), "a\nb\tc\\d");
}

TEST(ResDeathTest, FailuresShowTheirBoxAndEndWithCodeZero) {
  struct Case {
    const char* name;
    std::string text;  // empty: no file at all
    int lookup;        // text asked for after opening, 0 none
    const char* box;
  } cases[] = {
      {"missing file", "", 0, "\\[QV Error\\] Unable to access QVResourceDLL Reason: 126"},
      {"damaged file", "S 30025 x\nbogus line\n", 0, "\\[QV Error\\] Unable to access QVResourceDLL Reason: 193"},
      {"start-up text missing", "S 30025 a\nS 30026 b\n", 0, "\\[Quorvan Error\\] String Error /rPlease reinstall."},
      {"text missing", kStartupTexts, 4711, "\\[Missing\\] A text is missing."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.text.empty())
      setenv("QV5_RESOURCE_FILE", testres::TempPath("absent.txt").c_str(), 1);
    else
      testres::UseResourceText(c.text, "death.txt");
    EXPECT_EXIT(
        {
          res_OpenLibrary();
          if (c.lookup) res_GetString(c.lookup);
          std::fprintf(stderr, "still running\n");
          std::exit(3);
        },
        ::testing::ExitedWithCode(0), c.box);
  }
}

// A missing text in a run with a window that nobody sees (a video driver without a screen, with or
// without the headless switch) and no input left: the box cannot be answered, so the run ends with
// its message instead of waiting. The alarm bounds a wait that would otherwise never end; it is
// generous, as a child that starts a window under the sanitizers on a busy machine can take a while.
TEST(ResDeathTest, MissingTextInAWindowNobodySeesEndsTheRun) {
  for (const char* headless : {"0", "1"}) {
    for (const char* driver : {"dummy", "offscreen"}) {
      SCOPED_TRACE(std::string("headless ") + headless + ", driver " + driver);
      testres::UseResourceText(kStartupTexts, "window.txt");
      EXPECT_EXIT(
          {
            alarm(180);
            setenv("QV5_HEADLESS", headless, 1);
            setenv("SDL_VIDEODRIVER", driver, 1);
            unsetenv("QV5_INPUT_SCRIPT");
            res_OpenLibrary();
            if (!pf::win_Create("ResWindowTest", "test", [](uint32_t, uintptr_t, intptr_t) -> intptr_t { return 0; }))
              std::exit(2);
            pf::hl_StartClock();
            res_GetString(4711);
            std::fprintf(stderr, "still running\n");
            std::exit(3);
          },
          ::testing::ExitedWithCode(0), "text 4711 is not in the resource library.*\\[Missing\\]");
    }
  }
}

TEST(ResTextTest, CopyNPadsAndLeavesLongSourcesUnterminated) {
  char buf[8];
  std::memset(buf, '#', sizeof buf);
  res_StrCopyN(buf, "ab", 6);
  EXPECT_EQ(std::string(buf, 8), std::string("ab\0\0\0\0##", 8));
  std::memset(buf, '#', sizeof buf);
  res_StrCopyN(buf, "abcdef", 4);
  EXPECT_EQ(std::string(buf, 8), "abcd####");
}

TEST(ResTextTest, TokensFindsAndComparisons) {
  char text[] = "one;two\r\nthree";
  EXPECT_STREQ(res_StrToken(text, ";\r\n"), "one");
  EXPECT_STREQ(res_StrToken(nullptr, ";\r\n"), "two");
  EXPECT_STREQ(res_StrToken(nullptr, ";\r\n"), "three");
  EXPECT_EQ(res_StrToken(nullptr, ";\r\n"), nullptr);
  const char* s = "a.b.c";
  EXPECT_EQ(res_StrFindLast(s, '.'), s + 3);
  EXPECT_EQ(res_StrFindAny(s, "xc"), s + 4);
  EXPECT_EQ(res_StrFind(s, "b.c"), s + 2);
  EXPECT_EQ(res_StrFind(s, "zz"), nullptr);
  EXPECT_EQ(res_StrCompareNoCase("Save", "sAVE"), 0);
  EXPECT_LT(res_StrCompare("a", "b"), 0);
  char dest[16] = "ab";
  EXPECT_STREQ(res_StrAppend(dest, "cd"), "abcd");
  EXPECT_EQ(res_StrLength(dest), 4);
}

}  // namespace
