// Display stand-in: a memory-backed 16-bit display with the device, surface and clipper
// operations the game's display layer calls. Built in as the module "ddraw.dll".
#pragma once
#include <cstdint>
#include <vector>

namespace pf {

// Result codes, kept as the display layer's error table knows them.
constexpr int32_t kDdOk = 0;
constexpr int32_t kDdErrNoInterface = int32_t(0x80004002);
constexpr int32_t kDdErrGeneric = int32_t(0x80004005);
constexpr int32_t kDdErrOutOfMemory = int32_t(0x8007000E);
constexpr int32_t kDdErrInvalidParams = int32_t(0x80070057);
constexpr int32_t kDdErrNotInitialized = int32_t(0x800401F0);
constexpr int32_t kDdErrInvalidMode = int32_t(0x88760078);
constexpr int32_t kDdErrInvalidObject = int32_t(0x88760082);
constexpr int32_t kDdErrInvalidRect = int32_t(0x88760096);
constexpr int32_t kDdErrNoClipList = int32_t(0x887600CD);
constexpr int32_t kDdErrNoExclusiveMode = int32_t(0x887600E1);
constexpr int32_t kDdErrSurfaceBusy = int32_t(0x887601AE);
constexpr int32_t kDdErrSurfaceLost = int32_t(0x887601C2);
constexpr int32_t kDdErrNotLocked = int32_t(0x88760248);
constexpr int32_t kDdErrNoClipperAttached = int32_t(0x88760238);
constexpr int32_t kDdErrBltFastCantClip = int32_t(0x8876023E);
constexpr int32_t kDdErrNoDC = int32_t(0x8876024B);
constexpr int32_t kDdErrCantCreateDC = int32_t(0x8876024D);

// Cooperative level flags.
constexpr uint32_t kDdsclFullscreen = 1, kDdsclAllowReboot = 2, kDdsclNormal = 8, kDdsclExclusive = 0x10;
// Surface description flags and capabilities.
constexpr uint32_t kDdsdCaps = 1, kDdsdHeight = 2, kDdsdWidth = 4, kDdsdPitch = 8, kDdsdPixelFormat = 0x1000;
constexpr uint32_t kDdsCapsOffscreenPlain = 0x40, kDdsCapsPrimarySurface = 0x200, kDdsCapsSystemMemory = 0x800;
// Pixel format flag: RGB masks valid.
constexpr uint32_t kDdpfRgb = 0x40;
// Colour key kind: source blit key.
constexpr uint32_t kDdckeySrcBlt = 8;
// Lock flags.
constexpr uint32_t kDdlockWait = 1, kDdlockNoSysLock = 0x800;
// Stretching copy flags.
constexpr uint32_t kDdbltKeySrc = 0x8000, kDdbltWait = 0x1000000;
// Fast copy flags.
constexpr uint32_t kDdbltFastSrcColorKey = 1, kDdbltFastWait = 0x10;
// Vertical blank wait: until the blank begins.
constexpr uint32_t kDdWaitVbBlockBegin = 1;

struct DdRect {
  int32_t left, top, right, bottom;  // right and bottom exclusive
};

// A clip list: the rectangles of a region (the bytes a region's data query would give).
struct DdRegion {
  std::vector<DdRect> rects;
};

struct DdPixelFormat {
  uint32_t size = 32;
  uint32_t flags = 0;
  uint32_t rgbBitCount = 0;
  uint32_t redMask = 0, greenMask = 0, blueMask = 0, alphaMask = 0;
};

struct DdColorKey {
  uint32_t low = 0, high = 0;
};

struct DdSurfaceDesc {
  uint32_t size = 124;
  uint32_t flags = 0;
  uint32_t width = 0, height = 0;
  int32_t pitch = 0;
  uint32_t refreshRate = 0;
  void* memory = nullptr;  // first pixel while locked
  DdColorKey srcBltKey;
  DdPixelFormat pixelFormat;
  uint32_t caps = 0;
};

class DisplayClipper {
 public:
  virtual int32_t SetClipList(const DdRegion* region, uint32_t flags) = 0;
  virtual uint32_t Release() = 0;

 protected:
  virtual ~DisplayClipper() = default;
};

class DisplaySurface {
 public:
  virtual int32_t GetPixelFormat(DdPixelFormat* format) = 0;
  virtual int32_t GetSurfaceDesc(DdSurfaceDesc* desc) = 0;
  virtual int32_t SetColorKey(uint32_t flags, const DdColorKey* key) = 0;
  // Whole surface when rect is null.
  virtual int32_t Lock(const DdRect* rect, DdSurfaceDesc* desc, uint32_t flags, void* event) = 0;
  virtual int32_t Unlock(const DdRect* rect) = 0;
  // The context is a GdiDC* of the GDI stand-in over the surface's pixels.
  virtual int32_t GetDC(void** dc) = 0;
  virtual int32_t ReleaseDC(void* dc) = 0;
  // Stretching copy; null rectangles mean the whole surface.
  virtual int32_t Blt(const DdRect* dst, DisplaySurface* src, const DdRect* srcRect, uint32_t flags,
                      const void* fx) = 0;
  // Same-size copy to (x, y); refuses a destination with a clipper.
  virtual int32_t BltFast(uint32_t x, uint32_t y, DisplaySurface* src, const DdRect* srcRect, uint32_t flags) = 0;
  virtual int32_t Restore() = 0;
  virtual int32_t IsLost() = 0;
  virtual int32_t SetClipper(DisplayClipper* clipper) = 0;
  virtual uint32_t Release() = 0;

 protected:
  virtual ~DisplaySurface() = default;
};

// Called once per listed mode; return 1 to go on.
using DdEnumModesCallback = int32_t (*)(const DdSurfaceDesc* mode, void* context);

struct DdGuid {
  uint32_t data1;
  uint16_t data2, data3;
  uint8_t data4[8];
};
// The interface the display layer works through.
constexpr DdGuid kDisplayDevice4Id = {0x9C59509A, 0x39BD, 0x11D1, {0x8C, 0x4A, 0x00, 0xC0, 0x4F, 0xD9, 0x30, 0xC5}};

class DisplayDevice4 {
 public:
  virtual int32_t SetCooperativeLevel(void* window, uint32_t flags) = 0;
  virtual int32_t EnumDisplayModes(uint32_t flags, const DdSurfaceDesc* pattern, void* context,
                                   DdEnumModesCallback callback) = 0;
  virtual int32_t SetDisplayMode(uint32_t width, uint32_t height, uint32_t bitsPerPixel, uint32_t refreshRate,
                                 uint32_t flags) = 0;
  virtual int32_t CreateSurface(const DdSurfaceDesc* desc, DisplaySurface** out, void* outer) = 0;
  virtual int32_t CreateClipper(uint32_t flags, DisplayClipper** out, void* outer) = 0;
  virtual int32_t WaitForVerticalBlank(uint32_t flags, void* event) = 0;
  virtual uint32_t Release() = 0;

 protected:
  virtual ~DisplayDevice4() = default;
};

// The object the create entry returns.
class DisplayDevice {
 public:
  virtual int32_t QueryInterface(const DdGuid& id, void** out) = 0;
  virtual uint32_t Release() = 0;

 protected:
  virtual ~DisplayDevice() = default;
};

// The module's "DirectDrawCreate" entry.
using DisplayCreateFn = int32_t (*)(const DdGuid* driver, DisplayDevice** out, void* outer);

// --- Control of the stand-in (start-up, tests, the window pump) ---

// Registers the built-in module; idempotent. The display layer's load step finds it after this.
void dsp_Register();
void dsp_Unregister();

// One mode the display reports.
struct DdModeInfo {
  uint32_t width, height, bitsPerPixel, refreshRate;
};
// Replaces the reported mode list (tests). Empty restores the default list of the desktop.
void dsp_SetModes(const std::vector<DdModeInfo>& modes);
// True for a 5-6-5 display. Default from QV5_DISPLAY_FORMAT ("555" or "565"; 565 when unset).
void dsp_SetFormat565(bool rgb565);
bool dsp_Format565();

// Makes the next call of the named operation fail with code (tests). Operation names:
// "Create", "QueryInterface", "SetCooperativeLevel", "SetDisplayMode", "CreateSurface",
// "CreateClipper", "GetSurfaceDesc", "SetColorKey", "Lock", "Unlock", "GetDC", "ReleaseDC",
// "Blt", "BltFast", "SetClipList", "SetClipper".
void dsp_FailNext(const char* operation, int32_t code);
// Marks every live surface lost; each then answers "lost" `times` times before restoring helps.
void dsp_MarkAllLost(int times = 1);

struct DspStats {
  int setDisplayMode = 0;
  int blt = 0, bltFast = 0;
  uint32_t lastBltFlags = 0, lastBltFastFlags = 0;
  int restores = 0;
  int liveSurfaces = 0;
  int presents = 0;
  uint32_t modeWidth = 0, modeHeight = 0;
  int cooperativeLevel = 0;  // last flags
};
DspStats dsp_Stats();
void dsp_ResetStats();

// Copies the primary surface (16-bit pixels, width x height, tightly packed). False without one.
bool dsp_ReadPrimary(std::vector<uint16_t>* pixels, int32_t* width, int32_t* height);
// Presents the primary to the window when it changed since the last present. Called by the
// window pump; also run by the stand-in itself after writes to the primary (at most every ~10 ms).
void dsp_Flush();

}  // namespace pf
