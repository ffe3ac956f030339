// Writes the picture library and the two gadget graphics files, every image drawn here in the
// game's palette: bevelled buttons with their labels, toggles, arrows, thumbs, tracks, menu
// items, the framed box's nine pieces and labelled screen pictures.
#include <algorithm>
#include <cmath>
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
#include "kit/kit.h"
#include "kit/kit_names.h"
#include "kit/kit_label.h"
#include "kit/kit_markers.h"

namespace {

constexpr int kSetCount = 1200;
constexpr uint16_t kKey = 0x7FFF;  // white: the transparent key

uint16_t Pal(int index) {
  PaletteEntry e = qd_PaletteEntry(index);
  return uint16_t(((e.red & 0xF8) << 7) | ((e.green & 0xF8) << 2) | (e.blue >> 3));
}
uint32_t PalRgb(int index) {
  PaletteEntry e = qd_PaletteEntry(index);
  return pf::gdi_Rgb(e.red, e.green, e.blue);
}

struct Canvas {
  int w, h;
  std::vector<uint16_t> px;
  Canvas(int w_, int h_, uint16_t fill) : w(w_), h(h_), px(size_t(w_) * h_, fill) {}
  void Fill(int l, int t, int r, int b, uint16_t c) {
    for (int y = std::max(t, 0); y < std::min(b, h); ++y)
      for (int x = std::max(l, 0); x < std::min(r, w); ++x) px[size_t(y) * w + x] = c;
  }
  void Bevel(int light, int dark, bool sunken) {
    uint16_t a = Pal(sunken ? dark : light), b = Pal(sunken ? light : dark);
    Fill(0, 0, w, 1, a);
    Fill(0, 0, 1, h, a);
    Fill(0, h - 1, w, h, b);
    Fill(w - 1, 0, w, h, b);
  }
  void RoundCorners() {  // key-coloured corners, so shaped hits and keyed draws show
    if (w < 4 || h < 4) return;
    for (int c : {0, w - 1}) {
      px[size_t(c)] = kKey;
      px[size_t(h - 1) * w + c] = kKey;
    }
  }
  // The label centred, in a palette colour, with the installed fonts; a label that does not fit
  // whole stops the kit.
  void Label(const std::string& text, int colour, int dx = 0, int dy = 0, int largest = kKitLabelLargest) {
    if (text.empty() || text == " " || w < 8 || h < 8) return;
    const KitLabelLayout layout = kit_LayoutLabel(text, w, h, largest);
    if (layout.size == 0)
      throw kit::Failure("the label \"" + text + "\" does not fit its " + std::to_string(w) + " x " +
                         std::to_string(h) + " image");
    const KitTextPen pen = kit_OpenTextPen(px.data(), w, h, layout.size, layout.bold, PalRgb(colour));
    if (!pen.font) return;
    const int lines = int(layout.lines.size());
    int y = (h - lines * layout.lineHeight) / 2 + dy;
    for (const std::string& t : layout.lines) {
      int tw = 0, th = 0;
      pf::gdi_FontTextExtent(pen.font, t.c_str(), int(t.size()), &tw, &th);
      pf::gdi_TextOut(pen.dc, (w - tw) / 2 + dx, y, t.c_str(), int(t.size()));
      y += layout.lineHeight;
    }
    kit_CloseTextPen(pen);
  }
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
        if (x >= 0 && y >= 0 && x < w && y < h) px[size_t(y) * w + x] = c;
      }
    }
  }
  void Frame(int l, int t, int r, int b, uint16_t c) {
    Fill(l, t, r, t + 1, c);
    Fill(l, b - 1, r, b, c);
    Fill(l, t, l + 1, b, c);
    Fill(r - 1, t, r, b, c);
  }
  void Disc(int cx, int cy, int r, uint16_t c) {
    for (int y = -r; y <= r; ++y)
      for (int x = -r; x <= r; ++x)
        if (x * x + y * y <= r * r) Fill(cx + x, cy + y, cx + x + 1, cy + y + 1, c);
  }
  // One line of text at a size, its left edge (align 'l'), centre ('c') or right edge ('r') at x
  // and its top at y; text wider than the image stops the kit.
  void Text(const std::string& text, int x, int y, int size, uint16_t colour, char align) {
    int tw = 0, th = 0;
    kit_MeasureLabel(text, size, &tw, &th);
    const int left = align == 'c' ? x - tw / 2 : align == 'r' ? x - tw : x;
    if (left < 0 || left + tw > w || y < 0 || y + size > h)
      throw kit::Failure("the text \"" + text + "\" does not fit its " + std::to_string(w) + " x " + std::to_string(h) +
                         " image");
    const int r = (colour >> 10 & 31) << 3, g = (colour >> 5 & 31) << 3, b = (colour & 31) << 3;
    const KitTextPen pen =
        kit_OpenTextPen(px.data(), w, h, size, true, pf::gdi_Rgb(uint8_t(r), uint8_t(g), uint8_t(b)));
    if (!pen.font) return;
    pf::gdi_TextOut(pen.dc, left, y, text.c_str(), int(text.size()));
    kit_CloseTextPen(pen);
  }
  GdgImage Image() const { return GdgImage{w, h, px}; }
};

uint16_t Rgb(int rgb) { return uint16_t(((rgb >> 19) & 31) << 10 | ((rgb >> 11) & 31) << 5 | ((rgb >> 3) & 31)); }

void DrawCountry(Canvas& c, uint32_t seed);

// Drawing items of a picture or a sheet, one per line: "text X Y SIZE RRGGBB l|c|r words",
// "box L T R B RRGGBB" (filled) and "frame L T R B RRGGBB".
void DrawItems(Canvas& c, const std::vector<std::string>& items, const std::string& where) {
  for (const std::string& item : items) {
    std::istringstream f(item);
    std::string kind;
    f >> kind;
    if (kind.empty()) continue;
    if (kind == "text") {
      int x = 0, y = 0, size = 0;
      std::string colour, align, words;
      f >> x >> y >> size >> colour >> align;
      std::getline(f, words);
      words.erase(0, words.find_first_not_of(' '));
      if (!f.eof() && f.fail()) throw kit::Failure(where + ": bad item: " + item);
      if (size < 8 || size > 40 || align.size() != 1 || words.empty())
        throw kit::Failure(where + ": bad item: " + item);
      c.Text(words, x, y, size, Rgb(std::stoi(colour, nullptr, 16)), align[0]);
    } else if (kind == "country") {
      int l = 0, t = 0, r = 0, b = 0, seed = 0;
      if (!(f >> l >> t >> r >> b >> seed) || r <= l || b <= t) throw kit::Failure(where + ": bad item: " + item);
      Canvas scene(r - l, b - t, 0);
      DrawCountry(scene, uint32_t(seed));
      for (int y = 0; y < scene.h; ++y)
        for (int x = 0; x < scene.w; ++x) c.Fill(l + x, t + y, l + x + 1, t + y + 1, scene.px[size_t(y) * scene.w + x]);
    } else if (kind == "box" || kind == "frame") {
      int l = 0, t = 0, r = 0, b = 0;
      std::string colour;
      if (!(f >> l >> t >> r >> b >> colour)) throw kit::Failure(where + ": bad item: " + item);
      const uint16_t col = Rgb(std::stoi(colour, nullptr, 16));
      if (kind == "box")
        c.Fill(l, t, r, b, col);
      else
        c.Frame(l, t, r, b, col);
    } else {
      throw kit::Failure(where + ": unknown item: " + item);
    }
  }
}

std::vector<std::string> Split(const std::string& text, char at) {
  std::vector<std::string> out;
  std::string part;
  std::istringstream in(text);
  while (std::getline(in, part, at)) {
    part.erase(0, part.find_first_not_of(' '));
    out.push_back(part);
  }
  return out;
}

// A small deterministic generator for the kit's drawings.
struct Scatter {
  uint32_t state;
  explicit Scatter(uint32_t seed) : state(seed * 2654435761u + 1) {}
  int Next(int below) {
    state = state * 1103515245u + 12345u;
    return below > 0 ? int((state >> 16) % uint32_t(below)) : 0;
  }
};

// A country scene from above: fields, a road, a stream, woods and a few roofs; the seed varies it.
void DrawCountry(Canvas& c, uint32_t seed) {
  Scatter r(seed);
  const int fields[4] = {0x6E8B3D, 0x809A4A, 0x9C9A5A, 0x5E7B35};
  const int cols = 2 + r.Next(3), rows = 2 + r.Next(2);
  for (int i = 0; i < cols; ++i)
    for (int j = 0; j < rows; ++j)
      c.Fill(i * c.w / cols, j * c.h / rows, (i + 1) * c.w / cols, (j + 1) * c.h / rows, Rgb(fields[r.Next(4)]));
  for (int k = 0; k < 3 + r.Next(4); ++k) {  // woods
    const int x = r.Next(c.w), y = r.Next(c.h), rad = 3 + r.Next(std::max(2, c.w / 10));
    for (int t = 0; t < 6; ++t)
      c.Disc(x + r.Next(rad * 2) - rad, y + r.Next(rad * 2) - rad, rad / 2 + 1, Rgb(0x2F4A1E));
  }
  const int ry = c.h / 4 + r.Next(std::max(1, c.h / 2)), rw = std::max(2, c.h / 20);  // road
  const int slope = r.Next(3) - 1;
  for (int x = 0; x < c.w; ++x) {
    const int y = ry + x * slope * c.h / (4 * c.w);
    c.Fill(x, y, x + 1, y + rw, Rgb(0xB8A878));
  }
  const int sx = c.w / 4 + r.Next(std::max(1, c.w / 2)), sw = std::max(2, c.w / 24);  // stream
  for (int y = 0; y < c.h; ++y) {
    const int x = sx + int(3.0 * std::sin(y / 9.0 + seed));
    c.Fill(x, y, x + sw, y + 1, Rgb(0x3A6EA5));
  }
  for (int k = 0; k < 2 + r.Next(5); ++k) {  // roofs near the road
    const int bw = std::max(4, c.w / 40) + r.Next(5), x = r.Next(std::max(1, c.w - bw));
    const int y = ry + x * slope * c.h / (4 * c.w) + (r.Next(2) ? rw + 2 : -bw - 2);
    c.Fill(x, y, x + bw, y + bw - 1, Rgb(0xA0402C));
    c.Fill(x, y + bw - 1, x + bw, y + bw, Rgb(0x402018));
  }
}

// A soldier seen from the side, about h pixels tall, its feet at (x, y).
void DrawSoldier(Canvas& c, int x, int y, int h, uint16_t body, uint16_t helmet) {
  const int head = std::max(2, h / 6), wide = std::max(2, h / 4);
  c.Fill(x - wide / 2, y - h + head + 1, x + wide / 2 + 1, y - h / 3, body);       // body
  c.Fill(x - wide / 2, y - h / 3, x - wide / 2 + std::max(1, wide / 3), y, body);  // legs
  c.Fill(x + wide / 2 - std::max(1, wide / 3) + 1, y - h / 3, x + wide / 2 + 1, y, body);
  c.Disc(x, y - h + head / 2 + 1, head / 2 + 1, Rgb(0xD8B890));                                   // face
  c.Fill(x - head / 2 - 1, y - h, x + head / 2 + 2, y - h + head / 2 + 1, helmet);                // helmet
  c.Fill(x + wide / 2, y - h + head + 2, x + wide / 2 + h / 2, y - h + head + 3, Rgb(0x302820));  // rifle
}

// A tank from the side, its hull w pixels long, its tracks' bottom at y.
void DrawTank(Canvas& c, int x, int y, int w, uint16_t body) {
  const int h = std::max(4, w / 3);
  c.Fill(x, y - h / 3, x + w, y, Rgb(0x303030));  // tracks
  for (int k = 0; k < 5; ++k) c.Disc(x + w * (2 * k + 1) / 10, y - h / 6, std::max(1, h / 8), Rgb(0x707070));
  c.Fill(x + 1, y - h * 2 / 3, x + w - 1, y - h / 3, body);                                                // hull
  c.Fill(x + w / 4, y - h, x + w * 2 / 3, y - h * 2 / 3, body);                                            // turret
  c.Fill(x + w * 2 / 3, y - h * 5 / 6, x + w + w / 4, y - h * 5 / 6 + std::max(1, h / 8), Rgb(0x282820));  // gun
}

struct SetSpec {
  int set = -1, w = 40, h = 16;
  std::string style = "button", label;
};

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
    s.label.erase(0, s.label.find_first_not_of(' '));
    if (!s.label.empty() && s.style != "sheet" && s.style != "words")
      s.label[0] = char(std::toupper(static_cast<unsigned char>(s.label[0])));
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
  auto button = [&](int fill, int light, int dark, bool sunken, int text, int dx) {
    Canvas c(s.w, s.h, Pal(fill));
    c.Bevel(light, dark, sunken);
    c.RoundCorners();
    c.Label(s.label, text, dx, dx);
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
      c.Label(s.label, 1);
      images.push_back(c.Image());
    }
  } else if (st == "network") {  // two computers joined by a cable: the network game's emblem
    Canvas c(s.w, s.h, Pal(247));
    c.Bevel(241, 255, false);
    const int cw = s.w * 5 / 16, ch = s.h / 3, top = s.h / 6;
    for (int k = 0; k < 2; ++k) {
      const int l = k == 0 ? s.w / 10 : s.w - s.w / 10 - cw;
      c.Fill(l, top, l + cw, top + ch, Pal(240));                 // the monitor's case
      c.Fill(l + 2, top + 2, l + cw - 2, top + ch - 2, Pal(56));  // its screen
      c.Fill(l + cw / 2 - 2, top + ch, l + cw / 2 + 2, top + ch + 4, Pal(240));
      c.Fill(l + 2, top + ch + 4, l + cw - 2, top + ch + 7, Pal(240));  // the base
    }
    const int y = top + ch + 10, left = s.w / 10 + cw / 2, right = s.w - s.w / 10 - cw / 2;
    c.Fill(left - 1, top + ch + 7, left + 1, y + 2, Pal(24));  // the cable
    c.Fill(right - 1, top + ch + 7, right + 1, y + 2, Pal(24));
    c.Fill(left - 1, y, right + 1, y + 2, Pal(24));
    images.push_back(c.Image());
  } else if (st.rfind("arrow-", 0) == 0) {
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
    const int n = std::clamp(std::atoi(s.label.c_str()), 1, 400);
    for (int i = 0; i < n; ++i) {
      Canvas c(s.w, s.h, Pal(kFaces[i % 6]));
      c.Bevel(240, 255, false);
      if (kit_LayoutLabel(std::to_string(i), s.w, s.h).size) c.Label(std::to_string(i), 1);
      images.push_back(c.Image());
    }
  } else if (st == "text") {
    // One image per character of the label, light on black (the battle clock's digits and colon).
    for (char ch : s.label) {
      Canvas c(s.w, s.h, Pal(255));
      if (ch == ':') {  // two dots: a colon fits where a letter would not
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
      const int step = std::max(1, (s.w - 1) / 9);
      for (int k = 0; k < 9; ++k)
        c.Fill(1 + k * step, 1, k * step + step, s.h - 1, Pal(k < level ? std::atoi(s.label.c_str()) : 245));
      images.push_back(c.Image());
    }
  } else if (st == "sheet") {
    // A dark panel with its items (';' between them): headings and labels around the places
    // where the program writes its figures.
    Canvas c(s.w, s.h, Rgb(0x2A2E22));
    c.Bevel(241, 255, false);
    DrawItems(c, Split(s.label, ';'), "set " + std::to_string(s.set));
    images.push_back(c.Image());
  } else if (st == "words") {
    // One image per '|'-separated word, light on a dark plate (names chosen by number).
    for (const std::string& word : Split(s.label, '|')) {
      Canvas c(s.w, s.h, Rgb(0x263018));
      c.Bevel(241, 255, false);
      if (word != "-") c.Label(word, 48);
      images.push_back(c.Image());
    }
  } else if (st == "rating") {
    // Bands 0 (lowest) to 5: as many of five marks lit along the top edge; the rest of the strip
    // stays plain for the names the screen writes on it.
    for (int band = 0; band <= 5; ++band) {
      Canvas c(s.w, s.h, Rgb(0x33392A));
      c.Bevel(241, 255, false);
      const int step = (s.w - 6) / 5;
      for (int k = 0; k < 5; ++k)
        c.Fill(3 + k * step, 1, 3 + k * step + step - 2, 4, Rgb(k < band ? 0xE8C040 : 0x505848));
      images.push_back(c.Image());
    }
  } else if (st == "tally") {
    // A soldier's tally: a small dark side view of what it counts (the label: tank, vehicle,
    // halftrack or soldier) along the top, the lower part left plain for the number the screen
    // writes on it.
    Canvas c(s.w, s.h, Rgb(0x3A4030));
    c.Bevel(241, 255, false);
    const uint16_t ink = Rgb(0x101208), lit = Rgb(0x8C9478);
    auto line = [&](int x0, int y0, int x1, int y1) {
      const int n = std::max(std::abs(x1 - x0), std::abs(y1 - y0));
      for (int i = 0; i <= n; ++i) {
        const int x = x0 + (n ? (x1 - x0) * i / n : 0), y = y0 + (n ? (y1 - y0) * i / n : 0);
        c.Fill(x, y, x + 1, y + 1, ink);
      }
    };
    std::string kind = s.label;
    for (char& ch : kind) ch = char(std::tolower(static_cast<unsigned char>(ch)));
    const int cx = s.w / 2;
    if (kind == "tank") {
      c.Fill(cx - 14, 8, cx + 14, 12, ink);  // the tracks, with their road wheels
      for (int k = 0; k < 5; ++k) c.Fill(cx - 11 + 5 * k, 9, cx - 9 + 5 * k, 11, lit);
      c.Fill(cx - 13, 5, cx + 13, 8, ink);  // the hull
      c.Fill(cx - 6, 2, cx + 5, 5, ink);    // the turret and its gun
      c.Fill(cx + 5, 3, cx + 18, 4, ink);
    } else if (kind == "vehicle") {
      c.Fill(cx - 14, 2, cx + 2, 8, ink);  // a truck: the covered load, the cab, three wheels
      c.Fill(cx + 3, 4, cx + 12, 8, ink);
      c.Fill(cx + 5, 5, cx + 9, 6, lit);
      for (int x : {cx - 10, cx - 4, cx + 8}) {
        c.Disc(x, 9, 2, ink);
        c.Fill(x, 9, x + 1, 10, lit);
      }
    } else if (kind == "halftrack") {
      c.Fill(cx - 14, 8, cx + 1, 12, ink);  // the rear track, the front wheel, the open body
      for (int k = 0; k < 3; ++k) c.Fill(cx - 11 + 5 * k, 9, cx - 9 + 5 * k, 11, lit);
      c.Disc(cx + 10, 9, 2, ink);
      c.Fill(cx + 10, 9, cx + 11, 10, lit);
      c.Fill(cx - 14, 3, cx + 6, 8, ink);
      for (int k = 0; k < 4; ++k) c.Fill(cx + 6, 5 + k, cx + 9 + 2 * k, 6 + k, ink);
    } else if (kind == "soldier") {
      c.Disc(cx, 3, 2, ink);  // a standing soldier with his rifle
      c.Fill(cx - 2, 5, cx + 2, 9, ink);
      line(cx - 1, 9, cx - 3, 12);
      line(cx + 1, 9, cx + 3, 12);
      line(cx + 2, 6, cx + 5, 7);
      line(cx + 4, 1, cx + 4, 11);
    } else {
      throw kit::Failure("graphics/sets.txt: unknown tally " + s.label);
    }
    images.push_back(c.Image());
  } else if (st == "levels") {
    // The label's number of images: a meter filled in proportion to the image's index.
    const int n = std::clamp(std::atoi(s.label.c_str()), 2, 12);
    for (int i = 0; i < n; ++i) {
      Canvas c(s.w, s.h, Rgb(0x202418));
      c.Bevel(241, 255, true);
      const int fill = (s.w - 4) * i / (n - 1);
      c.Fill(2, 2, 2 + fill, s.h - 2, Rgb(i * 3 < n ? 0xC04030 : i * 3 < 2 * n ? 0xE0B040 : 0x60B040));
      for (int k = 1; k < n - 1; ++k)
        c.Fill(2 + (s.w - 4) * k / (n - 1), 2, 3 + (s.w - 4) * k / (n - 1), s.h - 2, Rgb(0x101010));
      images.push_back(c.Image());
    }
  } else if (st == "team") {
    // A team's picture: soldiers, or a vehicle with its crew, on a field; lighter when chosen.
    for (int chosen = 0; chosen < 2; ++chosen) {
      Canvas c(s.w, s.h, Rgb(chosen ? 0x8FA860 : 0x5F7440));
      c.Fill(0, 0, s.w, s.h / 3, Rgb(chosen ? 0xB8C8D8 : 0x8898A8));
      c.Bevel(chosen ? 1 : 240, 255, false);
      const uint16_t body = Rgb(0x4A5430), helmet = Rgb(0x3A4222);
      const int kind = s.set % 5;
      if (kind == 1 || kind == 3) {
        DrawTank(c, s.w / 8, s.h * 5 / 6, s.w * 3 / 5, Rgb(0x58603C));
        DrawSoldier(c, s.w * 7 / 8, s.h * 5 / 6, s.h / 2, body, helmet);
      } else {
        const int men = 2 + kind;
        for (int m = 0; m < men; ++m)
          DrawSoldier(c, s.w * (m + 1) / (men + 1), s.h * 5 / 6 + (m % 2) * 2, s.h * 3 / 5, body, helmet);
      }
      images.push_back(c.Image());
    }
  } else if (st == "country") {
    // The label's number of country scenes from above, framed (the sectors' pictures).
    const int n = std::clamp(std::atoi(s.label.c_str()), 1, 64);
    for (int i = 0; i < n; ++i) {
      Canvas c(s.w, s.h, 0);
      DrawCountry(c, uint32_t(i + 7));
      c.Bevel(240, 255, false);
      images.push_back(c.Image());
    }
  } else if (st == "mark") {
    // A small sign on a transparent ground: label "SHAPE RRGGBB", the shape d (disc), f (flag),
    // p (aircraft), b (burst), s (square).
    std::istringstream f(s.label);
    std::string shape, colour;
    f >> shape >> colour;
    if (shape.size() != 1 || colour.empty())
      throw kit::Failure("set " + std::to_string(s.set) + ": bad mark " + s.label);
    const uint16_t ink = Rgb(std::stoi(colour, nullptr, 16)), dark = Rgb(0x181818);
    Canvas c(s.w, s.h, kKey);
    const int cx = s.w / 2, cy = s.h / 2, r = std::max(1, std::min(s.w, s.h) / 2 - 1);
    switch (shape[0]) {
      case 'd':
        c.Disc(cx, cy, r, dark);
        c.Disc(cx, cy, std::max(1, r - 1), ink);
        break;
      case 'f':
        c.Fill(1, 0, 2, s.h, dark);
        c.Fill(2, 1, s.w - 1, s.h * 2 / 3, dark);
        c.Fill(3, 2, s.w - 2, s.h * 2 / 3 - 1, ink);
        break;
      case 'p':
        c.Fill(0, cy - 1, s.w, cy + 1, ink);
        c.Fill(cx - 1, 0, cx + 1, s.h, ink);
        c.Fill(cx - 3, s.h - 2, cx + 3, s.h - 1, ink);
        break;
      case 'b':
        for (int k = -r; k <= r; ++k) {
          c.Fill(cx + k, cy, cx + k + 1, cy + 1, ink);
          c.Fill(cx, cy + k, cx + 1, cy + k + 1, ink);
          c.Fill(cx + k, cy + k, cx + k + 1, cy + k + 1, ink);
          c.Fill(cx + k, cy - k, cx + k + 1, cy - k + 1, ink);
        }
        break;
      default:
        c.Fill(0, 0, s.w, s.h, dark);
        c.Fill(1, 1, s.w - 1, s.h - 1, ink);
        break;
    }
    images.push_back(c.Image());
  } else if (st == "bar") {
    // A bar filled left to right (image 0) over its empty track (image 1).
    Canvas full(s.w, s.h, Rgb(0xD0B040)), empty(s.w, s.h, Rgb(0x303428));
    for (int x = 0; x < s.w; ++x) full.Fill(x, 0, x + 1, s.h, Rgb(x * 2 < s.w ? 0x8AA050 : 0xA0A8B0));
    full.Bevel(1, 255, false);
    empty.Bevel(255, 241, true);
    images.push_back(full.Image());
    images.push_back(empty.Image());
  } else if (st == "emblem") {
    // The two sides' emblems: a white star on olive for side 0, a black cross on grey for side 1.
    Canvas a(s.w, s.h, kKey), b(s.w, s.h, kKey);
    const int cx = s.w / 2, cy = s.h / 2, r = std::min(s.w, s.h) / 2 - 1;
    a.Disc(cx, cy, r, Rgb(0x181818));
    a.Disc(cx, cy, r - 1, Rgb(0x6E8B3D));
    for (int y = -r / 2; y <= r / 2; ++y)  // a five-pointed star, roughly: a wide bar and a tall wedge
      for (int x = -r / 2; x <= r / 2; ++x)
        if (std::abs(x) + std::abs(y) * 2 <= r / 2 + 1 || (std::abs(x) * 2 + std::abs(y) <= r / 3 + 1))
          a.Fill(cx + x, cy + y, cx + x + 1, cy + y + 1, Rgb(0xF0F0E8));
    b.Fill(1, 1, s.w - 1, s.h - 1, Rgb(0x8890A0));
    b.Frame(0, 0, s.w, s.h, Rgb(0x181818));
    b.Fill(cx - r / 2, cy - 3, cx + r / 2, cy + 3, Rgb(0x101010));
    b.Fill(cx - 3, cy - r / 2, cx + 3, cy + r / 2, Rgb(0x101010));
    b.Fill(cx - r / 2 + 1, cy - 1, cx + r / 2 - 1, cy + 1, Rgb(0xF0F0F0));
    b.Fill(cx - 1, cy - r / 2 + 1, cx + 1, cy + r / 2 - 1, Rgb(0xF0F0F0));
    images.push_back(a.Image());
    images.push_back(b.Image());
  } else if (st == "weapon") {
    // A rifle seen from the side: stock, barrel and sling, dark on a light plate.
    Canvas c(s.w, s.h, Rgb(0xC8C0A0));
    c.Bevel(1, 244, false);
    const int y = s.h / 2;
    c.Fill(3, y - 1, s.w / 3, y + 3, Rgb(0x6A4A2A));                // stock
    c.Fill(s.w / 3, y - 1, s.w * 2 / 3, y + 1, Rgb(0x6A4A2A));      // fore-end
    c.Fill(s.w / 3, y - 2, s.w - 3, y - 1, Rgb(0x202020));          // barrel
    c.Fill(s.w / 3 + 2, y + 1, s.w / 3 + 4, y + 3, Rgb(0x202020));  // trigger guard
    images.push_back(c.Image());
  } else if (st == "places") {
    // The scenario editor's location marks: image 0 a location not in the operation; then by the
    // location's holder (side 0, side 1, contested) a plain location (1..3) and the four kinds of
    // special location (4..6, 7..9, 10..12, 13..15), each kind with its own sign.
    const int holders[3] = {0x6E8B3D, 0x8890A0, 0xC8A040};
    for (int i = 0; i < 16; ++i) {
      Canvas c(s.w, s.h, i == 0 ? Rgb(0x404438) : Rgb(holders[(i - 1) % 3]));
      c.Frame(0, 0, s.w, s.h, Rgb(0x101010));
      const int kind = i == 0 ? -1 : (i - 1) / 3, cx = s.w / 2, cy = s.h / 2;
      const uint16_t ink = Rgb(0xF8F4E0);
      if (kind == 0) c.Disc(cx, cy, 2, ink);
      if (kind == 1) c.Fill(cx - 4, cy - 4, cx + 5, cy + 5, ink);
      if (kind == 2)
        for (int k = 0; k < 5; ++k) c.Fill(cx - k, cy - 3 + k, cx + k + 1, cy - 2 + k, ink);
      if (kind == 3) {
        c.Fill(cx - 5, cy - 1, cx + 6, cy + 1, ink);
        c.Fill(cx - 1, cy - 5, cx + 1, cy + 6, ink);
      }
      if (kind == 4) c.Frame(cx - 6, cy - 5, cx + 7, cy + 6, ink);
      images.push_back(c.Image());
    }
  } else if (st == "day") {
    // A day of the editor's timeline, its number being the label: outside the operation, inside
    // it, and two marks drawn over it (groups arrive that day; the day chosen).
    Canvas out(s.w, s.h, Rgb(0x303428)), in(s.w, s.h, Rgb(0x6E8B3D)), arrive(s.w, s.h, kKey), chosen(s.w, s.h, kKey);
    out.Bevel(241, 255, false);
    in.Bevel(1, 255, false);
    out.Label(s.label, 243);
    in.Label(s.label, 1);
    arrive.Fill(s.w / 2 - 2, s.h - 4, s.w / 2 + 2, s.h - 1, Rgb(0xF0D040));
    chosen.Frame(0, 0, s.w, s.h, Rgb(0xF0D040));
    chosen.Frame(1, 1, s.w - 1, s.h - 1, Rgb(0xF0D040));
    for (const Canvas* c : {&out, &in, &arrive, &chosen}) images.push_back(c->Image());
  } else if (st == "ranks") {
    // Rank insignia by rank: none, one to three chevrons, one to three bars, then stars; the
    // label is "COUNT RRGGBB".
    std::istringstream f(s.label);
    int count = 0;
    std::string colour;
    f >> count >> colour;
    if (count < 1 || count > 16 || colour.empty()) throw kit::Failure("set " + std::to_string(s.set) + ": bad ranks");
    const uint16_t ink = Rgb(std::stoi(colour, nullptr, 16));
    for (int rank = 0; rank < count; ++rank) {
      Canvas c(s.w, s.h, Rgb(0x3A4030));
      c.Bevel(241, 255, false);
      const int cx = s.w / 2;
      if (rank >= 1 && rank <= 3) {
        for (int k = 0; k < rank; ++k)
          for (int d = 0; d < 8; ++d) {
            const int y = 5 + 6 * k + d / 2;
            c.Fill(cx - 8 + d, y, cx - 6 + d, y + 2, ink);
            c.Fill(cx + 6 - d, y, cx + 8 - d, y + 2, ink);
          }
      } else if (rank >= 4 && rank <= 6) {
        for (int k = 0; k < rank - 3; ++k) c.Fill(cx - 8, 6 + 7 * k, cx + 8, 10 + 7 * k, ink);
      } else if (rank >= 7) {
        const int stars = std::min(3, rank - 6);
        for (int k = 0; k < stars; ++k) c.Disc(cx - 8 * (stars - 1) / 2 + 8 * k, s.h / 2, 3, ink);
      }
      images.push_back(c.Image());
    }
  } else if (st == "paper") {
    // A plain light panel for text the program writes.
    Canvas c(s.w, s.h, Rgb(0x2E3226));
    c.Bevel(255, 241, true);
    images.push_back(c.Image());
  } else {
    throw kit::Failure("graphics/sets.txt: unknown style " + st);
  }
  return images;
}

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
    if (s.style == "maptitles")
      kit_MapTitleImages(ctx, LabelPixels, &sets[size_t(s.set)].images);
    else
      sets[size_t(s.set)].images = Draw(s, base);
    std::snprintf(sets[size_t(s.set)].name, sizeof sets[0].name, "%s",
                  s.label.empty() ? s.style.c_str() : s.label.c_str());
    listed[size_t(s.set)] = true;
  }
  for (int i = 0; i < kSetCount; ++i) {
    if (listed[size_t(i)]) continue;
    SetSpec s;
    s.set = i;
    if (!kit_MarkerGadgetImages(ctx, i, LabelPixels, &sets[size_t(i)].images)) sets[size_t(i)].images = Draw(s, base);
    std::snprintf(sets[size_t(i)].name, sizeof sets[0].name, "set %d", i);
  }
  std::vector<uint8_t> bytes = gdg_EncodeFile(sets);
  kit::WriteFile(ctx.install / "Graphics" / name, bytes.data(), bytes.size());
}

// The picture library. Each listed picture is a dark ground, a title band with its name where the
// name is not "-", and its drawing items (indented lines below it: headings and the labels of the
// screen's controls); "country" as the name draws a country scene instead.
void WritePictures(const kit::Context& ctx) {
  std::vector<PixPicture> pics;
  std::istringstream in(kit::ReadText(ctx.source / "graphics" / "pictures.txt"));
  std::string line;
  struct Spec {
    int n, w, h;
    std::string label;
    std::vector<std::string> items;
  };
  std::vector<Spec> specs;
  int highest = -1;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    if (line[0] == ' ') {
      if (specs.empty()) throw kit::Failure("graphics/pictures.txt: an item before any picture: " + line);
      specs.back().items.push_back(line);
      continue;
    }
    if (kit::TakeIdNames(&line, "graphics/pictures.txt: " + line).size() > 1)
      throw kit::Failure("graphics/pictures.txt: one name for one picture: " + line);
    std::istringstream f(line);
    Spec s{};
    f >> s.n >> s.w >> s.h;
    std::getline(f, s.label);
    s.label.erase(0, s.label.find_first_not_of(' '));
    if (s.n < 0 || s.n > 4095 || s.w <= 0 || s.h <= 0 || s.w > 2048 || s.h > 2048)
      throw kit::Failure("graphics/pictures.txt: bad line: " + line);
    specs.push_back(s);
    highest = std::max(highest, s.n);
  }
  pics.resize(size_t(highest + 1));
  for (int n = 0; n <= highest; ++n) {  // numbers not listed are small plain tiles
    pics[size_t(n)].width = 32;
    pics[size_t(n)].height = 32;
    Canvas c(32, 32, Pal(245));
    c.Bevel(241, 255, false);
    pics[size_t(n)].pixels = c.px;
    std::snprintf(pics[size_t(n)].name, sizeof pics[0].name, "picture %d", n);
  }
  for (const Spec& s : specs) {
    Canvas c(s.w, s.h, Rgb(0x262A1E));
    if (s.label == "country") {
      DrawCountry(c, uint32_t(s.n));
    } else {
      // a dark olive ground, darker toward the foot, with a title band
      for (int y = 0; y < s.h; ++y) {
        const int k = 40 - 16 * y / s.h;
        c.Fill(0, y, s.w, y + 1, Rgb((k + 2) << 16 | (k + 6) << 8 | k));
      }
      if (s.label != "-" && s.h >= 60) {
        c.Fill(0, 0, s.w, 30, Rgb(0x3C4A1C));
        c.Fill(0, 30, s.w, 32, Rgb(0x8A9A50));
        c.Text(s.label, s.w / 2, 5, 18, Rgb(0xF0E8C0), 'c');
      }
    }
    c.Bevel(241, 255, false);
    DrawItems(c, s.items, "graphics/pictures.txt: picture " + std::to_string(s.n));
    PixPicture& p = pics[size_t(s.n)];
    p.width = s.w;
    p.height = s.h;
    p.pixels = c.px;
    std::snprintf(p.name, sizeof p.name, "%s", s.label.c_str());
  }
  kit_AddMarkerPictures(pics);
  std::vector<uint8_t> bytes = res_EncodePictureFile(pics);
  kit::WriteFile(ctx.install / "Graphics" / "QVImages.pix", bytes.data(), bytes.size());
}

void WriteGraphics(const kit::Context& ctx) {
  qd_LoadPalette();
  std::vector<SetSpec> specs = ReadSets(ctx);
  WriteGadgets(ctx, specs, "ScrnGadg.gdg", 241);
  // The battle's file draws its own panels: its sets replace those of the same number.
  std::vector<SetSpec> battle = specs;
  for (const SetSpec& b : ReadSets(ctx, "battle_sets.txt")) battle.push_back(b);
  WriteGadgets(ctx, battle, "GameGadg.gdg", 234);
  WritePictures(ctx);
}

kit::Step step("graphics", 50, &WriteGraphics);

}  // namespace
