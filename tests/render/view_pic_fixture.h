// Helpers of the map picture and roof tests: a scratch installation with the game's folders (the
// child process works inside it) and picture files written in the map picture format.
#pragma once
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "render/view_pic.h"
#include "shell/file.h"
#include "tests/render/render_fixture.h"

namespace pictest {

// Makes the installation's folders under a fresh scratch folder, enters it and builds the folder
// layout of the file layer. For a child process only.
// The child's scratch folder, removed by RunChild when the child passed.
inline std::filesystem::path& ScratchRoot() {
  static std::filesystem::path root;
  return root;
}

inline std::filesystem::path EnterScratchInstall(const std::string& tag) {
  const auto root = std::filesystem::temp_directory_path() / ("qv5_pic_" + std::to_string(::getpid()) + "_" + tag);
  ScratchRoot() = root;
  std::filesystem::remove_all(root);
  for (const char* f : {"Videos", "Temp", "LocalFX", "Games/Save", "Games/Battles", "Graphics", "Data/HELP",
                        "Data/Battles", "Data/Ops", "Data/Campaign", "Data/Bootcamp", "Data/Base", "Maps"})
    std::filesystem::create_directories(root / f);
  if (chdir(root.c_str()) != 0) std::_Exit(90);
  file_InitDirectorySlots();
  file_MakeGameFolders();
  return root;
}

inline void WriteBytes(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// A picture file of w x h 5-5-5 pixels, rows of `rowBytes` bytes (0: 2 x w).
inline std::vector<uint8_t> PictureFile(int w, int h, const std::vector<uint16_t>& px, int rowBytes = 0) {
  if (rowBytes == 0) rowBytes = 2 * w;
  std::vector<uint8_t> out(size_t(kPicHeadSize) + size_t(rowBytes) * size_t(h), 0);
  MapPictureHead head;
  head.dataSize = uint32_t(rowBytes * h);
  head.width = uint32_t(w);
  head.height = uint32_t(h);
  view_EncodePictureHead(head, out.data());
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const uint16_t p = px[size_t(y) * size_t(w) + size_t(x)];
      out[size_t(kPicHeadSize) + size_t(y) * size_t(rowBytes) + 2 * size_t(x)] = uint8_t(p);
      out[size_t(kPicHeadSize) + size_t(y) * size_t(rowBytes) + 2 * size_t(x) + 1] = uint8_t(p >> 8);
    }
  return out;
}

inline uint16_t PixelAt(DrawingPort* port, int x, int y) {
  return reinterpret_cast<const uint16_t*>(reinterpret_cast<const uint8_t*>(port->surface.pixels) +
                                           size_t(y) * size_t(port->surface.pitch))[x];
}

// Runs the body in a child process that must end with exit code 3.
// Runs a child's body; a passing child (code 3) leaves no scratch folder behind.
inline int RunChild(int (*body)()) {
  const int code = body();
  if (code == 3 && !ScratchRoot().empty()) {
    std::error_code ec;
    std::filesystem::current_path("/", ec);
    std::filesystem::remove_all(ScratchRoot(), ec);
    testkit::Made().RemoveAll();
  }
  return code;
}

#define PICTEST_CHILD(body)                                                             \
  do {                                                                                  \
    GTEST_FLAG_SET(death_test_style, "threadsafe");                                     \
    EXPECT_EXIT(std::_Exit(pictest::RunChild(body)), ::testing::ExitedWithCode(3), ""); \
  } while (0)

}  // namespace pictest
