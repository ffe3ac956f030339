// Frames compared with references a person has looked at: a pixel digest of a frame and the
// digest recorded for it in a reference file ("name digest" lines, # starts a comment).
#pragma once
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace testkit {

inline std::string FrameDigest(const std::vector<uint16_t>& px) {
  uint64_t h = 1469598103934665603ull;
  for (uint16_t p : px) {
    h = (h ^ (p & 0xFF)) * 1099511628211ull;
    h = (h ^ (p >> 8)) * 1099511628211ull;
  }
  char text[32];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(h));
  return text;
}

// The reference file by its path in the source tree (under QV5_SOURCE_DIR, or beside the calling
// source file when the build moved); the digest recorded for the name, or "".
inline std::string ReferenceDigest(const std::string& sourcePath, const std::filesystem::path& beside,
                                   const std::string& name) {
  const char* src = std::getenv("QV5_SOURCE_DIR");
  std::ifstream in(src ? std::string(src) + "/" + sourcePath : beside.string());
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream f(line);
    std::string key, digest;
    if (f >> key >> digest && key == name) return digest;
  }
  return "";
}

}  // namespace testkit
