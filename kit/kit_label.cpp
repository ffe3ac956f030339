// Fits the kit's labels: whole words only, never cut.
#include "kit/kit_label.h"

#include <algorithm>
#include <cstdio>

namespace {
// Finds the largest size and weight at which a label fits an image whole, and opens and closes the
// font and context that draw it. Measuring and drawing make their font through the same helper, so
// a layout's size and weight mean the same thing to the pen. Each measurement creates and deletes
// its own font, while an open pen holds its font and context until it is closed.
pf::GdiFont* Font(int size, bool bold) {
  pf::GdiLogFont lf;
  lf.height = -size;
  lf.weight = bold ? pf::kWeightBold : pf::kWeightNormal;
  std::snprintf(lf.faceName, sizeof lf.faceName, "%s", "Arial");
  return pf::gdi_CreateFont(lf);
}
}  // namespace

void kit_MeasureLabel(const std::string& line, int size, int* width, int* height, bool bold) {
  *width = *height = 0;
  pf::GdiFont* font = Font(size, bold);
  if (!font) return;
  pf::gdi_FontTextExtent(font, line.c_str(), int(line.size()), width, height);
  pf::gdi_DeleteFont(font);
}

KitLabelLayout kit_LayoutLabel(const std::string& text, int w, int h, int largest) {
  KitLabelLayout out;
  if (text.empty()) return out;
  const int room = w - 2 * kKitLabelMargin, tall = h - 2;
  // The two-line splits at each space, the most even first.
  std::vector<std::pair<std::string, std::string>> splits;
  // Searching on from at + 1 finds each space once; the space itself is dropped from both halves.
  for (size_t at = text.find(' '); at != std::string::npos; at = text.find(' ', at + 1))
    splits.push_back({text.substr(0, at), text.substr(at + 1)});
  // "Fire at Will" splits as 4 and 7 characters or 7 and 4; both rank as 7, and the stable sort
  // then keeps the earlier space first.
  std::stable_sort(splits.begin(), splits.end(), [](const auto& a, const auto& b) {
    return std::max(a.first.size(), a.second.size()) < std::max(b.first.size(), b.second.size());
  });
  // Weight outranks size: bold at the smallest size wins over regular at the largest.
  for (const bool bold : {true, false})
    for (int size = std::min(largest, tall); size >= kKitLabelSmallest; --size) {
      int lw = 0, lh = 0;
      kit_MeasureLabel(text, size, &lw, &lh, bold);
      if (lw <= room && lh <= tall) return {size, {text}, lh, bold};
      for (const auto& [a, b] : splits) {
        int aw = 0, bw = 0, bh = 0;
        kit_MeasureLabel(a, size, &aw, &lh, bold);
        kit_MeasureLabel(b, size, &bw, &bh, bold);
        // tall + 2 is the full height h, so two lines may use the rows that a single line keeps
        // clear: with h = 24, two lines of 12 fit.
        if (std::max(aw, bw) <= room && 2 * std::max(lh, bh) <= tall + 2) return {size, {a, b}, std::max(lh, bh), bold};
      }
    }
  return out;
}

KitTextPen kit_OpenTextPen(uint16_t* pixels, int w, int h, int size, bool bold, pf::GdiColor colour) {
  KitTextPen pen;
  pen.font = Font(size, bold);
  if (!pen.font) return pen;
  // The row stride is in bytes, two for each 16-bit pixel.
  pen.dc = pf::gdi_CreateDC(pixels, w, h, w * 2, false);
  pf::gdi_SelectFont(pen.dc, pen.font);
  pf::gdi_SetBkMode(pen.dc, pf::kBkTransparent);
  pf::gdi_SetTextColor(pen.dc, colour);
  return pen;
}

void kit_CloseTextPen(const KitTextPen& pen) {
  if (pen.dc) pf::gdi_DeleteDC(pen.dc);
  if (pen.font) pf::gdi_DeleteFont(pen.font);
}
