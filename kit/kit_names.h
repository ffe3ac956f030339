// The id names of the data files: a line of a text table, of the effects bank or of the picture
// library may name its number right after it, as in "28465 [kTextCannotRead] Cannot read %s". A
// line of a range of numbers names them in order, "-" passing one over: "55-65 [- - - kSoundTired]"
// names 58. The kit drops the names when it writes the installation; the id header writer
// collects them.
#pragma once
#include <cctype>
#include <string>
#include <vector>

#include "kit/kit.h"

namespace kit {

// Takes the id names out of a line ("N [kName] rest" becomes "N rest") and returns them, "-" for a
// number passed over; none when the line names none. A bracket that does not hold well-formed names
// is a failure.
inline std::vector<std::string> TakeIdNames(std::string* line, const std::string& where) {
  const size_t start = line->find_first_not_of(" \t");
  if (start == std::string::npos) return {};
  const size_t gap = line->find_first_of(" \t", start);
  if (gap == std::string::npos) return {};
  const size_t open = line->find_first_not_of(" \t", gap);
  if (open == std::string::npos || (*line)[open] != '[') return {};
  const size_t close = line->find(']', open);
  if (close == std::string::npos) throw Failure(where + ": an id name without its closing bracket");
  std::vector<std::string> names;
  std::string name;
  for (size_t i = open + 1; i <= close; ++i) {
    const char c = (*line)[i];
    if (c != ' ' && c != '\t' && c != ']') {
      name += c;
      continue;
    }
    if (name.empty()) continue;
    bool good =
        name == "-" || (name.size() >= 2 && name[0] == 'k' && std::isupper(static_cast<unsigned char>(name[1])));
    for (char n : name) good = good && (name == "-" || std::isalnum(static_cast<unsigned char>(n)));
    if (!good) throw Failure(where + ": \"" + name + "\" is not an id name (kName, letters and digits)");
    names.push_back(name);
    name.clear();
  }
  if (names.empty()) throw Failure(where + ": an empty id name bracket");
  size_t rest = close + 1;
  while (rest < line->size() && ((*line)[rest] == ' ' || (*line)[rest] == '\t')) ++rest;
  line->erase(gap, rest - gap);
  if (gap < line->size()) line->insert(gap, " ");
  return names;
}

}  // namespace kit
