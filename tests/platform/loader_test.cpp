// The loader stand-in: built-in modules, search order and failure codes.
#include "platform/loader/loader.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

#include <unistd.h>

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

TEST(Loader, ProgramFolderComesBeforeTheSystemFolder) {
  namespace fs = std::filesystem;
  fs::path system = fs::path(pf::ldr_SystemFolder()) / "wsock32.dll";
  ASSERT_TRUE(fs::exists(system));
  pf::Module* m = pf::ldr_Open("WSOCK32.DLL");  // names match without case
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(pf::ldr_ModulePath(m), system.string());
  pf::ldr_Close(m);
  // Other tests in this folder may have the copy loaded at this moment: a new file is renamed into
  // place, so a mapped one is never rewritten under them.
  fs::path local = fs::path(pf::ldr_ProgramFolder()) / "Wsock32.dll";
  fs::path staged = local;
  staged += "." + std::to_string(::getpid());
  fs::copy_file(system, staged, fs::copy_options::overwrite_existing);
  fs::rename(staged, local);
  m = pf::ldr_Open("wsock32.dll");
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(pf::ldr_ModulePath(m), local.string());
  pf::ldr_Close(m);
  fs::remove(local);
}

TEST(Loader, EntriesComeFromTheLibraryItselfOnly) {
  namespace fs = std::filesystem;
  // A library with a name table answers from it: "socket" is its own, not the C library's.
  pf::Module* ws = pf::ldr_OpenPath(pf::ldr_SystemFolder() + "/wsock32.dll");
  ASSERT_NE(ws, nullptr);
  void* own = pf::ldr_Entry(ws, "socket");
  ASSERT_NE(own, nullptr);
  EXPECT_EQ(own, pf::ldr_EntryByOrdinal(ws, 23));
  EXPECT_EQ(pf::ldr_Entry(ws, "printf"), nullptr);
  pf::ldr_Close(ws);
  // A library without one gives its plain symbols, never those of the libraries it uses.
  fs::path bridge = fs::path(pf::ldr_SystemFolder()).parent_path() / "lan" / "TQLAN.dll";
  pf::Module* tq = pf::ldr_OpenPath(bridge.string());
  ASSERT_NE(tq, nullptr);
  EXPECT_NE(pf::ldr_Entry(tq, "TQLanInit"), nullptr);
  EXPECT_EQ(pf::ldr_Entry(tq, "malloc"), nullptr);
  EXPECT_EQ(pf::ldr_LastError(), pf::kLdrEntryNotFound);
  pf::ldr_Close(tq);
}
