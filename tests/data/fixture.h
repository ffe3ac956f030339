// Helpers of the data tests: the sample installation written by the kit.
#pragma once
#include <cstdlib>
#include <string>
#include <vector>

#include "data/report.h"

inline std::string GameDir() {
  const char* d = std::getenv("QV5_GAME_DIR");
  return d ? d : ".";
}

// Bytes of a file of the installation's database folder.
inline std::vector<uint8_t> InstalledDatabase(const std::string& name) {
  std::vector<uint8_t> bytes;
  data_ReadWholeFile(data_DatabasePath(name), bytes);
  return bytes;
}
