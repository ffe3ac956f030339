// A map text of columns x rows tiles with every element 0, for the harnesses and their seeds.
#pragma once
#include <string>

namespace fuzz {

inline std::string MapText(int columns, int rows) {
  std::string s = "10\r\nFuzz\r\n" + std::to_string(columns) + "\r\n" + std::to_string(rows) + "\r\n0\r\n0\r\n&\r\n";
  for (int t = 0; t < columns * rows; ++t) {
    s += std::to_string(t);
    for (int e = 0; e < 32; ++e) s += " 0";
    s += "\r\n";
  }
  return s + "#\r\n";
}

}  // namespace fuzz
