// Gadget graphics: the mapped .gdg file, bounded access to its image sets and the image copies.
#include "gen/ids.h"
#include "shell/gdg.h"
#include "base/bytes.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Tools/qd.h"
#include "shell/dlg.h"
#include "shell/file.h"
#include "shell/mmap.h"
#include "platform/fs/fs.h"
#include "shell/res.h"
#include <cstdio>

namespace {

// The path of a file of the graphics folder.
std::string GraphicsPath(const char* name) {
  DirectoryRef* folder = file_GameFolder(kFolderGraphics);
  const char* base = folder ? file_FolderPath(*folder) : nullptr;
  return std::string(base ? base : "") + name;
}

// True when the file opens and holds at least the header: checked before the mapped file is let go.
bool Mappable(const std::string& path) {
  pf::FsFile* f = pf::fs_OpenRead(path, false);
  if (!f) return false;
  int64_t size = 0;
  const bool ok = pf::fs_Size(f, &size) && size >= int64_t(kGdgHeaderSize);
  pf::fs_Close(f);
  return ok;
}

// The mapped file: read-only, or copy-on-write when its pixels are converted in place.
std::unique_ptr<AutoMemoryMap> MapFile(const char* name, bool copyOnWrite, std::string* path) {
  *path = GraphicsPath(name);
  std::string real;
  if (!pf::fs_Resolve(*path, &real)) return nullptr;
  try {
    return std::make_unique<AutoMemoryMap>(real.c_str(), copyOnWrite ? kMapCopyOnWrite : kMapReadOnly);
  } catch (const QVException&) {
    return nullptr;
  }
}

struct Graphics {
  std::unique_ptr<AutoMemoryMap> map;  // the mapped file, when mapped from disk
  uint8_t* base = nullptr;
  size_t size = 0;
  const uint8_t* header = nullptr;
  const uint8_t* sets = nullptr;
  uint32_t setCount = 0;
  int32_t which = -1;
} g_gfx;

LayoutPoint g_origin{0, 0};

// The fatal exit of a file that cannot be mapped: text 7 with the file's name.
void Fatal7(const char* name) {
  char text[600];
  std::snprintf(text, sizeof text, "%s\n%s", res_GetString(kTextFileUnreadable), name);
  dlg_FatalExit(text);
}

// An image looked up with every bound checked; pixels null when any test fails.
struct ImageRef {
  const uint16_t* pixels = nullptr;
  int32_t width = 0, height = 0;
  size_t offset = 0;
};

const uint8_t* SetEntry(uint32_t set) {
  if (!g_gfx.sets || set >= g_gfx.setCount) return nullptr;
  return g_gfx.sets + size_t(set) * kGdgSetEntrySize;
}

// The 16-byte entry of image n, null when the set, the image or the entry lies outside the file.
const uint8_t* ImageEntry(uint32_t set, uint32_t n) {
  const uint8_t* e = SetEntry(set);
  if (!e) return nullptr;
  uint32_t count = le::U32(e + 36), table = le::U32(e + 40);
  if (n >= count) return nullptr;
  uint64_t at = uint64_t(table) + uint64_t(n) * kGdgImageEntrySize;
  if (at + kGdgImageEntrySize > g_gfx.size) return nullptr;
  return g_gfx.base + at;
}

ImageRef Lookup(uint32_t set, uint32_t n) {
  ImageRef r;
  const uint8_t* e = ImageEntry(set, n);
  if (!e) return r;
  r.width = int32_t(le::U32(e) & 0xFFFF);
  r.height = int32_t(le::U32(e + 4) & 0xFFFF);
  uint64_t off = le::U32(e + 12);
  uint64_t bytes = uint64_t(r.width) * uint64_t(r.height) * 2;
  if ((off & 1) != 0 || off + bytes > g_gfx.size) return r;  // pixels must lie wholly inside the file
  r.offset = size_t(off);
  r.pixels = reinterpret_cast<const uint16_t*>(g_gfx.base + off);
  return r;
}

void Attach(uint8_t* base, size_t size, bool convert565) {
  g_gfx.base = base;
  g_gfx.size = size;
  g_gfx.header = nullptr;
  g_gfx.sets = nullptr;
  g_gfx.setCount = 0;
  if (!base || size < kGdgHeaderSize) return;
  uint32_t count = le::U32(base + 8);
  // A set table running past the end of the file keeps only the sets that fit.
  uint64_t fit = (size - kGdgHeaderSize) / kGdgSetEntrySize;
  g_gfx.header = base;
  g_gfx.sets = base + kGdgHeaderSize;
  g_gfx.setCount = uint32_t(std::min<uint64_t>(count, fit));
  if (!convert565) return;
  // Each pixel is converted once, even where two images share their pixels.
  std::vector<uint8_t> done(size / 2, 0);  // bytes, not bits: this runs over every pixel at each load
  for (uint32_t s = 0; s < g_gfx.setCount; ++s) {
    uint32_t images = le::U32(SetEntry(s) + 36);
    for (uint32_t n = 0; n < images; ++n) {
      ImageRef r = Lookup(s, n);
      if (!r.pixels) {
        if (!ImageEntry(s, n)) break;  // the rest of this set's table lies outside the file
        continue;
      }
      auto* px = reinterpret_cast<uint16_t*>(base + r.offset);
      size_t count2 = size_t(r.width) * size_t(r.height);
      for (size_t i = 0; i < count2; ++i) {
        size_t word = r.offset / 2 + i;
        if (done[word]) continue;
        done[word] = 1;
        px[i] = dd_Convert555(px[i]);
      }
    }
  }
}

uint16_t DisplayKey() { return dd_Is555() ? 0x7FFF : 0xFFFF; }

// Copies rows [part] of an image to (x, y) of the port, inside the surface and its clip.
void CopyImage(DrawingPort* port, const ImageRef& img, const Rect& part, int32_t x, int32_t y, bool keyed) {
  if (!port || !img.pixels) return;
  Rect src{std::max(part.left, 0), std::max(part.top, 0), std::min(part.right, img.width),
           std::min(part.bottom, img.height)};
  if (src.left >= src.right || src.top >= src.bottom) return;
  // Inside a drawing pass the surface is reached through the pass's context, locked otherwise.
  Surface s = port->surface;
  bool inPass = port->surface.state == 1 && port->surface.dc;
  bool wasLocked = port->surface.state == 2 && port->surface.pixels;
  if (inPass) {
    int w = 0, h = 0, pitch = 0;
    pf::gdi_DCPixels(port->surface.dc, &s.pixels, &w, &h, &pitch);
    s.width = w;
    s.height = h;
    s.pitch = pitch;
  } else if (!wasLocked) {
    if (!qd_LockPixels(port)) {
      qd_UnlockPixels(port);
      return;
    }
    s = port->surface;
  }
  if (!s.pixels) return;
  Rect dst{x + (src.left - part.left), y + (src.top - part.top), 0, 0};
  dst.right = dst.left + (src.right - src.left);
  dst.bottom = dst.top + (src.bottom - src.top);
  uint16_t key = DisplayKey();
  // The whole surface, or each rectangle of its clip list while the screen is clipped.
  Rect whole{0, 0, s.width, s.height};
  size_t clips = s.clipData ? s.clipData->rects.size() : 0;
  for (size_t c = 0; c < std::max<size_t>(clips, 1); ++c) {
    Rect bound = whole;
    if (clips) {
      const pf::DdRect& cr = s.clipData->rects[c];
      bound =
          Rect{std::max(cr.left, 0), std::max(cr.top, 0), std::min(cr.right, s.width), std::min(cr.bottom, s.height)};
    }
    Rect d{std::max(dst.left, bound.left), std::max(dst.top, bound.top), std::min(dst.right, bound.right),
           std::min(dst.bottom, bound.bottom)};
    if (d.left >= d.right || d.top >= d.bottom) continue;
    for (int32_t row = d.top; row < d.bottom; ++row) {
      const uint16_t* from =
          img.pixels + size_t(src.top + (row - dst.top)) * img.width + src.left + (d.left - dst.left);
      auto* to = reinterpret_cast<uint16_t*>(reinterpret_cast<uint8_t*>(s.pixels) + ptrdiff_t(row) * s.pitch) + d.left;
      int32_t n = d.right - d.left;
      if (keyed) {
        for (int32_t i = 0; i < n; ++i)
          if (from[i] != key) to[i] = from[i];
      } else {
        std::memcpy(to, from, size_t(n) * 2);
      }
    }
  }
  if (!inPass && !wasLocked) qd_UnlockPixels(port);
}

}  // namespace

namespace {
void PutU32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  b[at] = uint8_t(v);
  b[at + 1] = uint8_t(v >> 8);
  b[at + 2] = uint8_t(v >> 16);
  b[at + 3] = uint8_t(v >> 24);
}
}  // namespace

std::vector<uint8_t> gdg_EncodeFile(const std::vector<GdgSet>& sets) {
  size_t size = kGdgHeaderSize + sets.size() * kGdgSetEntrySize;
  for (const GdgSet& s : sets) {
    size += s.images.size() * kGdgImageEntrySize;
    for (const GdgImage& im : s.images) size += size_t(im.width) * size_t(im.height) * 2;
  }
  std::vector<uint8_t> b(size, 0);
  PutU32(b, 8, uint32_t(sets.size()));
  size_t at = kGdgHeaderSize + sets.size() * kGdgSetEntrySize;
  for (size_t i = 0; i < sets.size(); ++i) {
    size_t e = kGdgHeaderSize + i * kGdgSetEntrySize;
    std::memcpy(&b[e], sets[i].name, sizeof sets[i].name);
    PutU32(b, e + 36, uint32_t(sets[i].images.size()));
    PutU32(b, e + 40, uint32_t(at));
    size_t table = at;
    at += sets[i].images.size() * kGdgImageEntrySize;
    for (size_t n = 0; n < sets[i].images.size(); ++n) {
      const GdgImage& im = sets[i].images[n];
      size_t t = table + n * kGdgImageEntrySize;
      PutU32(b, t, uint32_t(im.width));
      PutU32(b, t + 4, uint32_t(im.height));
      PutU32(b, t + 12, uint32_t(at));
      for (size_t p = 0; p < size_t(im.width) * size_t(im.height); ++p) {
        uint16_t px = p < im.pixels.size() ? im.pixels[p] : 0x7FFF;
        b[at + 2 * p] = uint8_t(px);
        b[at + 2 * p + 1] = uint8_t(px >> 8);
      }
      at += size_t(im.width) * size_t(im.height) * 2;
    }
  }
  return b;
}

void gdg_LoadGraphics(int32_t which) {
  const char* name = which == kGraphicsScreens ? "ScrnGadg.gdg" : which == kGraphicsBattle ? "GameGadg.gdg" : nullptr;
  if (!name) {
    Fatal7("");
    return;
  }
  // The new file is checked before the mapped one is let go, so that a file that cannot be used
  // leaves the current one in place; the two files are never mapped together.
  std::string path = GraphicsPath(name);
  if (!Mappable(path)) {
    Fatal7(path.c_str());
    return;
  }
  gdg_UnloadGraphics();
  bool convert = !dd_Is555();
  std::unique_ptr<AutoMemoryMap> map = MapFile(name, convert, &path);
  if (!map) {
    Fatal7(path.c_str());
    return;
  }
  auto* base = static_cast<uint8_t*>(map->Data());
  size_t size = size_t(std::max(map->Size(), 0));
  g_gfx.map = std::move(map);
  Attach(base, size, convert);
  g_gfx.which = which;
}

void gdg_UnloadGraphics() {
  g_gfx.map.reset();
  gdg_ClearGraphics();
}

void gdg_ClearGraphics() {
  g_gfx.base = nullptr;
  g_gfx.size = 0;
  g_gfx.header = nullptr;
  g_gfx.sets = nullptr;
  g_gfx.setCount = 0;
  g_gfx.which = -1;
}

void gdg_UseGraphicsBytes(uint8_t* bytes, size_t size, bool convert565) {
  g_gfx.map.reset();
  Attach(bytes, size, convert565);
  g_gfx.which = bytes ? kGraphicsScreens : -1;
}

int32_t gdg_LoadedFile() { return g_gfx.base ? g_gfx.which : -1; }
uint32_t gdg_SetCount() { return g_gfx.setCount; }

const uint8_t* gdg_ImageTable(uint32_t set) {
  const uint8_t* e = SetEntry(set);
  if (!e) return nullptr;
  uint32_t table = le::U32(e + 40);
  return table < g_gfx.size ? g_gfx.base + table : nullptr;
}

const uint16_t* gdg_ImagePixels(uint32_t set, uint32_t n) { return Lookup(set, n).pixels; }

uint64_t gdg_ImageSize(uint32_t set, uint32_t n) {
  const uint8_t* e = ImageEntry(set, n);
  if (!e) return 0;
  return uint64_t(le::U32(e) & 0xFFFF) | (uint64_t(le::U32(e + 4) & 0xFFFF) << 32);
}

void gdg_GetImageEntry(uint32_t set, uint32_t n, ImageSize* out) {
  uint64_t s = gdg_ImageSize(set, n);
  out->width = int32_t(s & 0xFFFFFFFF);
  out->height = int32_t(s >> 32);
}

void gdg_GetImageRect(uint32_t set, Rect* out) {
  ImageSize s;
  gdg_GetImageEntry(set, 0, &s);
  *out = Rect{0, 0, s.width, s.height};
}

uint32_t gdg_ImageCount(uint32_t set) {
  const uint8_t* e = SetEntry(set);
  return e ? le::U32(e + 36) : 0;
}

void gdg_DrawImage(DrawingPort* port, uint32_t set, int32_t x, int32_t y, uint32_t n, int32_t keyed) {
  if (keyed) {
    gdg_DrawImageKeyed(port, set, x, y, n);
    return;
  }
  ImageRef img = Lookup(set, n);
  CopyImage(port, img, Rect{0, 0, img.width, img.height}, x, y, false);
}

void gdg_DrawImageKeyed(DrawingPort* port, uint32_t set, int32_t x, int32_t y, uint32_t n) {
  ImageRef img = Lookup(set, n);
  CopyImage(port, img, Rect{0, 0, img.width, img.height}, x, y, true);
}

void gdg_DrawImagePart(DrawingPort* port, uint32_t set, const Rect& part, int32_t x, int32_t y) {
  CopyImage(port, Lookup(set, 0), part, x + part.left, y + part.top, false);
}

void gdg_DrawImagePartKeyed(DrawingPort* port, uint32_t set, const Rect& part, int32_t x, int32_t y) {
  CopyImage(port, Lookup(set, 0), part, x + part.left, y + part.top, true);
}

void gdg_SetLayoutOrigin(int32_t x, int32_t y) { g_origin = LayoutPoint{x, y}; }
LayoutPoint gdg_LayoutOrigin() { return g_origin; }
void gdg_ClearLayoutOrigin() { g_origin = LayoutPoint{0, 0}; }

bool gdg_HitPixel(int32_t x, int32_t y, const Gadget* g) {
  if (!g) return false;
  if (!g->transparent) return true;
  uint32_t n = (g->kind == kGadgetShapedPicture || g->kind == kGadgetShapedPictureAlt) ? 0 : uint32_t(g->currentImage);
  ImageRef img = Lookup(g->imageSet, n);
  if (!img.pixels) return false;
  int32_t px = x - g->rect.left, py = y - g->rect.top;
  if (px < 0 || py < 0 || px >= img.width || py >= img.height) return false;
  return img.pixels[size_t(py) * img.width + px] != DisplayKey();
}

bool gdg_HitPixel(InputPoint point, const Gadget* g) { return gdg_HitPixel(point.x, point.y, g); }
