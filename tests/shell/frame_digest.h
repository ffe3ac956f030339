// Reference frames of the screen tests: a frame's pixel digest and the digest a person accepted,
// read from a reference file of "name digest" lines beside the test sources.
#pragma once
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace testkit {

inline uint64_t FrameDigest(const std::vector<uint16_t>& px) {
  uint64_t h = 1469598103934665603ull;
  for (uint16_t p : px) {
    h = (h ^ (p & 0xFF)) * 1099511628211ull;
    h = (h ^ (p >> 8)) * 1099511628211ull;
  }
  return h;
}

// The digest recorded for name in the reference file (a path below the source tree, e.g.
// "tests/shell/gdg_screen_reference.txt"); empty when there is none.
inline std::string ReferenceDigest(const std::string& file, const std::string& name) {
  const char* src = std::getenv("QV5_SOURCE_DIR");
  const std::string root =
      src ? std::string(src) : std::filesystem::path(__FILE__).parent_path().parent_path().parent_path().string();
  std::ifstream in(root + "/" + file);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream f(line);
    std::string n, digest;
    if (f >> n >> digest && n == name) return digest;
  }
  return "";
}

}  // namespace testkit
