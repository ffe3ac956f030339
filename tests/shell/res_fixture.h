// Test helpers: a resource file written for one test and opened as the resource library.
#pragma once
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

#include "shell/res.h"

namespace testres {

inline std::string GameDir() {
  const char* dir = std::getenv("QV5_GAME_DIR");
  return dir ? dir : ".";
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
    setenv("QV5_RESOURCE_FILE", InstalledResourceFile().c_str(), 1);
    res_OpenLibrary();
  }
  ~InstalledLibrary() { res_CloseLibrary(); }
};

}  // namespace testres
