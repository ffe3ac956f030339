// Input scripts for the end-to-end tests: timed steps, clicks and the installation copy's
// preferences.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/e2e/e2e_fixture.h"

namespace e2e {

// Sets one 32-bit preference in the installation copy's registry store (the program writes the
// others' defaults at its start).
inline void SetPreference(const fs::path& program, const std::string& name, uint32_t value) {
  const fs::path store = program.parent_path() / "registry.txt";
  std::string text = ReadFile(store), hex;
  for (int i = 0; i < 4; ++i) {
    static const char digits[] = "0123456789abcdef";
    const uint8_t byte = uint8_t(value >> (8 * i));
    hex += digits[byte >> 4];
    hex += digits[byte & 15];
  }
  const std::string line = name + "\tbinary\t";
  ASSERT_NE(text.find("QV5 registry key"), std::string::npos);
  const size_t at = text.find("\n" + line);
  if (at == std::string::npos)
    text += (text.empty() || text.back() == '\n' ? "" : "\n") + line + hex + "\n";
  else
    text.replace(at + 1 + line.size(), 8, hex);
  std::ofstream(store, std::ios::binary) << text;
}

struct Step {
  int at;  // ms after the window was made
  std::string line;
};

inline std::string Script(const std::vector<Step>& steps) {
  std::string s;
  for (const Step& step : steps) s += std::to_string(step.at) + " " + step.line + "\n";
  return s;
}

// A press and release at a point, at a time.
inline void Click(std::vector<Step>& steps, int at, int x, int y) {
  const std::string p = " " + std::to_string(x) + " " + std::to_string(y);
  steps.push_back({at, "move" + p});
  steps.push_back({at + 100, "down" + p});
  steps.push_back({at + 300, "up" + p});
}

}  // namespace e2e
