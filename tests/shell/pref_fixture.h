// Helpers of the tests that need the registry key: a store file of the test's own, values put
// into it directly, and values read back as a fresh process would see them.
#pragma once
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "platform/registry/registry.h"
#include "shell/reg.h"
#include "shell/res.h"

namespace testkit {

// Opens the installation's texts unless they are open already.
inline void OpenTexts() {
  if (res_Library()) return;
  const char* game = std::getenv("QV5_GAME_DIR");
  const std::string folder = game ? game : "game";
  setenv("QV5_RESOURCE_FILE", (folder + "/QVResource.txt").c_str(), 1);
  res_OpenLibrary();
}

// The folders TestFolder made, removed when the test program ends with every test passed (a
// failed run keeps them to be looked at). Only the process that made them removes them, so a
// forked child that exits leaves its parent's folders alone.
struct MadeFolders {
  pid_t owner = ::getpid();
  std::vector<std::filesystem::path> dirs;
  void RemoveAll() {
    if (::getpid() != owner) return;
    std::error_code ec;
    for (const auto& d : dirs) std::filesystem::remove_all(d, ec);
    dirs.clear();
  }
  ~MadeFolders() {
    if (::testing::UnitTest::GetInstance()->Passed()) RemoveAll();
  }
};
inline MadeFolders& Made() {
  static MadeFolders made;
  return made;
}

// A fresh folder under the temporary folder, named after the running test.
inline std::filesystem::path TestFolder(const char* prefix) {
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  // A parameterised test's name holds a '/': one folder level all the same.
  std::string name =
      std::string(prefix) + std::to_string(::getpid()) + "_" + info->test_suite_name() + "_" + info->name();
  for (char& c : name)
    if (c == '/') c = '_';
  auto dir = std::filesystem::temp_directory_path() / name;
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  Made().dirs.push_back(dir);
  return dir;
}

inline std::vector<uint8_t> Le(int32_t v) {
  const uint32_t u = static_cast<uint32_t>(v);
  return {uint8_t(u), uint8_t(u >> 8), uint8_t(u >> 16), uint8_t(u >> 24)};
}
inline std::vector<uint8_t> Str(const char* s) { return std::vector<uint8_t>(s, s + std::strlen(s) + 1); }

struct Stored {
  uint32_t type = 0;
  std::vector<uint8_t> data;
  bool found = false;
};

inline Stored ReadStore(const std::string& name) {
  Stored s;
  pf::RegKey* key = pf::regkey_Open(nullptr);
  if (!key) return s;
  s.found = pf::regkey_Query(key, name, &s.type, &s.data) == 0;
  pf::regkey_Close(key);
  return s;
}

// Adds a value of any type to the store, as another program (or an old version) might have.
inline void Put(const std::string& name, uint32_t type, const std::vector<uint8_t>& data) {
  pf::RegKey* key = pf::regkey_Open(nullptr);
  ASSERT_NE(key, nullptr);
  ASSERT_TRUE(pf::regkey_Set(key, name, type, data.data(), data.size()));
  pf::regkey_Close(key);
}
inline void PutNumber(const std::string& name, int32_t v) { Put(name, pf::kRegBinary, Le(v)); }
inline void PutText(const std::string& name, const char* s) { Put(name, pf::kRegString, Str(s)); }

// Points the registry at an empty key in dir; returns the store's path.
inline std::string EmptyKey(const std::filesystem::path& dir) {
  const std::string store = (dir / "registry.txt").string();
  setenv("QV5_REGISTRY", store.c_str(), 1);
  EXPECT_TRUE(pf::regkey_CreateStore(store, kRegistryKeyPath));
  return store;
}

}  // namespace testkit
