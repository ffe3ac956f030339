// How the kit sets a label into an image: the largest bold size that shows the whole text inside
// the image's margin, on one line or, where the image is tall enough, on two split at a space.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/gdi/gdi.h"

constexpr int kKitLabelMargin = 3;  // pixels kept clear on each side
constexpr int kKitLabelLargest = 15, kKitLabelSmallest = 9;

struct KitLabelLayout {
  int size = 0;                    // character height in pixels; 0 when the text does not fit
  std::vector<std::string> lines;  // the text's lines, top to bottom
  int lineHeight = 0;              // the font's line height
  bool bold = true;                // bold unless only the regular weight fits
};

// The layout of text in a w x h image; size 0 when no size from the smallest up fits it whole.
KitLabelLayout kit_LayoutLabel(const std::string& text, int w, int h, int largest = kKitLabelLargest);
// Width and height of one line at a size, as the kit's font draws it.
void kit_MeasureLabel(const std::string& line, int size, int* width, int* height, bool bold = true);

// A pen for text drawn into a 16-bit image: the kit's face at a size and weight, a transparent
// background and one colour. No font (and no context) when the face cannot be made.
struct KitTextPen {
  pf::GdiFont* font = nullptr;
  pf::GdiDC* dc = nullptr;
};
KitTextPen kit_OpenTextPen(uint16_t* pixels, int w, int h, int size, bool bold, pf::GdiColor colour);
void kit_CloseTextPen(const KitTextPen& pen);
