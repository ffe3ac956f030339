// The battle view's loading and freeing, the terrain image file and the general surface helpers.
#include "gen/ids.h"
#include "render/gfx_surface.h"
#include "base/bytes.h"
#include "render/view_map.h"

#include <cstdio>
#include <string>

#include "Tools/pic.h"
#include "Tools/qd.h"
#include "platform/fs/fs.h"
#include "render/gfx_anim.h"
#include "render/gfx_dirty.h"
#include "render/gfx_drawlist.h"
#include "render/gfx_overlay.h"
#include "render/gfx_quad.h"
#include "render/render.h"
#include "render/spr_pick.h"
#include "render/view_frame.h"
#include "shell/dlg.h"
#include "shell/file.h"
#include "shell/mmap.h"
#include "shell/res.h"

namespace {
// gfx_ViewSurfaces() hands out this object itself, so a write through that reference also changes
// which port gfx_BlitRect treats as the frame.
BattleViewSurfaces g_view;
// `base` and `records` point into the mapping owned by `map`, so they are valid only as long as it
// lives.
TerrainImages g_terrain;

// Each division truncates on its own, so the result can fall just under the exact fraction: 31
// gives 15 at level 0, 15 + 7 = 22 at level 1 and 15 + 7 + 3 = 25 at level 2.
int32_t Darken(int32_t c, int32_t level) {
  switch (level) {
    case 0:
      return c / 2;
    case 1:
      return c / 2 + c / 4;
    case 2:
      return c / 2 + c / 4 + c / 8;
    default:
      return c;
  }
}
}  // namespace

BattleViewSurfaces& gfx_ViewSurfaces() { return g_view; }

// Writes `out` only on success. The image's pixels are not copied but point into `file`, which
// must outlive it.
bool view_DecodeTerrainImage(const uint8_t* file, int32_t size, int32_t n, TerrainImage* out) {
  if (!file || n < 0 || size < kTerrainHeadSize) return false;
  // Worked out in 64 bits so that a large n cannot overflow. Record 2 starts at 12 + 2 x 20 = 52
  // and needs a file of at least 72 bytes.
  const int64_t at = int64_t(kTerrainHeadSize) + int64_t(n) * kTerrainRecordSize;
  if (at + kTerrainRecordSize > size) return false;
  const uint8_t* r = file + at;
  TerrainImage image;
  image.originX = le::I32(r);
  image.originY = le::I32(r + 4);
  image.width = le::I32(r + 8);
  image.height = le::I32(r + 12);
  const int32_t offset = le::I32(r + 16);
  if (image.width < 0 || image.height < 0 || offset < 0 || offset > size) return false;
  // Sizes from the file: their product times 4 stays below 2^64 for any two 31-bit values.
  const uint64_t bytes = uint64_t(image.width) * uint64_t(image.height) * 4;
  // An offset equal to the file size passes the test above, but then only an image without pixels
  // fits here.
  if (bytes > uint64_t(size - offset)) return false;
  image.pixels = file + offset;
  *out = image;
  return true;
}

// The records are reserved first and the pixels appended behind them. With two images of 1 and 2
// pixels the pixel data starts at 12 + 2 x 20 = 52, the second image's at 56, and the file ends at
// 64.
std::vector<uint8_t> view_EncodeTerrainFile(const std::vector<TerrainImageSource>& images) {
  std::vector<uint8_t> out(size_t(kTerrainHeadSize) + images.size() * kTerrainRecordSize, 0);
  auto put = [&](size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) out[at + size_t(i)] = uint8_t(v >> (8 * i));
  };
  for (size_t n = 0; n < images.size(); ++n) {
    const TerrainImageSource& image = images[n];
    const size_t record = size_t(kTerrainHeadSize) + n * kTerrainRecordSize;
    put(record, uint32_t(image.originX));
    put(record + 4, uint32_t(image.originY));
    put(record + 8, uint32_t(image.width));
    put(record + 12, uint32_t(image.height));
    // The current end of the buffer is this image's offset, so it has to be stored before the
    // resize below.
    put(record + 16, uint32_t(out.size()));
    const size_t at = out.size();
    out.resize(at + image.pixels.size() * 4);
    for (size_t i = 0; i < image.pixels.size(); ++i) put(at + i * 4, image.pixels[i]);
  }
  return out;
}

bool view_TerrainImage(int32_t n, TerrainImage* out) {
  return g_terrain.base && view_DecodeTerrainImage(g_terrain.base, g_terrain.size, n, out);
}

bool view_LoadBattleView() {
  view_InstallBattleFrame();
  view_InstallUnitHooks();
  gfx_InitAnimPools();
  gfx_NewDrawList();
  gfx_InitTextureCache();
  spr_InitWreckList();
  fx_ResetFlameJets();
  DirectoryRef* folder = file_GameFolder(kFolderGraphics);
  const char* base = folder ? file_FolderPath(*folder) : nullptr;
  // Assigning an empty value releases a mapping left from an earlier load.
  g_terrain = TerrainImages{};
  // The file name is appended without a separator, so the folder path has to end in one.
  g_terrain.path = std::string(base ? base : "") + kTerrainImageFile;
  std::string real;
  if (pf::fs_Resolve(g_terrain.path, &real)) {
    try {
      g_terrain.map = std::make_unique<AutoMemoryMap>(real.c_str(), kMapReadOnly);
    } catch (const QVException&) {
      // A mapping that throws ends as an empty `map`, so it takes the same error path as a file
      // that was not found.
      g_terrain.map.reset();
    }
  }
  // The pools, draw list and texture cache set up above are not undone on this path.
  if (!g_terrain.map || !g_terrain.map->Data()) {
    g_terrain.map.reset();
    char text[1024];
    std::snprintf(text, sizeof text, res_GetString(kTextFileNotFound), g_terrain.path.c_str());
    dlg_FatalError(text);
    return false;
  }
  g_terrain.base = static_cast<const uint8_t*>(g_terrain.map->Data());
  g_terrain.size = g_terrain.map->Size();
  g_terrain.records = g_terrain.size >= kTerrainHeadSize ? g_terrain.base + kTerrainHeadSize : nullptr;
  return true;
}

void view_FreeBattleView() {
  // The hooks are emptied first, so none of them is still installed while the objects and textures
  // below are freed.
  spr_SetPickHooks({});
  view_SetScrollHooks({});
  gfx_SetOverlayHooks({});
  fx_ResetFlameJets();
  gfx_ResetBattleObjects();
  gfx_FreeDrawList();
  gfx_FreeTextureCache();
  // Releases the mapping; the pixel pointers of images decoded from it are invalid from here on.
  g_terrain = TerrainImages{};
}

DrawingPort* gfx_NewSurface(const Rect& rect) {
  DrawingPort* port = nullptr;
  if (rect.right <= rect.left || rect.bottom <= rect.top) return nullptr;
  if (qd_NewOffscreenPort(&port, 16, rect) != 0) return nullptr;
  return port;
}

DrawingPort* gfx_NewPictureSurface(int32_t picture) {
  Handle handle = res_LoadPicture(kResourcePict, picture);
  Picture* pic = res_PictureOf(handle);
  if (!pic) return nullptr;
  DrawingPort* port = gfx_NewSurface(pic->frame);
  if (port) {
    // The picture's frame need not start at 0, but the copy does: a frame from 10 to 110 lands on
    // 0 to 100.
    const Rect to{0, 0, pic->frame.right - pic->frame.left, pic->frame.bottom - pic->frame.top};
    if (!dd_Blit(&port->surface, &to, &pic->surface, &pic->frame, kBlitFastOpaque)) {
      qd_DisposePort(port);
      port = nullptr;
    }
  }
  // Released only after the copy, which reads the picture's own surface.
  res_ReleaseResource(handle);
  return port;
}

void gfx_FreeSurface(DrawingPort* port) {
  if (port) qd_DisposePort(port);
}

bool gfx_BlitRect(DrawingPort* source, DrawingPort* target, const Rect& sourceRect, const Rect& targetRect) {
  if (!source || !target) return false;
  // The rectangle is recorded before the copy and stays recorded if the copy fails.
  if (target == g_view.frame && gfx_DirtyRectMode()) gfx_AddDirtyRect(targetRect);
  return dd_Blit(&target->surface, &targetRect, &source->surface, &sourceRect, kBlitFastOpaque);
}

void gfx_DarkenRect(DrawingPort* port, const Rect& rect, bool grey, int32_t level) {
  if (!port || !qd_LockPixels(port)) return;
  Surface& s = port->surface;
  const bool is555 = dd_Is555();
  // Clipping to the surface keeps the loops inside its pixels; a rectangle wholly outside leaves
  // them nothing to do.
  const int32_t left = std::max(rect.left, 0), top = std::max(rect.top, 0);
  const int32_t right = std::min(rect.right, s.width), bottom = std::min(rect.bottom, s.height);
  for (int32_t y = top; y < bottom; ++y) {
    auto* row = reinterpret_cast<uint16_t*>(reinterpret_cast<uint8_t*>(s.pixels) + size_t(y) * size_t(s.pitch));
    for (int32_t x = left; x < right; ++x) {
      const uint16_t p = row[x];
      int32_t r = is555 ? (p >> 10) & 31 : (p >> 11) & 31;
      // Green is handled as 5 bits in both formats, so the three channels share one range of 0 to
      // 31.
      int32_t g = is555 ? (p >> 5) & 31 : (p >> 6) & 31;
      int32_t b = p & 31;
      if (grey) {
        // The grey stays in a narrow band before darkening: black gives 0 + 4 = 4 and white 93 / 8
        // + 4 = 15, which level 0 turns into 2 and 7.
        const int32_t v = Darken((r + g + b) / 8 + 4, level);
        r = g = b = v;
      } else {
        r = Darken(r, level);
        g = Darken(g, level);
        b = Darken(b, level);
      }
      row[x] = is555 ? uint16_t(r << 10 | g << 5 | b) : uint16_t(r << 11 | g << 6 | b);
    }
  }
  qd_UnlockPixels(port);
}
