// The loader stand-in: built-in modules, search order and failure codes.
#include "platform/loader/loader.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {
int g_answer = 42;
void* Lookup(const char* name, int ordinal) {
  if (name && std::strcmp(name, "Answer") == 0) return &g_answer;
  if (!name && ordinal == 1) return &g_answer;
  return nullptr;
}
}  // namespace

TEST(Loader, BuiltinAnswersToItsNameWithoutCase) {
  pf::ldr_RegisterBuiltin("fake.dll", Lookup);
  pf::Module* m = pf::ldr_Open("FAKE.DLL");
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(pf::ldr_Entry(m, "Answer"), &g_answer);
  EXPECT_EQ(pf::ldr_EntryByOrdinal(m, 1), &g_answer);
  EXPECT_EQ(pf::ldr_Entry(m, "Missing"), nullptr);
  EXPECT_EQ(pf::ldr_LastError(), pf::kLdrEntryNotFound);
  EXPECT_EQ(pf::ldr_EntryByOrdinal(m, 2), nullptr);
  pf::ldr_Close(m);
  pf::ldr_UnregisterBuiltin("fake.dll");
  EXPECT_EQ(pf::ldr_Open("fake.dll"), nullptr);
}

TEST(Loader, MissingModuleGivesNotFound) {
  EXPECT_EQ(pf::ldr_Open("no-such-library.dll"), nullptr);
  EXPECT_EQ(pf::ldr_LastError(), pf::kLdrModuleNotFound);
  EXPECT_EQ(pf::ldr_Open(""), nullptr);
}

TEST(Loader, ProgramFolderIsTheTestsOwn) {
  std::string folder = pf::ldr_ProgramFolder();
  ASSERT_FALSE(folder.empty());
  EXPECT_NE(folder.back(), '/');
  std::string self = pf::ldr_PathOfAddress(reinterpret_cast<const void*>(&Lookup));
  EXPECT_EQ(self.substr(0, folder.size()), folder);
}
