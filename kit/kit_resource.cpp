// Writes the resource file of the installation: every text table of gamedata/texts/ and the
// dialog templates and accelerator tables of gamedata/resource/.
#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <map>
#include <sstream>
#include <vector>

#include "platform/resource/resource.h"
#include "kit/kit.h"
#include "kit/kit_names.h"

namespace {

namespace fs = std::filesystem;

// The order of a directory listing is unspecified, so the sort keeps the output the same from run
// to run. A missing directory gives an empty list, and subdirectories are not entered.
std::vector<fs::path> FilesWithExtension(const fs::path& dir, const char* extension) {
  std::vector<fs::path> files;
  if (!fs::is_directory(dir)) return files;
  for (const auto& entry : fs::directory_iterator(dir))
    if (entry.is_regular_file() && entry.path().extension() == extension) files.push_back(entry.path());
  std::sort(files.begin(), files.end());
  return files;
}

struct Text {
  std::string text;  // escaped form, as in the source
  std::string origin;
};

// All files fill the same map, so a number given twice fails even when the two lines stand in
// different files.
void ReadTexts(const fs::path& file, std::map<long, Text>* texts) {
  std::istringstream lines(kit::ReadText(file));
  std::string line;
  int lineNo = 0;
  while (std::getline(lines, line)) {
    ++lineNo;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    const std::string where = file.filename().string() + ":" + std::to_string(lineNo);
    // This shortens the line in place, so it has to run before the number is split off: "28465
    // [kTextCannotRead] Cannot read %s" becomes "28465 Cannot read %s".
    if (kit::TakeIdNames(&line, where).size() > 1) throw kit::Failure(where + ": one name for one text");
    size_t space = line.find(' ');
    std::string number = line.substr(0, space);
    char* end = nullptr;
    errno = 0;
    long n = std::strtol(number.c_str(), &end, 10);
    // A character left after the digits, as in "12a", shows in *end, and a value too large for
    // long shows in errno.
    if (number.empty() || *end || errno || n <= 0 || n > 0x7FFFFFFF) throw kit::Failure(where + ": bad text number");
    std::string text = space == std::string::npos ? std::string() : line.substr(space + 1);
    if (text.empty()) throw kit::Failure(where + ": empty text");
    // The limit counts the unescaped text, while the map keeps the escaped form that is written
    // out.
    if (pf::rsc_Unescape(text).size() > 511) throw kit::Failure(where + ": text longer than 511 characters");
    // The start-up texts are read into 64-byte buffers before anything else.
    if (n >= 30025 && n <= 30027 && pf::rsc_Unescape(text).size() > 63)
      throw kit::Failure(where + ": start-up text longer than 63 characters");
    // emplace leaves an existing entry alone, so on a duplicate the iterator still gives the place
    // of the first one.
    auto [it, added] = texts->emplace(n, Text{text, where});
    if (!added) throw kit::Failure(where + ": text " + number + " is also given at " + it->second.origin);
  }
}

void WriteResources(const kit::Context& ctx) {
  std::map<long, Text> texts;
  for (const auto& file : FilesWithExtension(ctx.source / "texts", ".txt")) ReadTexts(file, &texts);
  std::string out = "# Resource file of the installation, written by the data kit.\n";
  // The map runs in ascending number order, whichever file a text came from.
  for (const auto& [n, t] : texts) out += "S " + std::to_string(n) + " " + t.text + "\n";
  for (const auto& file : FilesWithExtension(ctx.source / "resource", ".rc")) {
    std::string block = kit::ReadText(file);
    std::string why;
    // Parsing each block alone lets a failure name its file. The parse of the joined text below
    // then checks the blocks and the texts together. Both results serve only as checks and are
    // freed at once.
    pf::ResourceLibrary* check = pf::rsc_Parse(block, &why);
    if (!check) throw kit::Failure(file.filename().string() + ": " + why);
    pf::rsc_Free(check);
    out += "# from " + file.filename().string() + "\n" + block;
    // Without this line end the next block's heading would join the last line of this one.
    if (!block.empty() && block.back() != '\n') out += "\n";
  }
  std::string why;
  pf::ResourceLibrary* whole = pf::rsc_Parse(out, &why);
  if (!whole) throw kit::Failure("resource file: " + why);
  pf::rsc_Free(whole);
  kit::WriteText(ctx.install / pf::rsc_FileName(), out);
}

kit::Step step("resource", 20, &WriteResources);

}  // namespace
