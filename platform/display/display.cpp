// Display stand-in: memory surfaces in the display's 16-bit layout, mode list, colour-keyed and
// stretching copies, one clip list per clipper, lost surfaces on request, presentation of the primary.
#include "platform/display/display.h"

#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <thread>

#include "platform/gdi/gdi.h"
#include "platform/loader/loader.h"
#include "platform/thread/thread.h"
#include "platform/window/window.h"

namespace pf {
namespace {

// Any value other than exactly 555, including an unset or empty variable, selects the 5-6-5
// layout.
bool FormatFromEnvironment() {
  const char* v = std::getenv("QV5_DISPLAY_FORMAT");
  return !(v && std::strcmp(v, "555") == 0);
}

// Unset, empty and "0" all mean not headless. The variable is read again on each call, so a change
// takes effect at once.
bool Headless() {
  const char* v = std::getenv("QV5_HEADLESS");
  return v && *v && std::strcmp(v, "0") != 0;
}

class MemSurface;
class Clipper;

// Shared by the device, its surfaces and the dsp_ functions. The surface pointers in it are not
// owned: surfaces live by their own reference counts and take themselves out when destroyed.
struct State {
  bool rgb565 = FormatFromEnvironment();
  std::vector<DdModeInfo> modes;  // empty: the desktop's list
  // One pending code per operation name; arming the same name again replaces the earlier code.
  std::map<std::string, int32_t> failNext;
  DspStats stats;
  std::set<MemSurface*> surfaces;
  // The most recently created primary, or null. Only this surface is ever presented.
  MemSurface* primary = nullptr;
  // Stays true while a change waits for the rate limit, and is cleared only when a frame really
  // goes out.
  bool primaryChanged = false;
  uint64_t lastPresent = 0;  // clk_Counter of the last present
  // A width of 0 means no mode has been set yet, and CreateSurface then refuses a primary.
  uint32_t modeWidth = 0, modeHeight = 0;
  bool exclusive = false;
};

// Built on first use, which is also when the format variable is read.
State& S() {
  static State s;
  return s;
}

// Consumes an injected failure for the operation, if one is pending.
int32_t Injected(const char* operation) {
  // The entry is erased as it is read, so one arming fails one call. Callers test the result for
  // nonzero, which means an armed code of 0 is used up without any effect.
  auto& f = S().failNext;
  auto it = f.find(operation);
  if (it == f.end()) return kDdOk;
  int32_t code = it->second;
  f.erase(it);
  return code;
}

// Headless, or before SDL video is up, the limit stays at 1280 x 1024: 1600 x 1200 drops out and
// the other five sizes give ten modes, one 16-bit and one 32-bit each.
std::vector<DdModeInfo> DesktopModes() {
  uint32_t maxW = 1280, maxH = 1024;
  if (!Headless() && SDL_WasInit(SDL_INIT_VIDEO)) {
    SDL_DisplayMode dm;
    if (SDL_GetDesktopDisplayMode(0, &dm) == 0 && dm.w > 0 && dm.h > 0) {
      maxW = uint32_t(dm.w);
      maxH = uint32_t(dm.h);
    }
  }
  static const uint32_t sizes[][2] = {{640, 480}, {800, 600}, {1024, 768}, {1152, 864}, {1280, 1024}, {1600, 1200}};
  std::vector<DdModeInfo> out;
  for (auto& s : sizes) {
    // The window scales the display to fit, so 800 x 600 is always offered.
    bool fits = (s[0] <= maxW && s[1] <= maxH) || (s[0] <= 800 && s[1] <= 600);
    if (!fits) continue;
    out.push_back({s[0], s[1], 16, 60});
    out.push_back({s[0], s[1], 32, 60});
  }
  return out;
}

// A list set through dsp_SetModes wins; otherwise the desktop's list is built once and kept, so a
// later change of desktop size is not noticed. The result is a reference, so the list must not be
// replaced while a caller walks it.
const std::vector<DdModeInfo>& Modes() {
  static std::vector<DdModeInfo> desktop;
  if (!S().modes.empty()) return S().modes;
  if (desktop.empty()) desktop = DesktopModes();
  return desktop;
}

DdPixelFormat FormatOf(bool rgb565) {
  DdPixelFormat f;
  f.flags = kDdpfRgb;
  f.rgbBitCount = 16;
  if (rgb565) {
    f.redMask = 0xF800;
    f.greenMask = 0x07E0;
    f.blueMask = 0x001F;
  } else {
    f.redMask = 0x7C00;
    f.greenMask = 0x03E0;
    f.blueMask = 0x001F;
  }
  return f;
}

// Rectangles are half-open: right may equal w and bottom may equal h. Empty or inverted rectangles
// are rejected, so the copy code can divide by their width and height.
bool Inside(const DdRect& r, int32_t w, int32_t h) {
  return r.left >= 0 && r.top >= 0 && r.right <= w && r.bottom <= h && r.left < r.right && r.top < r.bottom;
}

void Present(bool force);

constexpr int32_t kPrefetchRows = 4;

// Drops one reference of a stand-in object, deleting it with the last.
template <typename Object>
uint32_t ReleaseRef(Object* object) {
  // Objects start with one reference, held by their creator. A return of 0 means the object is
  // gone and must not be touched again.
  if (--object->refs > 0) return object->refs;
  delete object;
  return 0;
}
// A change held back by the rate limit goes out with the next display call after the limit.
void PresentIfDue();

class Clipper final : public DisplayClipper {
 public:
  int32_t SetClipList(const DdRegion* region, uint32_t flags) override {
    if (int32_t e = Injected("SetClipList")) return e;
    if (flags) return kDdErrInvalidParams;
    // No list and an empty list differ: after a null region Blt fails with kDdErrNoClipList, while
    // a region without rectangles lets Blt succeed and draw nothing.
    hasList = region != nullptr;
    rects = region ? region->rects : std::vector<DdRect>{};
    return kDdOk;
  }
  uint32_t Release() override { return ReleaseRef(this); }
  uint32_t refs = 1;
  bool hasList = false;
  std::vector<DdRect> rects;
};

// A surface is either free, locked or lent out through a device context. Lock, GetDC and both
// copies refuse it as busy until the matching Unlock or ReleaseDC.
class MemSurface final : public DisplaySurface {
 public:
  MemSurface(int32_t w, int32_t h, bool primary, bool rgb565)
      : width(w), height(h), isPrimary(primary), rgb565(rgb565) {
    // Rows are padded to 64 bytes so that callers must honour the pitch.
    pitch = ((w * 2 + 63) / 64) * 64;
    // The pitch counts bytes and the pixels are 16-bit, hence the halving. A row of 810 pixels
    // needs 1620 bytes, is padded to 1664 and so takes 832 elements.
    pixels.assign(size_t(pitch / 2) * size_t(h), 0);
    S().surfaces.insert(this);
    S().stats.liveSurfaces++;
  }
  ~MemSurface() override {
    // The context points into this surface's pixels, so one still held has to go before they are
    // freed.
    if (dc) gdi_DeleteDC(dc);
    if (clipper) clipper->Release();
    S().surfaces.erase(this);
    S().stats.liveSurfaces--;
    // Present reads through this pointer, so it must not outlive the surface. If a newer primary
    // has taken over, it is left alone.
    if (S().primary == this) S().primary = nullptr;
  }

  int32_t GetPixelFormat(DdPixelFormat* format) override {
    if (!format) return kDdErrInvalidParams;
    *format = FormatOf(rgb565);
    return kDdOk;
  }
  int32_t GetSurfaceDesc(DdSurfaceDesc* desc) override {
    if (int32_t e = Injected("GetSurfaceDesc")) return e;
    if (!desc || desc->size != 124) return kDdErrInvalidParams;
    desc->flags = kDdsdCaps | kDdsdWidth | kDdsdHeight | kDdsdPitch | kDdsdPixelFormat;
    desc->width = uint32_t(width);
    desc->height = uint32_t(height);
    desc->pitch = pitch;
    desc->pixelFormat = FormatOf(rgb565);
    desc->caps = isPrimary ? kDdsCapsPrimarySurface : (kDdsCapsOffscreenPlain | kDdsCapsSystemMemory);
    desc->srcBltKey = key;
    // Only Lock hands out a pixel pointer, and it fills this in after calling here.
    desc->memory = nullptr;
    return kDdOk;
  }
  int32_t SetColorKey(uint32_t flags, const DdColorKey* k) override {
    if (int32_t e = Injected("SetColorKey")) return e;
    if (flags != kDdckeySrcBlt) return kDdErrInvalidParams;
    // A null key turns keying off; the old key value stays stored but Copy ignores it.
    hasKey = k != nullptr;
    if (k) key = *k;
    return kDdOk;
  }
  int32_t Lock(const DdRect* rect, DdSurfaceDesc* desc, uint32_t flags, void*) override {
    // Sends out a change the rate limit held back, before the caller starts to alter the pixels
    // again.
    PresentIfDue();
    if (int32_t e = Injected("Lock")) return e;
    if (!desc || desc->size != 124) return kDdErrInvalidParams;
    if (lost) return kDdErrSurfaceLost;
    if (locked || dcHeld) return kDdErrSurfaceBusy;
    int32_t x = 0, y = 0;
    if (rect) {
      if (!Inside(*rect, width, height)) return kDdErrInvalidRect;
      x = rect->left;
      y = rect->top;
    }
    GetSurfaceDesc(desc);
    // Must follow GetSurfaceDesc, which nulls the pointer. It addresses the rectangle's top-left
    // pixel: with a pitch of 1600 bytes, left 10 and top 2 give element 2 * 800 + 10 = 1610. The
    // pitch still spans a whole surface row.
    desc->memory = pixels.data() + size_t(y) * size_t(pitch / 2) + size_t(x);
    locked = true;
    return kDdOk;
  }
  int32_t Unlock(const DdRect*) override {
    if (int32_t e = Injected("Unlock")) return e;
    if (!locked) return kDdErrNotLocked;
    locked = false;
    // For the primary, the end of a lock counts as a finished change and may present it.
    Changed();
    return kDdOk;
  }
  int32_t GetDC(void** out) override {
    PresentIfDue();
    if (int32_t e = Injected("GetDC")) return e;
    if (!out) return kDdErrInvalidParams;
    if (lost) return kDdErrSurfaceLost;
    if (locked || dcHeld) return kDdErrSurfaceBusy;
    // A fresh context per pass, as the platform gives: nothing stays selected between passes.
    dc = gdi_CreateDC(pixels.data(), width, height, pitch, rgb565);
    if (!dc) return kDdErrCantCreateDC;
    dcHeld = true;
    *out = dc;
    return kDdOk;
  }
  int32_t ReleaseDC(void* d) override {
    if (int32_t e = Injected("ReleaseDC")) return e;
    // Only the context handed out by the last GetDC is accepted, and only once.
    if (!dcHeld || d != dc) return kDdErrNoDC;
    dcHeld = false;
    gdi_DeleteDC(dc);
    dc = nullptr;
    Changed();
    return kDdOk;
  }
  int32_t Blt(const DdRect* dst, DisplaySurface* srcIf, const DdRect* srcRect, uint32_t flags, const void*) override {
    PresentIfDue();
    // Counted before any check, so failed calls show up in the statistics too.
    S().stats.blt++;
    S().stats.lastBltFlags = flags;
    if (int32_t e = Injected("Blt")) return e;
    auto* src = static_cast<MemSurface*>(srcIf);
    if (!src) return kDdErrInvalidParams;
    if (lost || src->lost) return kDdErrSurfaceLost;
    if (locked || dcHeld || src->locked || src->dcHeld) return kDdErrSurfaceBusy;
    DdRect d = dst ? *dst : DdRect{0, 0, width, height};
    DdRect s = srcRect ? *srcRect : DdRect{0, 0, src->width, src->height};
    // The source must lie wholly inside its surface even when a clipper is set; only the
    // destination may be cut.
    if (!Inside(s, src->width, src->height)) return kDdErrInvalidRect;
    if (d.left >= d.right || d.top >= d.bottom) return kDdErrInvalidRect;
    bool keyed = (flags & kDdbltKeySrc) != 0;
    if (clipper) {
      // With a clipper the destination may hang over the surface's edge, as each piece is cut to
      // the list and to the surface. Without one it must fit completely.
      if (!clipper->hasList) return kDdErrNoClipList;
      for (const DdRect& c : clipper->rects) {
        // Intersects destination, clip rectangle and surface. On a 640-wide surface, a destination
        // from 600 to 700 is written from 600 to 640 only; Copy still gets the full destination,
        // so the scale does not change.
        DdRect a{std::max({d.left, c.left, 0}), std::max({d.top, c.top, 0}), std::min({d.right, c.right, width}),
                 std::min({d.bottom, c.bottom, height})};
        if (a.left < a.right && a.top < a.bottom) Copy(d, a, *src, s, keyed);
      }
    } else {
      if (!Inside(d, width, height)) return kDdErrInvalidRect;
      Copy(d, d, *src, s, keyed);
    }
    Changed();
    return kDdOk;
  }
  int32_t BltFast(uint32_t x, uint32_t y, DisplaySurface* srcIf, const DdRect* srcRect, uint32_t flags) override {
    PresentIfDue();
    S().stats.bltFast++;
    S().stats.lastBltFastFlags = flags;
    if (int32_t e = Injected("BltFast")) return e;
    auto* src = static_cast<MemSurface*>(srcIf);
    if (!src) return kDdErrInvalidParams;
    if (clipper) return kDdErrBltFastCantClip;
    if (lost || src->lost) return kDdErrSurfaceLost;
    if (locked || dcHeld || src->locked || src->dcHeld) return kDdErrSurfaceBusy;
    DdRect s = srcRect ? *srcRect : DdRect{0, 0, src->width, src->height};
    if (!Inside(s, src->width, src->height)) return kDdErrInvalidRect;
    // Bounding x and y while they are unsigned keeps the signed sums below from overflowing for
    // huge values.
    if (x > uint32_t(width) || y > uint32_t(height)) return kDdErrInvalidRect;
    // The destination takes the source's size, so this path never scales.
    DdRect d{int32_t(x), int32_t(y), int32_t(x) + (s.right - s.left), int32_t(y) + (s.bottom - s.top)};
    if (!Inside(d, width, height)) return kDdErrInvalidRect;
    Copy(d, d, *src, s, (flags & kDdbltFastSrcColorKey) != 0);
    Changed();
    return kDdOk;
  }
  int32_t Restore() override {
    S().stats.restores++;
    // A surface marked lost three times over recovers on the third call. The result is kDdOk even
    // while it is still lost, so callers learn the truth from IsLost. The pixels are left as they
    // were.
    if (lost && --lostTimes <= 0) lost = false;
    return kDdOk;
  }
  int32_t IsLost() override { return lost ? kDdErrSurfaceLost : kDdOk; }
  int32_t SetClipper(DisplayClipper* c) override {
    if (int32_t e = Injected("SetClipper")) return e;
    auto* cl = static_cast<Clipper*>(c);
    // The new reference is taken before the old one is dropped; otherwise setting the same clipper
    // again could delete it in between. Null just detaches the current one.
    if (cl) cl->refs++;
    if (clipper) clipper->Release();
    clipper = cl;
    return kDdOk;
  }
  uint32_t Release() override { return ReleaseRef(this); }

  // Copies src rectangle s, scaled onto destination rectangle d, writing only the part a of d.
  void Copy(const DdRect& d, const DdRect& a, const MemSurface& src, const DdRect& s, bool keyed) {
    const int32_t dw = d.right - d.left, dh = d.bottom - d.top;
    const int32_t sw = s.right - s.left, sh = s.bottom - s.top;
    const size_t srcRow = size_t(src.pitch / 2), dstRow = size_t(pitch / 2);
    const uint16_t lo = uint16_t(src.key.low), hi = uint16_t(src.key.high);
    // Asking for a keyed copy from a source without a key gives a plain copy.
    keyed = keyed && src.hasKey;
    std::vector<uint16_t> overlapCopy;
    const uint16_t* from = src.pixels.data();
    // Without the snapshot, overlapping rectangles would read pixels this same copy had already
    // written.
    if (&src == this) {  // copying within one surface: read from a snapshot
      overlapCopy = src.pixels;
      from = overlapCopy.data();
    }
    for (int32_t y = a.top; y < a.bottom; ++y) {
      // Picks the nearest source row at or above the scaled position: 100 rows onto 200 puts row
      // 51 at source row 25. Offsets count from d, not a, so separately clipped pieces line up.
      // The 64-bit product avoids overflow.
      const int32_t sy = s.top + int32_t(int64_t(y - d.top) * sh / dh);
      const uint16_t* srow = from + size_t(sy) * srcRow;
      uint16_t* drow = pixels.data() + size_t(y) * dstRow;
      // Only the widths need to match here; a different height is already handled by the choice of
      // source row.
      if (dw == sw) {
        const uint16_t* in = srow + s.left + (a.left - d.left);
        uint16_t* out = drow + a.left;
        const int32_t n = a.right - a.left;
        if (!keyed) {
          // Rows of a wide source lie a page or more apart, where the hardware's prefetch stops:
          // the rows ahead are asked for while this one is copied.
          if (y + kPrefetchRows < a.bottom) {
            const char* ahead = reinterpret_cast<const char*>(in + size_t(kPrefetchRows) * srcRow);
            for (int32_t b = 0; b < n * 2; b += 64) __builtin_prefetch(ahead + b);
          }
          std::memcpy(out, in, size_t(n) * 2);
        } else {
          // Written as a select so that the loop vectorises.
          for (int32_t i = 0; i < n; ++i) {
            const uint16_t p = in[i];
            // Both ends of the key range are inclusive. A keyed pixel writes the destination's own
            // value back, leaving it unchanged.
            out[i] = (p >= lo && p <= hi) ? out[i] : p;
          }
        }
        continue;
      }
      for (int32_t x = a.left; x < a.right; ++x) {
        // The same rule as for rows: 320 columns onto 640 puts column 5 at source column 2.
        const int32_t sx = s.left + int32_t(int64_t(x - d.left) * sw / dw);
        const uint16_t p = srow[sx];
        if (keyed && p >= lo && p <= hi) continue;
        drow[x] = p;
      }
    }
  }

  void Changed() {
    // Offscreen surfaces and a primary that has since been replaced never reach the window.
    if (!isPrimary || S().primary != this) return;
    S().primaryChanged = true;
    Present(false);
  }

  uint32_t refs = 1;
  int32_t width, height, pitch = 0;
  bool isPrimary;
  bool rgb565;
  // Sized once in the constructor and never resized, because Lock and GetDC give out pointers into
  // it.
  std::vector<uint16_t> pixels;
  bool hasKey = false;
  DdColorKey key;
  bool locked = false, dcHeld = false;
  GdiDC* dc = nullptr;
  bool lost = false;
  // Restore calls still needed before the surface counts as recovered.
  int lostTimes = 0;
  // Holds one reference of its own, given back on replacement or destruction.
  Clipper* clipper = nullptr;
};

void Present(bool force) {
  State& s = S();
  if (!s.primary || !s.primaryChanged) return;
  // The program's clock: a scripted headless run presents the same frames however busy the machine.
  const uint64_t now = clk_Counter();
  // At most one unforced present per hundredth of a second. With changes at 0, 4 and 12 ms after a
  // long pause, the first goes out, the second is held and the third shows both. Returning here
  // leaves primaryChanged set, so nothing is lost. A lastPresent of 0 means no frame yet.
  if (!force && s.lastPresent && now - s.lastPresent < clk_Frequency() / 100) return;
  s.lastPresent = now;
  s.primaryChanged = false;
  s.stats.presents++;
  MemSurface* p = s.primary;
  win_Present(p->pixels.data(), p->width, p->height, p->pitch, p->rgb565);
}

void PresentIfDue() {
  if (S().primaryChanged) Present(false);
}

// Both interfaces belong to one object with one reference count, so each pointer obtained needs
// its own Release.
class Device final : public DisplayDevice, public DisplayDevice4 {
 public:
  int32_t QueryInterface(const DdGuid& id, void** out) override {
    if (int32_t e = Injected("QueryInterface")) return e;
    if (!out) return kDdErrInvalidParams;
    if (std::memcmp(&id, &kDisplayDevice4Id, sizeof id) != 0) return kDdErrNoInterface;
    refs++;
    *out = static_cast<DisplayDevice4*>(this);
    return kDdOk;
  }
  uint32_t Release() override { return ReleaseRef(this); }
  int32_t SetCooperativeLevel(void*, uint32_t flags) override {
    if (int32_t e = Injected("SetCooperativeLevel")) return e;
    bool fullscreen = flags & kDdsclFullscreen, exclusive = flags & kDdsclExclusive;
    // Fullscreen and exclusive are accepted only together; with neither, the normal flag is
    // required.
    if (fullscreen != exclusive) return kDdErrInvalidParams;
    if (!fullscreen && !(flags & kDdsclNormal)) return kDdErrInvalidParams;
    S().exclusive = exclusive;
    S().stats.cooperativeLevel = int(flags);
    return kDdOk;
  }
  int32_t EnumDisplayModes(uint32_t, const DdSurfaceDesc*, void* context, DdEnumModesCallback cb) override {
    if (!cb) return kDdErrInvalidParams;
    for (const DdModeInfo& m : Modes()) {
      DdSurfaceDesc d;
      d.flags = kDdsdWidth | kDdsdHeight | kDdsdPitch | kDdsdPixelFormat;
      d.width = m.width;
      d.height = m.height;
      d.refreshRate = m.refreshRate;
      // Plain row size without padding, such as 1280 bytes for 640 pixels at 16 bits. Real
      // surfaces may have a larger pitch.
      d.pitch = int32_t(m.width * m.bitsPerPixel / 8);
      d.pixelFormat = FormatOf(S().rgb565);
      d.pixelFormat.rgbBitCount = m.bitsPerPixel;
      if (m.bitsPerPixel != 16) {
        d.pixelFormat.redMask = 0xFF0000;
        d.pixelFormat.greenMask = 0xFF00;
        d.pixelFormat.blueMask = 0xFF;
      }
      // A zero return from the callback ends the enumeration early, which still counts as success.
      if (!cb(&d, context)) break;
    }
    return kDdOk;
  }
  int32_t SetDisplayMode(uint32_t w, uint32_t h, uint32_t bpp, uint32_t, uint32_t flags) override {
    S().stats.setDisplayMode++;
    if (int32_t e = Injected("SetDisplayMode")) return e;
    // SetCooperativeLevel with the exclusive flag has to come first.
    if (!S().exclusive) return kDdErrNoExclusiveMode;
    bool listed = false;
    // The refresh rate is not compared; size and depth decide.
    for (const DdModeInfo& m : Modes()) listed |= m.width == w && m.height == h && m.bitsPerPixel == bpp;
    if (!listed || flags) return kDdErrInvalidMode;
    S().modeWidth = w;
    S().modeHeight = h;
    S().stats.modeWidth = w;
    S().stats.modeHeight = h;
    // A mode change makes the existing primary lost until one Restore. It keeps its old size; the
    // new size applies to a primary created afterwards.
    if (S().primary) S().primary->lost = true, S().primary->lostTimes = 1;
    return kDdOk;
  }
  int32_t CreateSurface(const DdSurfaceDesc* desc, DisplaySurface** out, void* outer) override {
    if (int32_t e = Injected("CreateSurface")) return e;
    if (!desc || !out || outer || desc->size != 124 || !(desc->flags & kDdsdCaps)) return kDdErrInvalidParams;
    *out = nullptr;
    if (desc->caps & kDdsCapsPrimarySurface) {
      // The primary takes its size from the current mode and ignores the description's, so
      // SetDisplayMode must have succeeded before.
      if (S().modeWidth == 0) return kDdErrNoExclusiveMode;
      auto* p = new MemSurface(int32_t(S().modeWidth), int32_t(S().modeHeight), true, S().rgb565);
      S().primary = p;
      *out = p;
      return kDdOk;
    }
    if ((desc->flags & (kDdsdWidth | kDdsdHeight)) != (kDdsdWidth | kDdsdHeight)) return kDdErrInvalidParams;
    // The upper limit also keeps the pitch and pixel count arithmetic well within range.
    if (desc->width == 0 || desc->height == 0 || desc->width > 8192 || desc->height > 8192) return kDdErrInvalidParams;
    *out = new MemSurface(int32_t(desc->width), int32_t(desc->height), false, S().rgb565);
    return kDdOk;
  }
  int32_t CreateClipper(uint32_t flags, DisplayClipper** out, void* outer) override {
    if (int32_t e = Injected("CreateClipper")) return e;
    if (!out || outer || flags) return kDdErrInvalidParams;
    *out = new Clipper;
    return kDdOk;
  }
  int32_t WaitForVerticalBlank(uint32_t flags, void*) override {
    if (flags != kDdWaitVbBlockBegin) return kDdErrInvalidParams;
    // Forced, so a waiting change is shown whatever the rate limit says.
    Present(true);
    if (Headless()) return kDdOk;
    using namespace std::chrono;
    auto now = steady_clock::now().time_since_epoch();
    auto frame = microseconds(16667);
    // Sleeps to the next multiple of 16667 microseconds on the steady clock: 10000 into a frame
    // leaves 6667. Headless runs return above and never wait.
    std::this_thread::sleep_for(frame - duration_cast<microseconds>(now) % frame);
    return kDdOk;
  }
  uint32_t refs = 1;
};

int32_t Create(const DdGuid* driver, DisplayDevice** out, void* outer) {
  if (int32_t e = Injected("Create")) return e;
  if (!out || outer || driver) return kDdErrInvalidParams;
  *out = new Device;
  return kDdOk;
}

void* Lookup(const char* name, int ordinal) {
  // Found by name only; a lookup without a name gets null whatever the ordinal.
  if (name && std::strcmp(name, "DirectDrawCreate") == 0) return reinterpret_cast<void*>(&Create);
  return nullptr;
}

// Its constructor runs during static initialisation, registering the built-in library without an
// explicit call.
struct AutoRegister {
  AutoRegister() { dsp_Register(); }
} autoRegister;

}  // namespace

void dsp_Register() { ldr_RegisterBuiltin("ddraw.dll", &Lookup); }
void dsp_Unregister() { ldr_UnregisterBuiltin("ddraw.dll"); }
// An empty list goes back to the desktop's modes.
void dsp_SetModes(const std::vector<DdModeInfo>& modes) { S().modes = modes; }
// Affects surfaces created from now on; existing ones keep the layout they were made with.
void dsp_SetFormat565(bool rgb565) { S().rgb565 = rgb565; }
bool dsp_Format565() { return S().rgb565; }
// The name must match the string the method passes to Injected, such as "Blt". It stays pending
// until that operation is called.
void dsp_FailNext(const char* operation, int32_t code) { S().failNext[operation] = code; }
// Reaches only surfaces alive now; each then needs that many Restore calls, and a count of 1 or
// less needs one.
void dsp_MarkAllLost(int times) {
  for (MemSurface* s : S().surfaces) {
    s->lost = true;
    s->lostTimes = times;
  }
}
DspStats dsp_Stats() { return S().stats; }
void dsp_ResetStats() {
  // The live count follows construction and destruction, so clearing it would make it negative
  // once existing surfaces are released.
  int live = S().stats.liveSurfaces;
  S().stats = DspStats{};
  S().stats.liveSurfaces = live;
}

bool dsp_ReadPrimary(std::vector<uint16_t>* pixels, int32_t* width, int32_t* height) {
  MemSurface* p = S().primary;
  if (!p || !pixels) return false;
  // The result is tightly packed: the row padding is dropped, so a row is exactly width pixels
  // long.
  pixels->resize(size_t(p->width) * size_t(p->height));
  for (int32_t y = 0; y < p->height; ++y)
    std::memcpy(pixels->data() + size_t(y) * size_t(p->width), p->pixels.data() + size_t(y) * size_t(p->pitch / 2),
                size_t(p->width) * 2);
  if (width) *width = p->width;
  if (height) *height = p->height;
  return true;
}

// Skips the rate limit, but does nothing when the primary has not changed since the last present.
void dsp_Flush() { Present(true); }

}  // namespace pf
