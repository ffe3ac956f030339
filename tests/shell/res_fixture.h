// Test helpers: a resource file written for one test and opened as the resource library.
#pragma once
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>
#include <unistd.h>

#include "shell/res.h"

namespace testres {

// The build folder: QV5_BINARY_DIR, else the folder above the test program's own.
inline std::string BuildDir() {
  if (const char* dir = std::getenv("QV5_BINARY_DIR")) return dir;
  return std::filesystem::canonical("/proc/self/exe").parent_path().parent_path().string();
}

inline std::string GameDir() {
  const char* dir = std::getenv("QV5_GAME_DIR");
  return dir ? dir : BuildDir() + "/game";
}

// The installation's resource file, as the data kit wrote it.
inline std::string InstalledResourceFile() { return GameDir() + "/QVResource.txt"; }

// A whole file read in one go (a byte-wise read of the large graphics files costs seconds in the
// checked build); empty when it cannot be read.
template <typename Bytes = std::string>
inline Bytes ReadWhole(const std::string& path) {
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  if (!in) return {};
  const std::streamoff size = in.tellg();
  if (size <= 0) return {};
  Bytes bytes(static_cast<size_t>(size), 0);
  in.seekg(0);
  in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(size));
  if (!in) return {};
  return bytes;
}

inline std::string ReadFile(const std::string& path) { return ReadWhole(path); }
inline std::vector<uint8_t> ReadBytes(const std::string& path) { return ReadWhole<std::vector<uint8_t>>(path); }

inline std::string TempPath(const std::string& name) {
  return (std::filesystem::temp_directory_path() / ("qv5test-" + std::to_string(::getpid()) + "-" + name)).string();
}

// Writes text as a resource file and points the library at it.
inline std::string UseResourceText(const std::string& text, const std::string& name = "res.txt") {
  const std::string path = TempPath(name);
  std::ofstream(path, std::ios::binary) << text;
  setenv("QV5_RESOURCE_FILE", path.c_str(), 1);
  return path;
}

// Opens the installation's resource library for the test and closes it after.
struct InstalledLibrary {
  InstalledLibrary() {
    // Without the installation the library's own failure would end the test program quietly.
    if (!std::filesystem::exists(InstalledResourceFile())) {
      std::fprintf(stderr, "no installation at %s\n", GameDir().c_str());
      std::abort();
    }
    setenv("QV5_RESOURCE_FILE", InstalledResourceFile().c_str(), 1);
    res_OpenLibrary();
  }
  ~InstalledLibrary() { res_CloseLibrary(); }
};

}  // namespace testres
