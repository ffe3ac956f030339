// Device contexts over 16-bit pixel buffers, drawn with FreeType glyphs from fontconfig's fonts.
#include "platform/gdi/gdi.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <algorithm>
#include <array>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <strings.h>
#include <vector>

namespace pf {

namespace {

// Filled on first use by GlyphOf. Top counts upward from the baseline, so a glyph with top 9 on
// baseline 50 starts at row 41.
struct Glyph {
  bool ready = false;
  int16_t left = 0, top = 0;  // bitmap origin relative to the pen position on the baseline
  int16_t width = 0, rows = 0;
  int16_t advance = 0;
  std::vector<uint8_t> bits;  // one byte per pixel, 0 or 1
};

// One face file at one pixel size with its glyphs; shared by every font object asking for it.
struct FaceSize {
  // Borrowed from Library::faces. Several FaceSize entries can share one FT_Face, so its current
  // pixel size cannot be relied on between calls.
  FT_Face face = nullptr;
  int pixelSize = 0;
  bool emboldenSynthetic = false;
  bool obliqueSynthetic = false;
  int ascent = 0, descent = 0;
  std::array<Glyph, 256> glyphs;
};

// Owns the FreeType and fontconfig state and the caches built on it. FaceSize pointers handed out
// stay valid until the program ends, because entries in sizes are not removed before the
// destructor runs.
struct Library {
  FT_Library ft = nullptr;
  bool fcReady = false;
  std::map<std::string, FT_Face> faces;                    // by file path
  std::map<std::string, std::unique_ptr<FaceSize>> sizes;  // by path|size|synthetic flags
  std::map<std::string, std::string> resolved;             // request key -> file path
  int live = 0;
  ~Library() {
    // Faces must be released before the FreeType library that made them, and the FaceSize entries
    // that point at those faces go first.
    sizes.clear();
    for (auto& f : faces)
      if (f.second) FT_Done_Face(f.second);
    if (ft) FT_Done_FreeType(ft);
    if (fcReady) FcFini();
  }
};

Library& Lib() {
  static Library lib;
  // Initialisation happens on the first call; later calls find ft set and return at once.
  if (!lib.ft) {
    FT_Init_FreeType(&lib.ft);
    lib.fcReady = FcInit();
  }
  return lib;
}

// Faces the texts name, mapped onto the installed families that stand in for them.
struct Alias {
  const char* face;
  const char* family;
};
constexpr Alias kAliases[] = {
    {"Arial", "Liberation Sans"},
    {"Helvetica", "Liberation Sans"},
    {"Times New Roman", "Liberation Serif"},
    {"Times", "Liberation Serif"},
    {"Courier New", "Liberation Mono"},
    {"Courier", "Liberation Mono"},
    {"MS Sans Serif", "DejaVu Sans"},
    {"Microsoft Sans Serif", "DejaVu Sans"},
    {"MS Serif", "DejaVu Serif"},
    {"Tahoma", "DejaVu Sans"},
    {"Verdana", "DejaVu Sans"},
    {"System", "DejaVu Sans"},
    {"Arial Narrow", "DejaVu Sans Condensed"},
};

// Returns null for a face not in the table, which sends callers on to look for an installed family
// of that name.
const char* AliasFamily(const char* face) {
  for (const Alias& a : kAliases)
    if (strcasecmp(a.face, face) == 0) return a.family;
  return nullptr;
}

// Installed fonts of exactly that family (fontconfig's list, no substitution).
std::vector<std::pair<std::string, std::string>> ListFamily(const char* family) {
  std::vector<std::pair<std::string, std::string>> out;  // (full name, file)
  if (!Lib().fcReady || !family || !*family) return out;
  FcPattern* pat = FcPatternCreate();
  FcPatternAddString(pat, FC_FAMILY, reinterpret_cast<const FcChar8*>(family));
  FcObjectSet* os = FcObjectSetBuild(FC_FULLNAME, FC_FILE, FC_FAMILY, FC_STYLE, nullptr);
  FcFontSet* fs = FcFontList(nullptr, pat, os);
  if (fs) {
    for (int i = 0; i < fs->nfont; ++i) {
      FcChar8* file = nullptr;
      FcChar8* full = nullptr;
      FcChar8* style = nullptr;
      // The strings fontconfig returns here belong to the font set, so they are copied into
      // std::string before the set is destroyed. An entry without a file is skipped, as it could
      // not be opened.
      if (FcPatternGetString(fs->fonts[i], FC_FILE, 0, &file) != FcResultMatch) continue;
      std::string name;
      if (FcPatternGetString(fs->fonts[i], FC_FULLNAME, 0, &full) == FcResultMatch)
        name = reinterpret_cast<const char*>(full);
      else {
        name = family;
        if (FcPatternGetString(fs->fonts[i], FC_STYLE, 0, &style) == FcResultMatch)
          name += std::string(" ") + reinterpret_cast<const char*>(style);
      }
      out.emplace_back(name, reinterpret_cast<const char*>(file));
    }
    FcFontSetDestroy(fs);
  }
  FcObjectSetDestroy(os);
  FcPatternDestroy(pat);
  return out;
}

// The file fontconfig picks for a family, weight and slant; empty when it finds nothing.
std::string MatchFile(const char* family, bool bold, bool italic, bool* boldOut, bool* italicOut) {
  *boldOut = false;
  *italicOut = false;
  if (!Lib().fcReady) return {};
  FcPattern* pat = FcPatternCreate();
  FcPatternAddString(pat, FC_FAMILY, reinterpret_cast<const FcChar8*>(family));
  FcPatternAddInteger(pat, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
  FcPatternAddInteger(pat, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
  FcPatternAddBool(pat, FC_SCALABLE, FcTrue);
  // FcFontMatch expects both substitution steps first: the first applies the configured rules, the
  // second fills in properties the request left out.
  FcConfigSubstitute(nullptr, pat, FcMatchPattern);
  FcDefaultSubstitute(pat);
  FcResult res;
  FcPattern* m = FcFontMatch(nullptr, pat, &res);
  std::string file;
  if (m) {
    FcChar8* f = nullptr;
    if (FcPatternGetString(m, FC_FILE, 0, &f) == FcResultMatch) file = reinterpret_cast<const char*>(f);
    int w = 0, s = 0;
    // Fontconfig returns the nearest font, not necessarily the style asked for. These flags report
    // what the file really has, so FaceFor can make up the difference.
    if (FcPatternGetInteger(m, FC_WEIGHT, 0, &w) == FcResultMatch) *boldOut = w >= FC_WEIGHT_BOLD;
    if (FcPatternGetInteger(m, FC_SLANT, 0, &s) == FcResultMatch) *italicOut = s != FC_SLANT_ROMAN;
    FcPatternDestroy(m);
  }
  FcPatternDestroy(pat);
  return file;
}

// The family a logical font is drawn with: its face (or the face's stand-in), else by pitch and family.
std::string FamilyFor(const GdiLogFont& lf) {
  // The alias table is asked before the installed fonts, so "Arial" is drawn with Liberation Sans
  // even where a real Arial is installed.
  if (lf.faceName[0]) {
    if (const char* a = AliasFamily(lf.faceName)) return a;
    if (!ListFamily(lf.faceName).empty()) return lf.faceName;
  }
  // The family sits in the high four bits; the mask removes the pitch bits below, so 0x12 still
  // selects the serif family.
  switch (lf.pitchAndFamily & 0xF0) {
    case 0x10:
      return "Liberation Serif";  // roman
    case 0x30:
      return "Liberation Mono";  // modern
    default:
      return "Liberation Sans";  // swiss, don't care, others
  }
}

FT_Face OpenFace(const std::string& path) {
  Library& lib = Lib();
  auto it = lib.faces.find(path);
  if (it != lib.faces.end()) return it->second;
  FT_Face face = nullptr;
  if (FT_New_Face(lib.ft, path.c_str(), 0, &face) != 0) face = nullptr;
  // A failed open is stored as null too, so a bad file is not tried again on each request.
  lib.faces[path] = face;
  return face;
}

// Finds the shared FaceSize in two cached steps: family and style to a file, then file, style
// flags and size to metrics and glyphs. Returns null when no font file can be opened.
FaceSize* FaceFor(const GdiLogFont& lf) {
  Library& lib = Lib();
  bool bold = lf.weight >= 600, italic = lf.italic != 0;
  // A negative height asks for an em size and a positive one for a full line cell; the sign is
  // dropped here and taken up again at cellHeight. Zero means 12 pixels, and 512 is the upper
  // limit.
  int px = lf.height < 0 ? -lf.height : lf.height;
  if (px == 0) px = 12;
  if (px > 512) px = 512;
  std::string family = FamilyFor(lf);
  bool gotBold = false, gotItalic = false;
  std::string reqKey = family + (bold ? "|b" : "|r") + (italic ? "i" : "n");
  std::string path;
  auto r = lib.resolved.find(reqKey);
  if (r != lib.resolved.end()) {
    path = r->second;
  } else {
    path = MatchFile(family.c_str(), bold, italic, &gotBold, &gotItalic);
    if (path.empty()) path = MatchFile("DejaVu Sans", bold, italic, &gotBold, &gotItalic);
    lib.resolved[reqKey] = path + (bold && !gotBold ? "|B" : "|-") + (italic && !gotItalic ? "I" : "-");
    path = lib.resolved[reqKey];
  }
  // The resolved entry carries which styles the file lacks and must be made up.
  std::string file = path.substr(0, path.size() - 3);
  bool synthBold = path[path.size() - 2] == 'B';
  bool synthItalic = path[path.size() - 1] == 'I';
  FT_Face face = OpenFace(file);
  if (!face) return nullptr;
  bool cellHeight = lf.height > 0;
  // The c or e keeps cell and em requests of equal size apart, since 16 as a cell height and 16 as
  // an em height give different glyphs.
  std::string key = path + "|" + std::to_string(px) + (cellHeight ? "c" : "e");
  auto it = lib.sizes.find(key);
  if (it != lib.sizes.end()) return it->second.get();
  auto fsz = std::make_unique<FaceSize>();
  fsz->face = face;
  int em = px;
  // A cell is usually taller than the em, so the em is scaled down to make the line fit. With 2048
  // units per em, a face height of 2355 and px 16, this gives 32768 / 2355 = 13.
  if (cellHeight && face->height > 0) em = std::max(1, int(px * int64_t(face->units_per_EM) / face->height));
  fsz->pixelSize = em;
  fsz->emboldenSynthetic = synthBold;
  fsz->obliqueSynthetic = synthItalic;
  FT_Set_Pixel_Sizes(face, 0, em);
  // FreeType metrics are in 1/64 pixel; adding 63 before the shift rounds up so no part of the
  // line is cut off: 705 becomes 12. The descender is negative below the baseline, so it is
  // negated first.
  fsz->ascent = int((face->size->metrics.ascender + 63) >> 6);
  fsz->descent = int((-face->size->metrics.descender + 63) >> 6);
  FaceSize* raw = fsz.get();
  lib.sizes[key] = std::move(fsz);
  return raw;
}

// Latin-1 byte to Unicode is the identity; control bytes draw nothing.
const Glyph& GlyphOf(FaceSize* fs, uint8_t ch) {
  Glyph& g = fs->glyphs[ch];
  if (g.ready) return g;
  // Set before any step that can fail, so a glyph that cannot be drawn stays empty with advance 0
  // and is not tried again.
  g.ready = true;
  FT_Face face = fs->face;
  // Needed on each first load, because another FaceSize may have left the shared face at its own
  // size.
  FT_Set_Pixel_Sizes(face, 0, fs->pixelSize);
  FT_UInt index = FT_Get_Char_Index(face, ch);
  if (ch < 32 || FT_Load_Glyph(face, index, FT_LOAD_TARGET_MONO) != 0) return g;
  if (fs->obliqueSynthetic) {
    // A 16.16 fixed-point shear: 0x366A is about 0.21, so a point 10 pixels above the baseline
    // moves about 2 pixels right. It must act on the outline before rendering turns it into a
    // bitmap.
    FT_Matrix m{0x10000, 0x0366A, 0, 0x10000};
    FT_Outline_Transform(&face->glyph->outline, &m);
  }
  if (FT_Render_Glyph(face->glyph, FT_RENDER_MODE_MONO) != 0) return g;
  const FT_Bitmap& bm = face->glyph->bitmap;
  // Made-up bold sets each pixel and its right neighbour, so the bitmap and the advance both grow
  // by one column. Without the wider bitmap the last column would write past its row.
  int extra = fs->emboldenSynthetic ? 1 : 0;
  g.left = int16_t(face->glyph->bitmap_left);
  g.top = int16_t(face->glyph->bitmap_top);
  g.width = int16_t(bm.width + extra);
  g.rows = int16_t(bm.rows);
  // Rounds 1/64 pixels to the nearest whole one: 427 becomes 459 >> 6 = 7.
  g.advance = int16_t(((face->glyph->advance.x + 32) >> 6) + extra);
  g.bits.assign(size_t(g.width) * g.rows, 0);
  for (unsigned y = 0; y < bm.rows; ++y) {
    const uint8_t* row = bm.buffer + int(y) * bm.pitch;
    for (unsigned x = 0; x < bm.width; ++x) {
      // The mono bitmap packs eight pixels to a byte, leftmost in the highest bit: x = 10 reads
      // byte 1 with mask 0x20.
      if (row[x >> 3] & (0x80 >> (x & 7))) {
        g.bits[y * g.width + x] = 1;
        if (extra) g.bits[y * g.width + x + 1] = 1;
      }
    }
  }
  return g;
}

}  // namespace

// Selections counts the contexts holding the object; the delete functions refuse while it is above
// zero, so no context is left with a dangling pointer. Stock objects are refused whatever the
// count. Brushes and fonts follow the same rule.
struct GdiPen {
  int style = kPenSolid;
  int width = 1;
  GdiColor color = 0;
  bool stock = false;
  int selections = 0;
};
struct GdiBrush {
  GdiColor color = 0;
  bool stock = false;
  int selections = 0;
};
struct GdiFont {
  GdiLogFont lf;
  FaceSize* face = nullptr;
  bool stock = false;
  int selections = 0;
};

namespace {
GdiPen g_stockPen{kPenSolid, 1, 0, true, 0};
GdiBrush g_stockBrush{0xFFFFFF, true, 0};
// Built on first use rather than at start-up, since it needs the font library. Its face stays null
// when no font can be opened, and gdi_TextOut then returns false.
GdiFont* StockFont() {
  static GdiFont* f = [] {
    auto* font = new GdiFont;
    font->lf.height = -12;
    font->lf.pitchAndFamily = 0x20;
    font->face = FaceFor(font->lf);
    font->stock = true;
    return font;
  }();
  return f;
}
}  // namespace

struct GdiDC {
  uint16_t* pixels = nullptr;
  int width = 0, height = 0, pitch = 0;
  bool rgb565 = true;
  GdiColor text = 0, back = 0xFFFFFF;
  int bkMode = kBkOpaque;
  uint32_t align = 0;
  int x = 0, y = 0;
  GdiPen* pen = &g_stockPen;
  GdiBrush* brush = &g_stockBrush;
  GdiFont* font = nullptr;
  // Storage only: the first clipCount entries are in force and those after them may be left from
  // an earlier clip.
  std::vector<GdiRect> clip;  // empty: the whole buffer
  int clipCount = 0;
};

namespace {

// Every change of a context's pen, brush or font goes through these overloads to keep the
// selection counts right. Passing null just gives up the old object.
void Select(GdiPen*& slot, GdiPen* obj) {
  if (slot) --slot->selections;
  slot = obj;
  if (slot) ++slot->selections;
}
void Select(GdiBrush*& slot, GdiBrush* obj) {
  if (slot) --slot->selections;
  slot = obj;
  if (slot) ++slot->selections;
}
void Select(GdiFont*& slot, GdiFont* obj) {
  if (slot) --slot->selections;
  slot = obj;
  if (slot) ++slot->selections;
}

// Selecting the stock objects releases whatever the caller had selected. The clip vector keeps its
// storage; setting clipCount to 0 is enough to lift the clip.
void ResetState(GdiDC* dc) {
  dc->text = 0;
  dc->back = 0xFFFFFF;
  dc->bkMode = kBkOpaque;
  dc->align = 0;
  dc->x = dc->y = 0;
  Select(dc->pen, &g_stockPen);
  Select(dc->brush, &g_stockBrush);
  Select(dc->font, StockFont());
  dc->clipCount = 0;
}

// Calls fn(rect) for every part of r inside the buffer and the clip.
template <typename Fn>
void ForEachClipped(const GdiDC* dc, GdiRect r, Fn fn) {
  r.left = std::max(r.left, 0);
  r.top = std::max(r.top, 0);
  r.right = std::min(r.right, dc->width);
  r.bottom = std::min(r.bottom, dc->height);
  if (r.left >= r.right || r.top >= r.bottom || !dc->pixels) return;
  if (dc->clipCount == 0) {
    fn(r);
    return;
  }
  for (int i = 0; i < dc->clipCount; ++i) {
    const GdiRect& c = dc->clip[i];
    GdiRect p{std::max(r.left, c.left), std::max(r.top, c.top), std::min(r.right, c.right),
              std::min(r.bottom, c.bottom)};
    if (p.left < p.right && p.top < p.bottom) fn(p);
  }
}

inline uint16_t* Row(const GdiDC* dc, int y) {
  // Pitch is in bytes, not pixels, so the step to row y is taken on a byte pointer before the cast
  // back.
  return reinterpret_cast<uint16_t*>(reinterpret_cast<uint8_t*>(dc->pixels) + ptrdiff_t(y) * dc->pitch);
}

void FillPixels(GdiDC* dc, const GdiRect& r, uint16_t px) {
  ForEachClipped(dc, r, [&](const GdiRect& p) {
    for (int y = p.top; y < p.bottom; ++y) std::fill(Row(dc, y) + p.left, Row(dc, y) + p.right, px);
  });
}

void DrawGlyph(GdiDC* dc, const Glyph& g, int penX, int baseline, uint16_t px) {
  if (g.bits.empty()) return;
  int gx = penX + g.left, gy = baseline - g.top;
  GdiRect box{gx, gy, gx + g.width, gy + g.rows};
  ForEachClipped(dc, box, [&](const GdiRect& p) {
    for (int y = p.top; y < p.bottom; ++y) {
      // Clipping may start inside the glyph, so source positions are taken relative to its box:
      // with gy 41 and a clip from row 44, reading starts at glyph row 3.
      const uint8_t* src = g.bits.data() + size_t(y - gy) * g.width;
      uint16_t* dst = Row(dc, y);
      for (int x = p.left; x < p.right; ++x)
        if (src[x - gx]) dst[x] = px;
    }
  });
}

// Adds the same rounded advances gdi_TextOut steps by, so the measured width matches the drawn
// one. Glyphs not yet cached are rendered on the way.
int Measure(FaceSize* fs, const char* text, int count) {
  int w = 0;
  for (int i = 0; i < count; ++i) w += GlyphOf(fs, uint8_t(text[i])).advance;
  return w;
}

}  // namespace

uint16_t gdi_ColorToPixel(GdiColor c, bool rgb565) {
  // Red is in the lowest byte of a GdiColor. 0x0080FF has r = FF, g = 80, b = 0 and gives 0xFC00
  // in 5-6-5 form or 0x7E00 in 5-5-5 form.
  unsigned r = c & 0xFF, g = (c >> 8) & 0xFF, b = (c >> 16) & 0xFF;
  if (rgb565) return uint16_t(((r & 0xF8) << 8) | ((g & 0xFC) << 3) | (b >> 3));
  return uint16_t(((r & 0xF8) << 7) | ((g & 0xF8) << 2) | (b >> 3));
}

namespace {
// Contexts given back, kept for the next one: a drawing pass takes a context and gives it back,
// and passes after the first allocate nothing.
struct FreeDCs {
  std::vector<GdiDC*> list;
  ~FreeDCs() {
    for (GdiDC* dc : list) delete dc;
  }
} g_freeDCs;
}  // namespace

GdiDC* gdi_CreateDC(uint16_t* pixels, int width, int height, int pitchBytes, bool rgb565) {
  GdiDC* dc;
  if (!g_freeDCs.list.empty()) {
    dc = g_freeDCs.list.back();
    g_freeDCs.list.pop_back();
  } else {
    dc = new GdiDC;
    // Room set aside now lets a reused context take up to 16 clip rectangles, and the list take
    // back several contexts, without allocating.
    dc->clip.reserve(16);
    g_freeDCs.list.reserve(g_freeDCs.list.size() + 8);
  }
  gdi_RetargetDC(dc, pixels, width, height, pitchBytes, rgb565);
  return dc;
}

// The context is kept for reuse, not freed. Releasing its selections lets the caller delete those
// objects afterwards, so delete the context, or select something else, first.
void gdi_DeleteDC(GdiDC* dc) {
  if (!dc) return;
  Select(dc->pen, nullptr);
  Select(dc->brush, nullptr);
  Select(dc->font, nullptr);
  dc->pixels = nullptr;
  g_freeDCs.list.push_back(dc);
}

// Starts the context afresh on another buffer: colours, position, clip and selections all return
// to their defaults, so callers must select their objects again. Negative sizes become 0, which
// clips away all drawing.
void gdi_RetargetDC(GdiDC* dc, uint16_t* pixels, int width, int height, int pitchBytes, bool rgb565) {
  dc->pixels = pixels;
  dc->width = std::max(0, width);
  dc->height = std::max(0, height);
  dc->pitch = pitchBytes;
  dc->rgb565 = rgb565;
  ResetState(dc);
}

void gdi_ResetDC(GdiDC* dc) { ResetState(dc); }

void gdi_DCPixels(const GdiDC* dc, uint16_t** pixels, int* width, int* height, int* pitchBytes) {
  *pixels = dc->pixels;
  *width = dc->width;
  *height = dc->height;
  *pitchBytes = dc->pitch;
}

GdiColor gdi_SetTextColor(GdiDC* dc, GdiColor c) {
  GdiColor old = dc->text;
  // Only the three colour bytes are kept. The old colour is returned so that a caller can put it
  // back, as with the other setters.
  dc->text = c & 0xFFFFFF;
  return old;
}
GdiColor gdi_SetBkColor(GdiDC* dc, GdiColor c) {
  GdiColor old = dc->back;
  dc->back = c & 0xFFFFFF;
  return old;
}
int gdi_SetBkMode(GdiDC* dc, int mode) {
  int old = dc->bkMode;
  // An unknown mode leaves the current one in force, and the return value does not show the
  // difference.
  if (mode == kBkOpaque || mode == kBkTransparent) dc->bkMode = mode;
  return old;
}
uint32_t gdi_SetTextAlign(GdiDC* dc, uint32_t flags) {
  uint32_t old = dc->align;
  dc->align = flags;
  return old;
}
GdiColor gdi_GetTextColor(const GdiDC* dc) { return dc->text; }
int gdi_GetBkMode(const GdiDC* dc) { return dc->bkMode; }

GdiPen* gdi_CreatePen(int style, int width, GdiColor c) {
  if (width < 0) return nullptr;
  // Width 0 is raised to 1, so a pen always draws at least one pixel per point; a negative width
  // is refused.
  auto* p = new GdiPen{style, std::max(1, width), c & 0xFFFFFF, false, 0};
  ++Lib().live;
  return p;
}
GdiBrush* gdi_CreateSolidBrush(GdiColor c) {
  auto* b = new GdiBrush{c & 0xFFFFFF, false, 0};
  ++Lib().live;
  return b;
}
namespace {
// Underline and strike-out are not compared, because they do not affect the choice of face:
// gdi_TextOut draws them from the font's own copy of the request.
bool SameLogFont(const GdiLogFont& a, const GdiLogFont& b) {
  return a.height == b.height && a.weight == b.weight && a.italic == b.italic && a.pitchAndFamily == b.pitchAndFamily &&
         strncmp(a.faceName, b.faceName, sizeof a.faceName) == 0;
}
// Logical fonts already resolved, and font objects given back: re-making a font that was used
// before finds both here and allocates nothing.
std::vector<std::pair<GdiLogFont, FaceSize*>> g_resolvedFonts;
struct FreeFonts {
  std::vector<GdiFont*> list;
  ~FreeFonts() {
    for (GdiFont* f : list) delete f;
  }
} g_free;
std::vector<GdiFont*>& g_freeFonts = g_free.list;
}  // namespace

GdiFont* gdi_CreateFont(const GdiLogFont& lf) {
  FaceSize* face = nullptr;
  for (auto& r : g_resolvedFonts)
    if (SameLogFont(r.first, lf)) {
      face = r.second;
      break;
    }
  if (!face) {
    face = FaceFor(lf);
    if (!face) return nullptr;
    g_resolvedFonts.emplace_back(lf, face);
  }
  GdiFont* f;
  if (!g_freeFonts.empty()) {
    f = g_freeFonts.back();
    g_freeFonts.pop_back();
    *f = GdiFont{};
  } else {
    f = new GdiFont;
  }
  f->lf = lf;
  f->face = face;
  ++Lib().live;
  return f;
}
bool gdi_DeletePen(GdiPen* pen) {
  if (!pen || pen->stock || pen->selections > 0) return false;
  delete pen;
  --Lib().live;
  return true;
}
bool gdi_DeleteBrush(GdiBrush* brush) {
  if (!brush || brush->stock || brush->selections > 0) return false;
  delete brush;
  --Lib().live;
  return true;
}
bool gdi_DeleteFont(GdiFont* font) {
  if (!font || font->stock || font->selections > 0) return false;
  // The object goes to the free list and may come back from the next gdi_CreateFont, so the caller
  // must drop its pointer. The FaceSize stays cached for other fonts.
  g_freeFonts.push_back(font);
  --Lib().live;
  return true;
}
int gdi_LiveObjects() { return Lib().live; }

GdiPen* gdi_SelectPen(GdiDC* dc, GdiPen* pen) {
  GdiPen* old = dc->pen;
  // Null leaves the selection alone but still returns the current object. Passing the returned
  // pointer back later restores the earlier state.
  if (pen) Select(dc->pen, pen);
  return old;
}
GdiBrush* gdi_SelectBrush(GdiDC* dc, GdiBrush* brush) {
  GdiBrush* old = dc->brush;
  if (brush) Select(dc->brush, brush);
  return old;
}
GdiFont* gdi_SelectFont(GdiDC* dc, GdiFont* font) {
  GdiFont* old = dc->font;
  if (font) Select(dc->font, font);
  return old;
}
GdiPen* gdi_CurrentPen(const GdiDC* dc) { return dc->pen; }
GdiBrush* gdi_CurrentBrush(const GdiDC* dc) { return dc->brush; }
GdiFont* gdi_CurrentFont(const GdiDC* dc) { return dc->font; }

void gdi_MoveTo(GdiDC* dc, int x, int y, int* oldX, int* oldY) {
  if (oldX) *oldX = dc->x;
  if (oldY) *oldY = dc->y;
  dc->x = x;
  dc->y = y;
}
void gdi_GetCurrentPosition(const GdiDC* dc, int* x, int* y) {
  if (x) *x = dc->x;
  if (y) *y = dc->y;
}

// Bresenham's line: err weighs the steps along x and y against each other. From (0,0) to (4,2), dx
// = 4, dy = -2 and err starts at 2; the points drawn are (0,0), (1,1), (2,1) and (3,2). A line of
// zero length draws nothing, yet the current position is still set.
void gdi_LineTo(GdiDC* dc, int x1, int y1) {
  int x0 = dc->x, y0 = dc->y;
  uint16_t px = gdi_ColorToPixel(dc->pen->color, dc->rgb565);
  int w = dc->pen->width;
  // Width 3 gives lo 1 and hi 2, so pixels x-1 to x+1; width 2 gives lo 0 and hi 2, so x and x+1.
  int lo = (w - 1) / 2, hi = w - lo;  // a w x w square around each point of the line
  int dx = std::abs(x1 - x0), sx = x0 < x1 ? 1 : -1;
  int dy = -std::abs(y1 - y0), sy = y0 < y1 ? 1 : -1;
  int err = dx + dy;
  int x = x0, y = y0;
  while (!(x == x1 && y == y1)) {  // the end point is not drawn
    FillPixels(dc, GdiRect{x - lo, y - lo, x + hi, y + hi}, px);
    int e2 = 2 * err;
    if (e2 >= dy) {
      err += dy;
      x += sx;
    }
    if (e2 <= dx) {
      err += dx;
      y += sy;
    }
  }
  dc->x = x1;
  dc->y = y1;
}

void gdi_FillRect(GdiDC* dc, const GdiRect& r, const GdiBrush* brush) {
  if (!brush) return;
  FillPixels(dc, r, gdi_ColorToPixel(brush->color, dc->rgb565));
}

void gdi_SetPixel(GdiDC* dc, int x, int y, GdiColor c) {
  FillPixels(dc, GdiRect{x, y, x + 1, y + 1}, gdi_ColorToPixel(c, dc->rgb565));
}

bool gdi_TextOut(GdiDC* dc, int x, int y, const char* text, int count) {
  if (!text || count < 0) return false;
  FaceSize* fs = dc->font ? dc->font->face : nullptr;
  if (!fs) return false;
  bool update = (dc->align & kTaUpdateCp) != 0;
  // With this flag the arguments x and y are ignored and text starts at the current position, so
  // successive calls run on from each other.
  if (update) {
    x = dc->x;
    y = dc->y;
  }
  int baseline;
  // The whole kTaBaseline value is compared, and before kTaBottom, so a value made of several bits
  // is not mistaken for one that shares a bit with it.
  if ((dc->align & kTaBaseline) == kTaBaseline)
    baseline = y;
  else if (dc->align & kTaBottom)
    baseline = y - fs->descent;
  else
    baseline = y + fs->ascent;
  int width = Measure(fs, text, count);
  // The background must be filled before the glyphs or it would cover them. With top alignment, y
  // 20, ascent 11 and descent 3, the baseline is 31 and the box covers rows 20 to 33.
  if (dc->bkMode == kBkOpaque)
    FillPixels(dc, GdiRect{x, baseline - fs->ascent, x + width, baseline + fs->descent},
               gdi_ColorToPixel(dc->back, dc->rgb565));
  uint16_t px = gdi_ColorToPixel(dc->text, dc->rgb565);
  int pen = x;
  for (int i = 0; i < count; ++i) {
    // The cast matters where char is signed: byte 0xE9 must index glyph 233, not a negative
    // number.
    const Glyph& g = GlyphOf(fs, uint8_t(text[i]));
    DrawGlyph(dc, g, pen, baseline, px);
    pen += g.advance;
  }
  if (dc->font->lf.underline) FillPixels(dc, GdiRect{x, baseline + 1, pen, baseline + 2}, px);
  if (dc->font->lf.strikeOut) {
    int sy = baseline - fs->ascent / 3;
    FillPixels(dc, GdiRect{x, sy, pen, sy + 1}, px);
  }
  // Only x moves on, by the summed advances; y stays on the same line.
  if (update) dc->x = pen;
  return true;
}

bool gdi_FontTextExtent(GdiFont* font, const char* text, int count, int* width, int* height) {
  // Both outputs are zeroed on failure, so a caller that ignores the result still gets defined
  // numbers. Either pointer may be null.
  if (!font || !font->face || !text || count < 0) {
    if (width) *width = 0;
    if (height) *height = 0;
    return false;
  }
  if (width) *width = Measure(font->face, text, count);
  if (height) *height = font->face->ascent + font->face->descent;
  return true;
}

bool gdi_GetTextExtent(GdiDC* dc, const char* text, int count, int* width, int* height) {
  return gdi_FontTextExtent(dc->font, text, count, width, height);
}

int gdi_FontAscent(GdiFont* font) { return font && font->face ? font->face->ascent : 0; }
int gdi_FontHeight(GdiFont* font) { return font && font->face ? font->face->ascent + font->face->descent : 0; }

void gdi_SetClipRects(GdiDC* dc, const GdiRect* rects, int count) {
  // No rectangles means no clip, so the whole buffer becomes drawable; it does not hide
  // everything.
  if (!rects || count <= 0) {
    dc->clipCount = 0;
    return;
  }
  // The vector grows but does not shrink, so later clips of the same size or smaller allocate
  // nothing. The rectangles are copied and the caller may reuse its array.
  if (int(dc->clip.size()) < count) dc->clip.resize(size_t(count));
  std::copy(rects, rects + count, dc->clip.begin());
  dc->clipCount = count;
}
int gdi_ClipRectCount(const GdiDC* dc) { return dc->clipCount; }

int gdi_EnumFontFamilies(int /*charSet: every installed font serves every set*/, const char* faceName,
                         GdiFontFound found, void* ctx) {
  if (!faceName || !*faceName) return 0;
  int n = 0;
  if (const char* family = AliasFamily(faceName)) {
    // A stand-in family answers under the face's own name, as the installed font would.
    for (auto& f : ListFamily(family)) {
      std::string full = std::string(faceName);
      std::string rest = f.first.size() > strlen(family) ? f.first.substr(strlen(family)) : "";
      full += rest;
      // The string lives only for this call, so the callback must copy a name it wants to keep.
      // Without a callback the function just counts.
      if (found) found(full.c_str(), ctx);
      ++n;
    }
    return n;
  }
  for (auto& f : ListFamily(faceName)) {
    if (found) found(f.first.c_str(), ctx);
    ++n;
  }
  return n;
}

}  // namespace pf
