// Helpers of the rendering tests: the installation's texts, the display in either pixel format,
// and a scratch folder registered with the file layer.
#pragma once
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/display/display.h"
#include "shell/dd.h"
#include "shell/file.h"
#include "shell/pref.h"
#include "shell/reg.h"
#include "shell/res.h"
#include "shell/scr.h"
#include "tests/shell/pref_fixture.h"

namespace rendertest {

using testkit::OpenTexts;

// Starts the display with 5-6-5 or 5-5-5 pixels, so that dd_Is555 answers accordingly.
inline void UseDisplay(bool rgb565) {
  OpenTexts();
  dd_Shutdown();
  pf::dsp_Register();
  pf::dsp_SetModes({{800, 600, 16, 60}});
  pf::dsp_SetFormat565(rgb565);
  ASSERT_TRUE(dd_Init());
  ASSERT_EQ(dd_Is555(), !rgb565);
  // The screen's port over the new primary surface, as after every change of display mode.
  scr_UpdateScreenRects();
}

// The installation (QV5_GAME_DIR, else "game") as the working folder, with its folder table; false
// when it cannot be entered.
inline bool EnterInstallation() {
  const char* game = std::getenv("QV5_GAME_DIR");
  if (chdir(game ? game : "game") != 0) return false;
  file_InitDirectorySlots();
  return true;
}

// The preferences in an empty settings key of the running test, at their defaults.
inline void UsePreferences() {
  testkit::EmptyKey(testkit::TestFolder("qv5_render_prefs_"));
  reg_Open();
  if (!pref_ReadAll()) pref_WriteDefaults();
}

// A scratch folder for the running test, registered as a folder of the file layer.
struct ScratchFolder {
  std::filesystem::path path;
  DirectoryRef* ref = nullptr;
  ScratchFolder() {
    OpenTexts();
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    path = std::filesystem::temp_directory_path() /
           ("qv5_render_" + std::to_string(::getpid()) + "_" + info->test_suite_name() + "_" + info->name());
    std::filesystem::remove_all(path);
    std::filesystem::create_directories(path);
    file_InitDirectorySlots();
    EXPECT_EQ(file_RegisterFolder(nullptr, path.c_str(), &ref), kFileOk);
  }
  ~ScratchFolder() {
    if (ref) file_ReleaseFolder(ref);
    std::filesystem::remove_all(path);
  }
  void Write(const std::string& name, const std::vector<uint8_t>& bytes) const {
    std::ofstream out(path / name, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  }
};

// Row bytes of a frame: runs put together and ended by the end code.
using Row = std::vector<uint8_t>;
inline Row Lit(std::initializer_list<uint16_t> px, uint8_t code = 0xFF) {
  Row r = {code, uint8_t(px.size())};
  for (uint16_t p : px) r.insert(r.end(), {uint8_t(p), uint8_t(p >> 8)});
  return r;
}
inline Row Span(uint8_t code, uint8_t n) { return {code, n}; }
inline Row RowOf(std::initializer_list<Row> parts) {
  Row r;
  for (const Row& p : parts) r.insert(r.end(), p.begin(), p.end());
  r.push_back(0xED);
  return r;
}

}  // namespace rendertest
