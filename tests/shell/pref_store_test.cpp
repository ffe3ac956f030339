// The registry stand-in's store file: values of every kind survive a write and a read, and a
// damaged file is refused with the line that is wrong.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/registry/registry.h"
#include "tests/shell/pref_fixture.h"

namespace {

using namespace testkit;
namespace fs = std::filesystem;

struct StoreFixture : ::testing::Test {
  fs::path dir;
  std::string store;
  void SetUp() override {
    dir = TestFolder("qv5_store_");
    store = EmptyKey(dir);
  }
  void TearDown() override { fs::remove_all(dir); }
};

TEST_F(StoreFixture, ValuesRoundTripThroughTheFile) {
  const std::string oddName = "odd\tname\\with\nbreaks";
  const std::vector<uint8_t> oddText = {'a', '\t', '\\', '\n', '\r', 1, 0x7f, 0xc3, 0xa9, 0};
  const std::vector<uint8_t> binary = {0, 0xff, 0x0a, 0x5c, 0x09};
  Put(oddName, pf::kRegString, oddText);
  Put("Bin", pf::kRegBinary, binary);
  Put("Other", 4, Le(77));            // a kind this program does not write is still kept
  Put("Bin", pf::kRegBinary, Le(5));  // replaced
  const Stored a = ReadStore(oddName), b = ReadStore("Bin"), c = ReadStore("Other");
  EXPECT_EQ(a.type, uint32_t(pf::kRegString));
  EXPECT_EQ(a.data, oddText);
  EXPECT_EQ(b.data, Le(5));
  EXPECT_EQ(c.type, 4u);
  EXPECT_EQ(c.data, Le(77));
  EXPECT_FALSE(ReadStore("Missing").found);
}

TEST_F(StoreFixture, DamagedFilesAreRefusedWithTheLine) {
  const std::string header = "QV5 registry key\nkey K\n";
  struct Case {
    std::string text;
    std::string why;
  };
  const Case cases[] = {
      {"", "no header"},
      {"something else\n", "line 1"},
      {"QV5 registry key\nno key line\n", "line 2"},
      {header + "Name\tbinary\t0g\n", "line 3"},
      {header + "Name\tbinary\t012\n", "line 3"},
      {header + "Good\tbinary\t01000000\nName binary 01\n", "line 4"},
      {header + "Name\tstring\tbad\\q\n", "line 3"},
      {header + "Name\tstring\tcut\\x4\n", "line 3"},
      {header + "\tstring\tno name\n", "line 3"},
      {header + "Name\tfloat\t00\n", "line 3"},
  };
  for (const Case& c : cases) {
    { std::ofstream(store, std::ios::binary | std::ios::trunc) << c.text; }
    std::string why;
    pf::RegKey* key = pf::regkey_Open(&why);
    EXPECT_EQ(key, nullptr) << c.text;
    pf::regkey_Close(key);
    EXPECT_NE(why.find(c.why), std::string::npos) << why;
  }
  // Lines ended by CR LF (a file edited elsewhere) read as well.
  { std::ofstream(store, std::ios::binary | std::ios::trunc) << "QV5 registry key\r\nkey K\r\nA\tstring\tx\r\n"; }
  EXPECT_EQ(ReadStore("A").data, Str("x"));
}

TEST_F(StoreFixture, MissingStoreIsAMissingKeyAndIsNotCreated) {
  fs::remove(store);
  std::string why;
  EXPECT_EQ(pf::regkey_Open(&why), nullptr);
  EXPECT_NE(why.find("does not exist"), std::string::npos);
  EXPECT_FALSE(fs::exists(store));
}

}  // namespace
