// The installation's gadget art: every label of the sets files is set whole inside its image, and
// no set of either gadget file shows its own number.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "platform/gdi/gdi.h"
#include "shell/colour.h"
#include "shell/gdg.h"
#include "kit/kit_label.h"

namespace fs = std::filesystem;

namespace {

std::string Read(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

fs::path Source() { return std::getenv("QV5_SOURCE_DIR") ? std::getenv("QV5_SOURCE_DIR") : "."; }
fs::path Game() { return std::getenv("QV5_GAME_DIR") ? std::getenv("QV5_GAME_DIR") : "game"; }

struct Listed {
  int set = -1, w = 0, h = 0;
  std::string style, label;
};

// The sets of a sets file whose label the kit writes into the image as text.
std::vector<Listed> LabelledSets(const char* file) {
  static const std::vector<std::string> kText = {"button",  "toggle", "check",    "select", "imagetoggle",
                                                 "picture", "panel",  "menuitem", "words"};
  std::vector<Listed> out;
  std::istringstream in(Read(Source() / "gamedata" / "graphics" / file));
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream f(line);
    Listed s;
    f >> s.set >> s.w >> s.h >> s.style;
    std::getline(f, s.label);
    s.label.erase(0, s.label.find_first_not_of(' '));
    if (s.label.empty() || s.label == "-" || std::find(kText.begin(), kText.end(), s.style) == kText.end()) continue;
    if (s.style == "words") {
      std::istringstream words(s.label);
      std::string word;
      while (std::getline(words, word, '|'))
        if (word != "-") out.push_back({s.set, s.w, s.h, s.style, word});
    } else {
      out.push_back(s);
    }
  }
  return out;
}

TEST(KitArt, EveryLabelIsSetWholeInsideItsImage) {
  int checked = 0;
  for (const char* file : {"sets.txt", "battle_sets.txt"}) {
    for (const Listed& s : LabelledSets(file)) {
      SCOPED_TRACE(std::string(file) + ": set " + std::to_string(s.set) + " \"" + s.label + "\"");
      const KitLabelLayout layout = kit_LayoutLabel(s.label, s.w, s.h);
      ASSERT_GE(layout.size, kKitLabelSmallest) << "does not fit " << s.w << " x " << s.h;
      // Whole: the lines are the label's words, none cut.
      std::string joined;
      for (const std::string& line : layout.lines) joined += (joined.empty() ? "" : " ") + line;
      EXPECT_EQ(joined, s.label);
      // Inside: each line's rendered width within the image's width less the margins, the lines
      // within its height.
      for (const std::string& line : layout.lines) {
        int w = 0, h = 0;
        kit_MeasureLabel(line, layout.size, &w, &h, layout.bold);
        EXPECT_LE(w, s.w - 2 * kKitLabelMargin) << line;
        EXPECT_GT(w, 0) << line;
      }
      EXPECT_LE(int(layout.lines.size()) * layout.lineHeight, s.h + 2);
      ++checked;
    }
  }
  EXPECT_GT(checked, 100);
}

// A set's number drawn as a label in the kit's way: the positions of its text pixels.
std::vector<int> NumberPixels(int number, int w, int h) {
  std::vector<int> at;
  const std::string text = std::to_string(number);
  const KitLabelLayout layout = kit_LayoutLabel(text, w, h);
  if (!layout.size) return at;
  std::vector<uint16_t> px(size_t(w) * h, 0);
  pf::GdiLogFont lf;
  lf.height = -layout.size;
  lf.weight = layout.bold ? pf::kWeightBold : pf::kWeightNormal;
  std::snprintf(lf.faceName, sizeof lf.faceName, "%s", "Arial");
  pf::GdiFont* font = pf::gdi_CreateFont(lf);
  pf::GdiDC* dc = pf::gdi_CreateDC(px.data(), w, h, w * 2, false);
  pf::gdi_SelectFont(dc, font);
  pf::gdi_SetBkMode(dc, pf::kBkTransparent);
  pf::gdi_SetTextColor(dc, pf::gdi_Rgb(255, 255, 255));
  int tw = 0, th = 0;
  pf::gdi_FontTextExtent(font, text.c_str(), int(text.size()), &tw, &th);
  pf::gdi_TextOut(dc, (w - tw) / 2, (h - layout.lineHeight) / 2, text.c_str(), int(text.size()));
  pf::gdi_DeleteDC(dc);
  pf::gdi_DeleteFont(font);
  for (int i = 0; i < w * h; ++i)
    if (px[size_t(i)] == 0x7FFF) at.push_back(i);
  return at;
}

TEST(KitArt, NoSetShowsItsNumber) {
  for (const char* name : {"ScrnGadg.gdg", "GameGadg.gdg"}) {
    SCOPED_TRACE(name);
    std::string bytes = Read(Game() / "Graphics" / name);
    ASSERT_FALSE(bytes.empty());
    std::vector<uint8_t> file(bytes.begin(), bytes.end());
    gdg_UseGraphicsBytes(file.data(), file.size(), false);
    int sets = 0;
    for (uint32_t set = 0; set < gdg_SetCount(); ++set) {
      if (gdg_ImageCount(set) == 0) continue;
      ImageSize size{0, 0};
      gdg_GetImageEntry(set, 0, &size);
      const std::vector<int> glyph = NumberPixels(int(set), size.width, size.height);
      if (glyph.size() < 4) continue;
      const uint16_t* px = gdg_ImagePixels(set, 0);
      ASSERT_NE(px, nullptr);
      // The number's strokes all in one colour that differs from the face around them: drawn.
      const uint16_t ink = px[glyph[glyph.size() / 2]], face = px[size.width * (size.height / 2) + 2];
      int same = 0, left = size.width, right = 0, top = size.height, bottom = 0;
      for (int i : glyph) {
        same += px[i] == ink;
        left = std::min(left, i % size.width), right = std::max(right, i % size.width);
        top = std::min(top, i / size.width), bottom = std::max(bottom, i / size.width);
      }
      // ... and the gaps between the strokes not in that colour.
      int gaps = 0, gapsInked = 0;
      for (int y = top; y <= bottom; ++y)
        for (int x = left; x <= right; ++x) {
          const int i = y * size.width + x;
          if (std::find(glyph.begin(), glyph.end(), i) != glyph.end()) continue;
          ++gaps;
          gapsInked += px[i] == ink;
        }
      EXPECT_FALSE(ink != face && same * 10 >= int(glyph.size()) * 9 && gapsInked * 2 < gaps)
          << "set " << set << " (" << size.width << " x " << size.height << ") shows its number";
      ++sets;
    }
    EXPECT_GT(sets, 200);
    gdg_ClearGraphics();
  }
}

}  // namespace
