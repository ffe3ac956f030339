// The display: start-up, the mode list, mode switches, the primary surface, off-screen surfaces,
// locks, device contexts, copies and clipping. Every failure not handled here is fatal.
#include "gen/ids.h"
#include "shell/dd.h"

#include "shell/dd_calls.h"
#include "shell/dlg.h"
#include "shell/pref.h"
#include "platform/loader/loader.h"

namespace {

// Restores tried on a surface that stays lost before the failure counts as fatal.
constexpr int kLostRetries = 3;

// The whole state of the display layer, in one record. A non-null directDraw4 marks the device as
// ready, and EnsureDirectDraw and dd_Shutdown both go by it. The mode list and the clipper are
// owned here; the clip data of the primary may be borrowed.
struct Display {
  pf::Module* library = nullptr;
  pf::DisplayCreateFn create = nullptr;
  pf::DisplayDevice* directDraw = nullptr;
  pf::DisplayDevice4* directDraw4 = nullptr;
  pf::DisplayClipper* clipper = nullptr;
  DisplayMode* modes = nullptr;
  Surface primary;
  pf::DdPixelFormat primaryFormat;
  // Decided in dd_Init from the colour masks of the first primary surface; until then conversions
  // work in 5-5-5.
  bool is555 = true;
  bool primaryClipShared = false;  // primary.clipData is the primary port's buffer
  // The stored preference as dd_Init read it, with a width of 0 standing for the largest mode. The
  // size actually shown is in primary.width and primary.height.
  int32_t screenWidth = 1024;
  int32_t screenHeight = 768;
};

Display g;

// Ends the program with the text of a display result code; false for the caller to return.
bool Fatal(int32_t code) {
  dlg_FatalError(dd_ErrorText(code));
  return false;
}

// Invalidates every DisplayMode pointer handed out so far, since those point into this list.
void FreeModes() {
  while (g.modes) {
    DisplayMode* next = g.modes->next;
    delete g.modes;
    g.modes = next;
  }
}

// Called by the enumeration once for each mode. Returning 1 asks for the next mode, so unsuitable
// ones are passed over without ending the enumeration. Only 16-bit RGB modes of at least 800 by
// 600 get into the list.
int32_t CollectMode(const pf::DdSurfaceDesc* d, void*) {
  if (d->pixelFormat.rgbBitCount != 16 || !(d->pixelFormat.flags & pf::kDdpfRgb)) return 1;
  if (d->width < 800u || d->height < 600u) return 1;
  auto* node = new DisplayMode{d->width, d->height, 16, d->refreshRate, nullptr};
  // After the last node whose width is not greater; before the first when narrower than it.
  if (!g.modes || node->width < g.modes->width) {
    node->next = g.modes;
    g.modes = node;
    return 1;
  }
  // The list stays sorted by width, and equal widths keep the order of enumeration: a second
  // 800-wide mode goes behind the first and ahead of 1024.
  DisplayMode* after = g.modes;
  while (after->next && after->next->width <= node->width) after = after->next;
  node->next = after->next;
  after->next = node;
  return 1;
}

// Loads the module and finds its create entry; false (nothing shown) when either is missing.
bool LoadLibrary() {
  if (g.library) return true;
  g.library = pf::ldr_Open("ddraw.dll");
  if (!g.library) return false;
  g.create = reinterpret_cast<pf::DisplayCreateFn>(pf::ldr_Entry(g.library, "DirectDrawCreate"));
  if (!g.create) {
    // Closing the module again keeps the rule that a non-null library comes with a usable create
    // entry, which the early return above relies on.
    pf::ldr_Close(g.library);
    g.library = nullptr;
    return false;
  }
  return true;
}

// Creates the device and its working interface; false when the module is missing or on a
// (fatal) failure.
bool EnsureDirectDraw() {
  if (g.directDraw4) return true;
  if (!LoadLibrary()) return false;
  int32_t r = g.create(nullptr, &g.directDraw, nullptr);
  if (r != pf::kDdOk) return Fatal(r);
  void* out = nullptr;
  // The newer interface is a second reference to the device, so both pointers are kept and
  // dd_Shutdown releases both.
  r = g.directDraw->QueryInterface(pf::kDisplayDevice4Id, &out);
  if (r != pf::kDdOk) return Fatal(r);
  g.directDraw4 = static_cast<pf::DisplayDevice4*>(out);
  return true;
}

// Expects a mode from the current list, or null when the search found none. On false the caller
// must stop and not create a primary surface.
bool SetMode(const DisplayMode* mode) {
  if (!mode) {
    // The display lacks the size the program needs: the same way out as an empty list.
    ddc_MessageBoxStop(ddc_Text(kTextNoModes), ddc_Text(kTextCaptionError));
    ddc_Shutdown();
    return false;
  }
  int32_t r = g.directDraw4->SetDisplayMode(mode->width, mode->height, mode->bitsPerPixel, mode->refreshRate, 0);
  if (r != pf::kDdOk) return Fatal(r);
  return true;
}

// Can be called with no surface present, because each pointer is cleared once it is dealt with.
// Sizes and pitch keep their old values until dd_CreatePrimary writes new ones.
void ReleasePrimary() {
  // A screen clip set through the primary port belongs to that port's record.
  if (!g.primaryClipShared) delete g.primary.clipData;
  g.primary.clipData = nullptr;
  g.primaryClipShared = false;
  if (g.primary.surface) g.primary.surface->Release();
  g.primary.surface = nullptr;
}

pf::DdRect ToDd(const Rect& r) { return {r.left, r.top, r.right, r.bottom}; }

// Runs op again after restoring the surface while it reports a lost surface. A copy also
// restores its source, which restoring the destination alone would never bring back.
template <typename Op>
int32_t RetryLost(pf::DisplaySurface* restoreTarget, pf::DisplaySurface* source, Op op) {
  // The operation runs at most four times, once at first and once after each of three restores.
  // Any result other than a lost surface ends the loop at once.
  int32_t r = op();
  for (int tries = 0; r == pf::kDdErrSurfaceLost && tries < kLostRetries; ++tries) {
    restoreTarget->Restore();
    if (source && source->IsLost() != pf::kDdOk) source->Restore();
    r = op();
  }
  return r;
}

// Keeps the stand-in module linked in: the loader finds it by its registered name.
[[maybe_unused]] const auto kDisplayModule = &pf::dsp_Register;

}  // namespace

// Builds the list afresh on each call, so a mode pointer from an earlier search must not be used
// afterwards.
void dd_BuildModeList() {
  if (!EnsureDirectDraw()) return;
  FreeModes();
  g.directDraw4->EnumDisplayModes(0, nullptr, nullptr, &CollectMode);
  if (!g.modes) {
    ddc_MessageBoxStop(ddc_Text(kTextNoModes), ddc_Text(kTextCaptionError));
    ddc_Shutdown();
  }
}

const DisplayMode* dd_ModeList() { return g.modes; }

// Rebuilds the list, then takes the first mode of exactly this size. When there is none, *out is
// set to null, which SetMode reports.
bool dd_FindMode(int32_t width, int32_t height, DisplayMode** out) {
  dd_BuildModeList();
  DisplayMode* found = nullptr;
  for (DisplayMode* m = g.modes; m && !found; m = m->next)
    if (m->width == uint32_t(width) && m->height == uint32_t(height)) found = m;
  if (out) *out = found;
  return found != nullptr;
}

bool dd_LargestMode(uint32_t* width, uint32_t* height, DisplayMode** out) {
  dd_BuildModeList();
  DisplayMode* best = nullptr;
  uint32_t bw = 0, bh = 0;
  // A mode replaces the best so far only when neither dimension is smaller: after 1024 by 768, a
  // mode of 1280 by 720 is passed over. Of two modes of equal size the later one wins.
  for (DisplayMode* m = g.modes; m; m = m->next)
    if (m->width >= bw && m->height >= bh) {
      best = m;
      bw = m->width;
      bh = m->height;
    }
  if (width) {
    *width = bw;
    if (height) *height = bh;
  }
  if (out) *out = best;
  return best != nullptr;
}

bool dd_BestMenuMode(uint32_t* width, uint32_t* height, DisplayMode** out) {
  dd_BuildModeList();
  DisplayMode* best = g.modes;
  uint32_t bw = 0, bh = 0;
  // CollectMode keeps nothing below 800 by 600, so only a mode of exactly that size passes both
  // limits; the last such mode is chosen.
  for (DisplayMode* m = g.modes; m; m = m->next)
    if (m->width <= 800 && m->height <= 600 && m->width >= bw && m->height >= bh) {
      best = m;
      bw = m->width;
      bh = m->height;
    }
  if (width) *width = bw;
  if (height) *height = bh;
  if (out) *out = best;
  return true;
}

// The returned mode belongs to the list and is good only until the next rebuild.
DisplayMode* dd_ModeFor(int32_t width, int32_t height) {
  DisplayMode* mode = nullptr;
  if (width == 0)
    dd_LargestMode(nullptr, nullptr, &mode);
  else
    dd_FindMode(width, height, &mode);
  return mode;
}

bool dd_CreatePrimary() {
  pf::DdSurfaceDesc desc;
  desc.flags = pf::kDdsdCaps;
  desc.caps = pf::kDdsCapsPrimarySurface;
  int32_t r = g.directDraw4->CreateSurface(&desc, &g.primary.surface, nullptr);
  if (r != pf::kDdOk) return Fatal(r);
  // Reset first, so that if the query fails the format of an earlier primary surface is not taken
  // for this one.
  g.primaryFormat = pf::DdPixelFormat{};
  g.primary.surface->GetPixelFormat(&g.primaryFormat);  // result ignored
  g.primary.isPrimary = 1;
  pf::DdSurfaceDesc got;
  // Pitch and size come from the surface itself, not from the mode that was asked for.
  r = g.primary.surface->GetSurfaceDesc(&got);
  if (r != pf::kDdOk) return Fatal(r);
  g.primary.pitch = got.pitch;
  g.primary.width = int32_t(got.width);
  g.primary.height = int32_t(got.height);
  g.primary.clipData = nullptr;
  g.primary.pixels = nullptr;
  g.primary.dc = nullptr;
  g.primary.state = 0;
  return true;
}

bool dd_Init() {
  if (!LoadLibrary()) return false;
  if (!EnsureDirectDraw()) return false;
  // Full-screen exclusive use of the window is claimed before the first mode switch.
  int32_t r = g.directDraw4->SetCooperativeLevel(ddc_MainWindow(),
                                                 pf::kDdsclFullscreen | pf::kDdsclAllowReboot | pf::kDdsclExclusive);
  if (r != pf::kDdOk) return Fatal(r);
  g.screenWidth = ddc_PrefNumber(kPrefScreenX);
  g.screenHeight = ddc_PrefNumber(kPrefScreenY);
  DisplayMode* mode = nullptr;
  if (g.screenWidth != 0)
    dd_FindMode(g.screenWidth, g.screenHeight, &mode);
  else
    dd_LargestMode(nullptr, nullptr, &mode);
  if (!SetMode(mode)) return false;
  if (!dd_CreatePrimary()) return false;
  r = g.directDraw4->CreateClipper(0, &g.clipper, nullptr);
  if (r != pf::kDdOk) return Fatal(r);
  // Only these exact masks count as 5-5-5; any other 16-bit layout is handled as 5-6-5. The
  // palette, the tint tables and the surface colour keys all follow this answer.
  g.is555 = g.primaryFormat.redMask == 0x7C00 && g.primaryFormat.greenMask == 0x3E0 && g.primaryFormat.blueMask == 0x1F;
  // Start-up ends in 800 by 600. With a preference of 1024 by 768, the first primary surface is
  // made at that size, measured, released and replaced by a smaller one.
  if (g.primary.width != 800 || g.primary.height != 600) {
    ReleasePrimary();
    if (!SetMode(dd_ModeFor(800, 600))) return false;
    if (!dd_CreatePrimary()) return false;
  }
  return true;
}

bool dd_UseBattleMode() {
  const int32_t w0 = ddc_PrefNumber(kPrefScreenX), h0 = ddc_PrefNumber(kPrefScreenY);
  if (!ddc_FitScreenModeToMap(h0, w0)) return false;
  // Read a second time because fitting the mode to the map can change the stored size; the values
  // from before the call are kept in w0 and h0.
  const int32_t w1 = ddc_PrefNumber(kPrefScreenX), h1 = ddc_PrefNumber(kPrefScreenY);
  // The old surface goes before the mode switch, and its clip data goes with it unless a port owns
  // that.
  ReleasePrimary();
  DisplayMode* mode = nullptr;
  if (w1 != 0)
    dd_FindMode(w1, h1, &mode);
  else
    dd_LargestMode(nullptr, nullptr, &mode);
  if (!SetMode(mode)) return false;
  if (!dd_CreatePrimary()) return false;
  // A stored width of 0 chose the largest mode: the rectangle takes the size actually shown.
  ddc_RebuildPrimaryPort(Rect{0, 0, g.primary.width, g.primary.height});
  if (!ddc_IsSuspended()) ddc_ClearScreen();
  // Puts the player's own choice back, so a size fitted to the map lasts for this battle only: if
  // 1024 became 800 for the map, the preference returns to 1024.
  if (w1 != w0) {
    ddc_SetPrefNumber(kPrefScreenX, w0);
    ddc_SetPrefNumber(kPrefScreenY, h0);
  }
  return true;
}

bool dd_UseMenuMode() {
  // Already in the menu size, so the surface and its clip stay as they are and the screen does not
  // switch.
  if (g.primary.surface && g.primary.width == 800 && g.primary.height == 600) return true;
  ReleasePrimary();
  dd_BuildModeList();
  DisplayMode* mode = nullptr;
  for (DisplayMode* m = g.modes; m && !mode; m = m->next)
    if (m->width == 800 && m->height == 600) mode = m;
  if (!SetMode(mode)) return false;
  return dd_CreatePrimary();
}

// Releases in reverse order of creation: the primary surface and the clipper first, then the
// device. May be called when dd_Init stopped early or never ran, since each part is tested first.
void dd_Shutdown() {
  g.create = nullptr;
  if (g.directDraw4) {
    FreeModes();
    ReleasePrimary();
    if (g.clipper) g.clipper->Release();
    g.clipper = nullptr;
    g.directDraw4->SetCooperativeLevel(nullptr, pf::kDdsclNormal);
    g.directDraw4->Release();
    g.directDraw4 = nullptr;
    g.directDraw->Release();
    g.directDraw = nullptr;
  }
  // Closed last, because the interfaces released above are implemented in this module.
  if (g.library) pf::ldr_Close(g.library);
  g.library = nullptr;
  g.primary = Surface{};
}

pf::DisplayDevice* dd_DirectDraw() { return g.directDraw; }
pf::DisplayDevice4* dd_DirectDraw4() { return g.directDraw4; }
Surface* dd_PrimarySurface() { return &g.primary; }
bool dd_Is555() { return g.is555; }
int32_t dd_ScreenWidth() { return g.screenWidth; }
int32_t dd_ScreenHeight() { return g.screenHeight; }

uint16_t dd_Convert555(uint16_t p) {
  if (g.is555) return p;
  // Red and green move up one bit, blue stays, and bit 15 of the input drops out. Green gains a
  // sixth bit that is 0 here.
  uint16_t out = uint16_t((((p & 0xFC00) | (p & 0x3E0)) << 1) | (p & 0x1F));
  // Full green gets its lowest bit too, so that white stays white: 0x7FFF first becomes 0xFFDF and
  // then 0xFFFF.
  if ((p & 0x3E0) == 0x3E0) out |= 0x20;
  return out;
}

// Sets the clip on the port's surface record and lets the primary record point to the same data.
// The shared flag tells ReleasePrimary not to delete what the port owns; a null region clears
// both.
void dd_SetScreenClip(const ClipRegion* region) {
  Surface* s = ddc_PrimaryPortSurface();
  if (!s) return;
  dd_SetSurfaceClip(s, region);
  g.primary.clipData = s->clipData;
  g.primaryClipShared = s != &g.primary && s->clipData != nullptr;
}

void dd_RestoreSurfaces() {
  ddc_RestorePictures();
  ddc_RestorePortSurfaces();
}

// Expects a new record or one that dd_ReleaseSurface has emptied, because the surface and clip
// pointers are overwritten without being released.
bool dd_CreateSurface(Surface* s, int32_t width, int32_t height) {
  pf::DdSurfaceDesc desc;
  desc.flags = pf::kDdsdCaps | pf::kDdsdHeight | pf::kDdsdWidth;
  desc.width = uint32_t(width);
  desc.height = uint32_t(height);
  desc.caps = pf::kDdsCapsOffscreenPlain | pf::kDdsCapsSystemMemory;
  int32_t r = g.directDraw4 ? g.directDraw4->CreateSurface(&desc, &s->surface, nullptr) : pf::kDdErrNotInitialized;
  if (r != pf::kDdOk) return Fatal(r);
  pf::DdSurfaceDesc got;
  r = s->surface->GetSurfaceDesc(&got);
  if (r != pf::kDdOk) return Fatal(r);
  s->pitch = got.pitch;
  s->width = int32_t(got.width);
  s->height = int32_t(got.height);
  // White is the transparent colour of off-screen surfaces: a copy that asks for the source colour
  // key leaves out pixels of this value. It has to match the display layout, so dd_Init must have
  // run.
  const uint32_t white = g.is555 ? 0x7FFF : 0xFFFF;
  pf::DdColorKey key{white, white};
  r = s->surface->SetColorKey(pf::kDdckeySrcBlt, &key);
  if (r != pf::kDdOk) return Fatal(r);
  s->isPrimary = 0;
  s->clipData = nullptr;
  s->pixels = nullptr;
  s->dc = nullptr;
  s->state = 0;
  return true;
}

// The record owns its clip data, so both go together. The cleared pointers make a second call
// harmless.
bool dd_ReleaseSurface(Surface* s) {
  delete s->clipData;
  s->clipData = nullptr;
  if (s->surface) s->surface->Release();
  s->surface = nullptr;
  return true;
}

// A record without a surface has nothing to restore and counts as a success.
int32_t dd_RestoreSurface(Surface* s) { return s->surface ? s->surface->Restore() : pf::kDdOk; }

bool dd_SurfaceSize(Surface* s, int32_t* width, int32_t* height) {
  pf::DdSurfaceDesc desc;
  int32_t r = s->surface ? s->surface->GetSurfaceDesc(&desc) : pf::kDdErrInvalidObject;
  if (r != pf::kDdOk) return Fatal(r);
  if (width) *width = int32_t(desc.width);
  if (height) *height = int32_t(desc.height);
  return true;
}

bool dd_GetDC(Surface* s) {
  if (!s->surface) return Fatal(pf::kDdErrInvalidObject);
  void* dc = nullptr;
  int32_t r = RetryLost(s->surface, nullptr, [&] { return s->surface->GetDC(&dc); });
  if (r != pf::kDdOk) return Fatal(r);
  s->dc = static_cast<pf::GdiDC*>(dc);
  return true;
}

bool dd_ReleaseDC(Surface* s) {
  int32_t r = s->surface ? s->surface->ReleaseDC(s->dc) : pf::kDdErrInvalidObject;
  if (r != pf::kDdOk) return Fatal(r);
  return true;
}

bool dd_Lock(Surface* s) {
  if (!s->surface) return Fatal(pf::kDdErrInvalidObject);
  pf::DdSurfaceDesc desc;
  // The null rectangle locks the whole surface, so pixels points to its top left corner and rows
  // are pitch bytes apart.
  int32_t r =
      RetryLost(s->surface, nullptr, [&] { return s->surface->Lock(nullptr, &desc, pf::kDdlockNoSysLock, nullptr); });
  if (r != pf::kDdOk) return Fatal(r);
  s->pixels = static_cast<uint16_t*>(desc.memory);
  return true;
}

bool dd_Unlock(Surface* s) {
  int32_t r = s->surface ? s->surface->Unlock(nullptr) : pf::kDdErrInvalidObject;
  if (r != pf::kDdOk) return Fatal(r);
  s->pixels = nullptr;  // the pointer is valid only while locked
  return true;
}

bool dd_Blit(Surface* dst, const Rect* dstRect, Surface* src, const Rect* srcRect, uint32_t fastFlags) {
  if (!dst->surface || !src->surface || !dstRect || !srcRect) return Fatal(pf::kDdErrInvalidParams);
  const pf::DdRect d = ToDd(*dstRect), s = ToDd(*srcRect);
  int32_t r = RetryLost(dst->surface, src->surface, [&] {
    const bool sameSize = d.right - d.left == s.right - s.left && d.bottom - d.top == s.bottom - s.top;
    // BltFast can neither stretch nor work with a clipper, so a size change or clip data sends the
    // copy through Blt. A 100 by 50 copy to an unclipped 100 by 50 area takes the fast way, and
    // fastFlags count only there.
    if (!sameSize || dst->clipData) return dst->surface->Blt(&d, src->surface, &s, pf::kDdbltWait, nullptr);
    return dst->surface->BltFast(uint32_t(d.left), uint32_t(d.top), src->surface, &s, fastFlags | pf::kDdbltFastWait);
  });
  if (r != pf::kDdOk) return Fatal(r);
  return true;
}

bool dd_StretchBlit(Surface* dst, const Rect* dstRect, Surface* src, const Rect* srcRect, uint32_t bltFlags) {
  if (!dst->surface || !src->surface || !dstRect || !srcRect) return Fatal(pf::kDdErrInvalidParams);
  const pf::DdRect d = ToDd(*dstRect), s = ToDd(*srcRect);
  // Uses Blt in every case, so the caller's flags always apply and the destination may be clipped.
  int32_t r = RetryLost(dst->surface, src->surface,
                        [&] { return dst->surface->Blt(&d, src->surface, &s, bltFlags | pf::kDdbltWait, nullptr); });
  if (r != pf::kDdOk) return Fatal(r);
  return true;
}

void dd_SetSurfaceClip(Surface* s, const ClipRegion* region) {
  // Works on a copy, so the caller keeps its region. Until the last line the copy belongs to this
  // function, which is why both failure branches delete it and leave the record's old clip data in
  // place.
  pf::DdRegion* data = region ? new pf::DdRegion(*region) : nullptr;
  int32_t r = g.clipper ? g.clipper->SetClipList(data, 0) : pf::kDdErrNoClipperAttached;
  if (r != pf::kDdOk) {
    delete data;
    Fatal(r);
    return;
  }
  // A null region detaches the clipper, which opens the fast path in dd_Blit for this surface
  // again.
  r = s->surface ? s->surface->SetClipper(data ? g.clipper : nullptr) : pf::kDdErrInvalidObject;
  if (r != pf::kDdOk) {
    delete data;
    Fatal(r);
    return;
  }
  // The old clip data goes whether or not a new region replaces it (it is owned by the record).
  delete s->clipData;
  s->clipData = data;
}
