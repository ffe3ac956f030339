// Input scripts for the end-to-end tests: timed steps and clicks (the preferences are set with
// e2e_fixture.h's SetPreference).
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/e2e/e2e_fixture.h"

namespace e2e {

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
