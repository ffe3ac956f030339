// Writes the picture library and the two gadget graphics files, every image drawn here in the
// game's palette: bevelled buttons with their labels, toggles, arrows, thumbs, tracks, menu
// items, the framed box's nine pieces and labelled screen pictures.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "Tools/pic.h"
#include "platform/gdi/gdi.h"
#include "shell/colour.h"
#include "shell/gdg.h"
#include "tools/kit.h"
#include "tools/kit_markers.h"

namespace {

// Set numbers run from 0 to 1199 and each gadget file is written with this many entries, listed or
// not. ReadSets refuses a number outside the range, which keeps every later index by set number
// inside the vectors.
constexpr int kSetCount = 1200;
constexpr uint16_t kKey = 0x7FFF;  // white: the transparent key

// Packs a palette entry into 15 bits, five for each part, with red on top: 255, 128, 8 becomes
// 0x7C00 | 0x200 | 1 = 0x7E01. It reads the palette at each call, so qd_LoadPalette must have run
// before anything is drawn.
uint16_t Pal(int index) {
  PaletteEntry e = qd_PaletteEntry(index);
  return uint16_t(((e.red & 0xF8) << 7) | ((e.green & 0xF8) << 2) | (e.blue >> 3));
}
// Text goes through GDI, which takes a colour of eight bits a part, so this form skips the packing
// that Pal does.
uint32_t PalRgb(int index) {
  PaletteEntry e = qd_PaletteEntry(index);
  return pf::gdi_Rgb(e.red, e.green, e.blue);
}

// A drawing surface of w * h packed pixels, row after row with no padding. Code here indexes px as
// y * w + x, so px must keep exactly that size.
struct Canvas {
  int w, h;
  std::vector<uint16_t> px;
  Canvas(int w_, int h_, uint16_t fill) : w(w_), h(h_), px(size_t(w_) * h_, fill) {}
  // Right and bottom are exclusive and the rectangle is clipped to the canvas, so callers may pass
  // edges outside it. On a canvas one pixel high, for example, the edge-h style asks for rows -1
  // to 0 and still gets row 0.
  void Fill(int l, int t, int r, int b, uint16_t c) {
    for (int y = std::max(t, 0); y < std::min(b, h); ++y)
      for (int x = std::max(l, 0); x < std::min(r, w); ++x) px[size_t(y) * w + x] = c;
  }
  // Swapping the two colours turns a raised face into a sunken one. The bottom and right lines are
  // drawn last, so they own the top right and bottom left corner pixels.
  void Bevel(int light, int dark, bool sunken) {
    uint16_t a = Pal(sunken ? dark : light), b = Pal(sunken ? light : dark);
    Fill(0, 0, w, 1, a);
    Fill(0, 0, 1, h, a);
    Fill(0, h - 1, w, h, b);
    Fill(w - 1, 0, w, h, b);
  }
  // Must follow Bevel, whose lines would otherwise paint over the key pixels. Images under 4
  // pixels on a side keep their square corners.
  void RoundCorners() {  // key-coloured corners, so shaped hits and keyed draws show
    if (w < 4 || h < 4) return;
    for (int c : {0, w - 1}) {
      px[size_t(c)] = kKey;
      px[size_t(h - 1) * w + c] = kKey;
    }
  }
  // The label centred, in a palette colour, with the installed fonts.
  void Label(const std::string& text, int colour, int dx = 0, int dy = 0) {
    // Below 8 pixels on a side nothing is drawn and the image stays as it was; a font that cannot
    // be created has the same effect.
    if (text.empty() || w < 8 || h < 8) return;
    pf::GdiLogFont lf;
    // A negative height asks GDI for the character height and not the cell height. It follows the
    // image within limits: 16 rows give 8, 20 give 12, and anything from 22 up gives 14.
    lf.height = -std::clamp(h - 8, 8, 14);
    lf.weight = pf::kWeightBold;
    std::snprintf(lf.faceName, sizeof lf.faceName, "%s", "Arial");
    pf::GdiFont* font = pf::gdi_CreateFont(lf);
    if (!font) return;
    std::string t = text;
    int tw = 0, th = 0;
    pf::gdi_FontTextExtent(font, t.c_str(), int(t.size()), &tw, &th);
    // Cuts characters from the end until the text leaves two pixels free on each side. The last
    // remaining character is kept however wide it is, so the loop ends.
    while (t.size() > 1 && tw > w - 4) {
      t.pop_back();
      pf::gdi_FontTextExtent(font, t.c_str(), int(t.size()), &tw, &th);
    }
    // The DC draws straight into px, with a row pitch of two bytes a pixel, so no copy back is
    // needed. px must not be resized while the DC exists.
    pf::GdiDC* dc = pf::gdi_CreateDC(px.data(), w, h, w * 2, false);
    pf::gdi_SelectFont(dc, font);
    pf::gdi_SetBkMode(dc, pf::kBkTransparent);
    pf::gdi_SetTextColor(dc, PalRgb(colour));
    pf::gdi_TextOut(dc, (w - tw) / 2 + dx, (h - th) / 2 + dy, t.c_str(), int(t.size()));
    // The DC goes first because the font is still selected into it.
    pf::gdi_DeleteDC(dc);
    pf::gdi_DeleteFont(font);
  }
  // Line i of the triangle is 2i + 1 pixels long, so it grows from a point to its base. On 16 by
  // 16, r is 5 and an upward triangle has its tip at row 6 and an 11 pixel base at row 11. Any
  // letter other than d, l or r points up.
  void Triangle(char dir, uint16_t c) {
    int cx = w / 2, cy = h / 2, r = std::max(2, std::min(w, h) / 3);
    for (int i = 0; i <= r; ++i) {
      for (int j = -i; j <= i; ++j) {
        int x = cx + j, y = cy + i - r / 2;
        if (dir == 'd') y = cy - i + r / 2;
        if (dir == 'l' || dir == 'r') {
          x = (dir == 'l') ? cx + i - r / 2 : cx - i + r / 2;
          y = cy + j;
        }
        // Checked for each pixel because r is at least 2, which reaches past the edge of a very
        // small image.
        if (x >= 0 && y >= 0 && x < w && y < h) px[size_t(y) * w + x] = c;
      }
    }
  }
  GdgImage Image() const { return GdgImage{w, h, px}; }
};

// The defaults describe the image of a set that no list mentions: a 40 by 16 button. They also
// stand in for what a short line leaves out, so the line "12" alone means such a button for set
// 12.
struct SetSpec {
  int set = -1, w = 40, h = 16;
  std::string style = "button", label;
};

// Turns each line of number, width, height, style and label into a SetSpec, skipping empty lines
// and those starting with #. Lines of the same number are all kept in file order, which
// WriteGadgets relies on.
std::vector<SetSpec> ReadSets(const kit::Context& ctx, const char* file = "sets.txt") {
  std::vector<SetSpec> out;
  std::istringstream in(kit::ReadText(ctx.source / "graphics" / file));
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream f(line);
    SetSpec s;
    f >> s.set >> s.w >> s.h >> s.style;
    std::getline(f, s.label);
    // The rest of the line still starts with the separating space. When it is all spaces the
    // search finds nothing and erase removes the whole text, leaving an empty label.
    s.label.erase(0, s.label.find_first_not_of(' '));
    if (!s.label.empty()) s.label[0] = char(std::toupper(static_cast<unsigned char>(s.label[0])));
    if (s.label == "-") s.label = " ";  // a plain image: no label and not the set's number
    if (s.set < 0 || s.set >= kSetCount || s.w <= 0 || s.h <= 0 || s.w > 1024 || s.h > 1024)
      throw kit::Failure("graphics/sets.txt: bad line: " + line);
    out.push_back(s);
  }
  return out;
}

// The images of one set, by its style. base is the button colour of the file.
std::vector<GdgImage> Draw(const SetSpec& s, int base) {
  std::vector<GdgImage> images;
  // Appends one state image, so the order of the calls is the order of the images in the set. dx
  // moves the label both right and down, which makes a pressed face seem to sink.
  auto button = [&](int fill, int light, int dark, bool sunken, int text, int dx) {
    Canvas c(s.w, s.h, Pal(fill));
    c.Bevel(light, dark, sunken);
    c.RoundCorners();
    c.Label(s.label.empty() ? std::to_string(s.set) : s.label, text, dx, dx);
    images.push_back(c.Image());
  };
  const std::string& st = s.style;
  if (st == "button") {
    button(base, 240, 244, false, 1, 0);   // normal
    button(244, 240, 245, true, 1, 1);     // pressed
    button(242, 241, 243, false, 243, 0);  // disabled
    button(240, 1, 244, false, 255, 0);    // hover
  } else if (st == "toggle" || st == "check" || st == "select" || st == "imagetoggle") {
    // checked: green face; unchecked: the file's colour
    for (int checked = 1; checked >= 0; --checked) {
      // Each pass appends four states, so images 0 to 3 are the checked ones and 4 to 7 the
      // unchecked ones.
      int face = checked ? 212 : base;
      button(face, 240, 244, false, 1, 0);
      button(244, 240, 245, true, 1, 1);
      button(242, 241, 243, false, 243, 0);
      button(checked ? 211 : 240, 1, 244, false, 255, 0);
    }
  } else if (st == "picture" || st == "panel") {
    int tints[2] = {245, 247};
    for (int i = 0; i < (st == "panel" ? 1 : 2); ++i) {
      Canvas c(s.w, s.h, Pal(tints[i]));
      c.Bevel(241, 255, false);
      c.Label(s.label.empty() ? std::to_string(s.set) : s.label, 1);
      images.push_back(c.Image());
    }
  } else if (st.rfind("arrow-", 0) == 0) {
    // The letter after the dash picks the direction. The three images are raised, sunken, and
    // raised with a differently coloured triangle.
    char dir = st[6];
    for (int i = 0; i < 3; ++i) {
      Canvas c(s.w, s.h, Pal(i == 1 ? 244 : 241));
      c.Bevel(240, 244, i == 1);
      c.Triangle(dir, Pal(i == 2 ? 243 : 1));
      images.push_back(c.Image());
    }
  } else if (st == "thumb") {
    Canvas c(s.w, s.h, Pal(240));
    c.Bevel(1, 244, false);
    images.push_back(c.Image());
  } else if (st == "track") {
    Canvas c(s.w, s.h, Pal(243));
    c.Bevel(245, 241, true);
    images.push_back(c.Image());
  } else if (st == "menuitem") {
    int fills[3] = {242, 247, 243}, text[3] = {1, 48, 241};
    for (int i = 0; i < 3; ++i) {
      Canvas c(s.w, s.h, Pal(fills[i]));
      // An empty label stays empty here; the set number is not used in its place as it is for
      // buttons and pictures.
      c.Label(s.label, text[i]);
      images.push_back(c.Image());
    }
  } else if (st == "fill") {
    Canvas c(s.w, s.h, Pal(239));
    for (int y = 0; y < s.h; ++y)
      for (int x = 0; x < s.w; ++x)
        if ((x + y) % 4 == 0) c.px[size_t(y) * s.w + x] = Pal(245);
    images.push_back(c.Image());
  } else if (st == "edge-h" || st == "edge-v" || st == "corner") {
    Canvas c(s.w, s.h, Pal(241));
    if (st == "edge-h") c.Fill(0, s.h / 2 - 1, s.w, s.h / 2 + 1, Pal(240));
    if (st == "edge-v") c.Fill(s.w / 2 - 1, 0, s.w / 2 + 1, s.h, Pal(240));
    if (st == "corner") c.Fill(1, 1, s.w - 1, s.h - 1, Pal(240));
    images.push_back(c.Image());
  } else if (st == "blank" || st == "swatch") {
    // A plain face in the label's palette colour (245 without one); a blank one is bevelled.
    Canvas c(s.w, s.h, Pal(s.label.empty() ? 245 : std::atoi(s.label.c_str())));
    if (st == "blank") c.Bevel(241, 255, false);
    images.push_back(c.Image());
  } else if (st == "frame") {
    // A bevelled border around a transparent inside.
    Canvas c(s.w, s.h, kKey);
    c.Bevel(240, 244, false);
    images.push_back(c.Image());
  } else if (st == "icons") {
    // The label's number of small numbered images, their faces in turn.
    static constexpr int kFaces[6] = {212, 56, 88, 24, 40, 244};
    // A label without a number reads as 0 and is raised to 1, so the set has at least one image.
    const int n = std::clamp(std::atoi(s.label.c_str()), 1, 400);
    for (int i = 0; i < n; ++i) {
      Canvas c(s.w, s.h, Pal(kFaces[i % 6]));
      c.Bevel(240, 255, false);
      c.Label(std::to_string(i), 1);
      images.push_back(c.Image());
    }
  } else if (st == "text") {
    // One image per character of the label, light on black (the battle clock's digits and colon).
    for (char ch : s.label) {
      Canvas c(s.w, s.h, Pal(255));
      if (ch == ':') {  // two dots: a colon fits where a letter would not
        // On a 12 by 18 image the dots cover columns 5 and 6, at rows 5 and 6 and at rows 11 and
        // 12.
        c.Fill(s.w / 2 - 1, s.h / 3 - 1, s.w / 2 + 1, s.h / 3 + 1, Pal(1));
        c.Fill(s.w / 2 - 1, 2 * s.h / 3 - 1, s.w / 2 + 1, 2 * s.h / 3 + 1, Pal(1));
      } else {
        c.Label(std::string(1, ch), 1);
      }
      images.push_back(c.Image());
    }
  } else if (st == "gauge") {
    // Levels 0..9: as many of nine segments lit in the label's palette colour (the side levels).
    for (int level = 0; level <= 9; ++level) {
      Canvas c(s.w, s.h, Pal(255));
      // The step includes a dark gap of one column: a width of 40 gives 39 / 9 = 4, so the first
      // segment fills columns 1 to 3 and the next starts at 5.
      const int step = std::max(1, (s.w - 1) / 9);
      for (int k = 0; k < 9; ++k)
        c.Fill(1 + k * step, 1, k * step + step, s.h - 1, Pal(k < level ? std::atoi(s.label.c_str()) : 245));
      images.push_back(c.Image());
    }
  } else {
    throw kit::Failure("graphics/sets.txt: unknown style " + st);
  }
  return images;
}

// Handed to kit_MarkerGadgetImages so that marker images get the same lettering. px must hold w *
// h packed pixels; they replace the canvas's own before the text is drawn.
void LabelPixels(std::vector<uint16_t>& px, int w, int h, const std::string& text, int colour) {
  Canvas c(w, h, 0);
  c.px = px;
  c.Label(text, colour);
  px = c.px;
}

void WriteGadgets(const kit::Context& ctx, const std::vector<SetSpec>& specs, const char* name, int base) {
  std::vector<GdgSet> sets(kSetCount);
  std::vector<bool> listed(kSetCount, false);
  for (const SetSpec& s : specs) {
    // Assignment replaces what an earlier line of the same number drew, so the last line wins.
    sets[size_t(s.set)].images = Draw(s, base);
    std::snprintf(sets[size_t(s.set)].name, sizeof sets[0].name, "%s",
                  s.label.empty() ? s.style.c_str() : s.label.c_str());
    listed[size_t(s.set)] = true;
  }
  for (int i = 0; i < kSetCount; ++i) {
    if (listed[size_t(i)]) continue;
    SetSpec s;
    s.set = i;
    // The markers are asked first for a number no list has. Only when they decline does the set
    // become a default button showing its own number.
    if (!kit_MarkerGadgetImages(ctx, i, LabelPixels, &sets[size_t(i)].images)) sets[size_t(i)].images = Draw(s, base);
    std::snprintf(sets[size_t(i)].name, sizeof sets[0].name, "set %d", i);
  }
  std::vector<uint8_t> bytes = gdg_EncodeFile(sets);
  kit::WriteFile(ctx.install / "Graphics" / name, bytes.data(), bytes.size());
}

void WritePictures(const kit::Context& ctx) {
  std::vector<PixPicture> pics;
  std::istringstream in(kit::ReadText(ctx.source / "graphics" / "pictures.txt"));
  std::string line;
  struct Spec {
    int n, w, h;
    std::string label;
  };
  std::vector<Spec> specs;
  // Starting at -1 makes the vector below empty when the list names no picture.
  int highest = -1;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream f(line);
    // Zeroed, so a missing or unreadable number leaves the height at 0 and the check below refuses
    // the line. Sizes have no default here, unlike in SetSpec.
    Spec s{};
    f >> s.n >> s.w >> s.h;
    std::getline(f, s.label);
    s.label.erase(0, s.label.find_first_not_of(' '));
    // The upper limit on the number also bounds the file, since every number up to the highest
    // gets a picture.
    if (s.n < 0 || s.n > 4095 || s.w <= 0 || s.h <= 0 || s.w > 2048 || s.h > 2048)
      throw kit::Failure("graphics/pictures.txt: bad line: " + line);
    specs.push_back(s);
    highest = std::max(highest, s.n);
  }
  pics.resize(size_t(highest + 1));
  // The position in the vector is the picture's number, so gaps must be filled. Listed numbers get
  // a tile too and are overwritten in the next loop.
  for (int n = 0; n <= highest; ++n) {  // numbers not listed are small labelled tiles
    pics[size_t(n)].width = 32;
    pics[size_t(n)].height = 32;
    Canvas c(32, 32, Pal(245));
    c.Bevel(241, 255, false);
    pics[size_t(n)].pixels = c.px;
    std::snprintf(pics[size_t(n)].name, sizeof pics[0].name, "picture %d", n);
  }
  for (const Spec& s : specs) {
    Canvas c(s.w, s.h, Pal(245));
    // a dark olive ground with a lighter band at the top and the picture's name
    for (int y = 0; y < s.h; ++y) {
      // The height is split into four bands of alternating colour under a top strip of one eighth.
      // With 240 rows the strip is rows 0 to 29, and the colour changes at rows 60, 120 and 180.
      uint16_t col = Pal(y < s.h / 8 ? 247 : (y * 4 / s.h) % 2 ? 244 : 245);
      c.Fill(0, y, s.w, y + 1, col);
    }
    c.Bevel(241, 255, false);
    // The caption has a canvas of its own because Label centres its text; copied in at 4, 4 it
    // sits at the top left of the picture. The copy leaves out what falls beyond a small picture.
    Canvas label(std::min(s.w, 300), std::min(s.h, 22), Pal(247));
    label.Label(s.label + " (" + std::to_string(s.n) + ")", 48);
    for (int y = 0; y < label.h; ++y)
      for (int x = 0; x < label.w; ++x)
        if (y + 4 < s.h && x + 4 < s.w) c.px[size_t(y + 4) * s.w + x + 4] = label.px[size_t(y) * label.w + x];
    PixPicture& p = pics[size_t(s.n)];
    p.width = s.w;
    p.height = s.h;
    p.pixels = c.px;
    std::snprintf(p.name, sizeof p.name, "%s", s.label.c_str());
  }
  // Comes after the listed pictures are in place and before encoding, so that the markers are part
  // of the written file.
  kit_AddMarkerPictures(pics);
  std::vector<uint8_t> bytes = res_EncodePictureFile(pics);
  kit::WriteFile(ctx.install / "Graphics" / "QVImages.pix", bytes.data(), bytes.size());
}

// Loads the palette before anything else, since every colour goes through it, then writes both
// gadget files and the picture library.
void WriteGraphics(const kit::Context& ctx) {
  qd_LoadPalette();
  std::vector<SetSpec> specs = ReadSets(ctx);
  WriteGadgets(ctx, specs, "ScrnGadg.gdg", 241);
  // The battle's file draws its own panels: its sets replace those of the same number.
  std::vector<SetSpec> battle = specs;
  // Appending is what makes the replacement work, as WriteGadgets lets the later line win. Sets
  // found only in the first list are drawn again for this file, with its own button colour.
  for (const SetSpec& b : ReadSets(ctx, "battle_sets.txt")) battle.push_back(b);
  WriteGadgets(ctx, battle, "GameGadg.gdg", 234);
  WritePictures(ctx);
}

kit::Step step("graphics", 50, &WriteGraphics);

}  // namespace
