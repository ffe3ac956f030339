// Test helpers: a resource file written for one test and opened as the resource library.
#pragma once
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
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

inline std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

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
