// The battle map's pictures: file names and folders, the Temp copies, the loaders of the
// background, the overview picture and the map picture, the 5-6-5 conversion, the ownership tint
// and the fit of the battle screen size to the background.
#include "render/view_pic.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "Tools/qd.h"
#include "data/game_types.h"
#include "data/op.h"
#include "data/setup.h"
#include "data/strat.h"
#include "map/map.h"
#include "map/map_types.h"
#include "render/gfx_overlay.h"
#include "render/gfx_surface.h"
#include "render/render.h"
#include "render/view_display.h"
#include "render/view_roof.h"
#include "shell/dlg.h"
#include "shell/file.h"
#include "shell/pref.h"
#include "shell/res.h"
#include "shell/scr.h"

namespace {

constexpr const char* kPicFormats[kPicKinds] = {"%s.bgm", "%s.ovm", "%s.mmm", "%s.rfm"};

struct BackgroundState {
  DrawingPort* surface = nullptr;
  char name[16] = {};  // the map name it was loaded from
  Rect pictureRect{};  // the rectangle last used by the overview loader
};
BackgroundState g_bg;

uint32_t U32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
void PutU32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}

bool FromMapsFolder(int32_t mode) { return mode == 7 || mode == 13 || mode == 23 || mode == 24; }

Rect RectOf(const DrawingPort* port) { return Rect{0, 0, port->surface.width, port->surface.height}; }

// Reads rows of the open picture into the port, each at the port's row pitch, converted on a 5-6-5
// display. Rows past the port or the picture are not read. False when a row cannot be read.
bool ReadRows(GameFile* file, const MapPictureHead& head, DrawingPort* port, uint32_t rows) {
  if (head.height == 0) return false;
  const uint32_t rowBytes = head.dataSize / head.height;
  // A row longer than the whole file cannot be read.
  uint32_t fileSize = 0;
  if (rowBytes == 0 || file_GetSize(file, &fileSize) != kFileOk || rowBytes > fileSize) return false;
  if (!qd_LockPixels(port)) return false;
  Surface& s = port->surface;
  const bool convert = !dd_Is555();
  std::vector<uint8_t> row(rowBytes);
  const uint32_t n = std::min<uint32_t>({rows, head.height, uint32_t(std::max(s.height, 0))});
  const int32_t pixels = int32_t(std::min<uint32_t>(rowBytes / 2, uint32_t(std::max(s.width, 0))));
  bool ok = true;
  for (uint32_t y = 0; y < n; ++y) {
    if (file_Read(file, row.data(), rowBytes) != kFileOk) {
      ok = false;
      break;
    }
    auto* out = reinterpret_cast<uint16_t*>(reinterpret_cast<uint8_t*>(s.pixels) + size_t(y) * size_t(s.pitch));
    for (int32_t x = 0; x < pixels; ++x) out[x] = uint16_t(row[2 * x] | row[2 * x + 1] << 8);
    if (convert) gfx_Convert555To565(out, pixels);
  }
  qd_UnlockPixels(port);
  return ok;
}

Rect HeadRect(const MapPictureHead& head) { return Rect{0, 0, int32_t(head.width), int32_t(head.height)}; }

// The largest map is 98 tiles of 40 pixels a side; a head far beyond that is damaged.
constexpr uint32_t kMaxPictureSide = 8192;
bool HeadFits(const MapPictureHead& head) {
  return head.width > 0 && head.height > 0 && head.width <= kMaxPictureSide && head.height <= kMaxPictureSide;
}

void TintIfShown(DrawingPort* port, const Rect& rect) {
  if (view_OwnershipTintShown()) view_DrawOwnershipTint(port, rect);
}

// Reads the whole background into its surface and draws what lies on it.
bool ReadBackground(GameFile* file, const MapPictureHead& head) {
  const bool ok = ReadRows(file, head, g_bg.surface, head.height);
  file_Dispose(file);
  return ok;
}

GameFile* NewFile(int32_t folder, const char* name) {
  GameFile* file = nullptr;
  DirectoryRef* ref = file_GameFolder(folder);
  if (!ref || file_New(ref, name, 1, &file) != kFileOk) return nullptr;
  return file;
}

// The map of the coming battle: the first used map slot in single battles and lessons, else the
// operation's next battle.
std::string ComingBattleMap() {
  const GameSetup* setup = game_Setup();
  const GameRecord* record = g_game.record.get();
  if (!record) return {};
  int32_t slot = -1;
  const int32_t kind = setup ? setup->gameKind : record->op.gameKind;
  if (kind == kGameSingleBattle || kind == kGameTutorial) {
    for (int32_t i = 0; i < kMapSlots && slot < 0; ++i)
      if (record->op.mapState[i] != 255) slot = i;
  } else {
    int32_t local = -1, other = -1;
    strat_NextBattle(&slot, &local, &other);
  }
  return slot >= 0 ? db_MapIndexName(slot) : std::string();
}

}  // namespace

void view_DecodePictureHead(const uint8_t* b, MapPictureHead* head) {
  head->unused = U32(b);
  head->dataSize = U32(b + 4);
  head->width = U32(b + 8);
  head->height = U32(b + 12);
}

void view_EncodePictureHead(const MapPictureHead& head, uint8_t* b) {
  PutU32(b, head.unused);
  PutU32(b + 4, head.dataSize);
  PutU32(b + 8, head.width);
  PutU32(b + 12, head.height);
}

bool view_PictureFileName(const char* mapName, int32_t kind, int32_t screenMode, char* out, int32_t* folder) {
  if (kind < 0 || kind >= kPicKinds || !map_IsPlainMapName(mapName)) return false;
  const bool own = FromMapsFolder(screenMode);
  std::snprintf(out, 16, kPicFormats[kind], own ? mapName : kPicTempName);
  *folder = own ? kFolderMaps : kFolderTemp;
  return true;
}

bool view_CopyMapPicturesToTemp(const char* mapName) {
  if (!map_IsPlainMapName(mapName)) {
    dlg_FatalExit(res_GetString(kTextPictureCopyFailed));
    return false;
  }
  char name[16];
  for (const char* format : kPicFormats) {
    std::snprintf(name, sizeof name, format, kPicTempName);
    if (GameFile* temp = NewFile(kFolderTemp, name)) {
      file_Delete(temp);  // an absent copy is fine
      file_Dispose(temp);
    }
  }
  for (int32_t kind = 0; kind < kPicKinds; ++kind) {
    char source[16], target[16];
    std::snprintf(source, sizeof source, kPicFormats[kind], mapName);
    std::snprintf(target, sizeof target, kPicFormats[kind], kPicTempName);
    GameFile* from = NewFile(kFolderMaps, source);
    GameFile* to = NewFile(kFolderTemp, target);
    uint8_t exists = 0;
    if (from && kind == kPicRoofs) file_Exists(from, &exists);
    const bool skip = from && kind == kPicRoofs && !exists;
    const bool ok = skip || (from && to && file_Copy(from, to) == kFileOk);
    file_Dispose(from);
    file_Dispose(to);
    if (!ok) {
      dlg_FatalExit(res_GetString(kTextPictureCopyFailed));
      return false;
    }
  }
  return true;
}

namespace {
// Opens a map picture as named for the screen mode and reads its head.
bool OpenPictureForMode(const char* name, int32_t kind, int32_t screenMode, GameFile** file, MapPictureHead* head) {
  *file = nullptr;
  char fileName[16];
  int32_t folder = 0;
  if (!view_PictureFileName(name, kind, screenMode, fileName, &folder)) return false;
  GameFile* f = NewFile(folder, fileName);
  if (!f) return false;
  uint32_t size = 0;
  uint8_t bytes[kPicHeadSize];
  if (file_OpenRead(f) != kFileOk || file_GetSize(f, &size) != kFileOk || size < uint32_t(kPicHeadSize) ||
      file_Read(f, bytes, kPicHeadSize) != kFileOk) {
    file_Dispose(f);
    return false;
  }
  view_DecodePictureHead(bytes, head);
  if (kind == kPicBackground) head->dataSize = size - kPicHeadSize;
  *file = f;
  return true;
}
}  // namespace

bool view_OpenMapPicture(const char* name, int32_t kind, GameFile** file, MapPictureHead* head) {
  return OpenPictureForMode(name, kind, scr_GetMode(), file, head);
}

DrawingPort* view_MapBackground() { return g_bg.surface; }

bool view_LoadMapBackground(const char* mapName) {
  char name[sizeof g_bg.name];
  std::snprintf(name, sizeof name, "%s", mapName ? mapName : "");
  GameFile* file = nullptr;
  MapPictureHead head;
  if (!view_OpenMapPicture(name, kPicBackground, &file, &head)) return false;
  // The picture is read whole into a surface of its own; one that does not read leaves the
  // background as it was.
  DrawingPort* fresh = HeadFits(head) ? gfx_NewSurface(HeadRect(head)) : nullptr;
  const bool ok = fresh && ReadRows(file, head, fresh, head.height);
  file_Dispose(file);
  if (!ok) {
    gfx_FreeSurface(fresh);
    return false;
  }
  view_FreeMapBackground();
  g_bg.surface = fresh;
  std::memcpy(g_bg.name, name, sizeof g_bg.name);
  gfx_RedrawOverlayItems(true);
  TintIfShown(g_bg.surface, RectOf(g_bg.surface));
  return true;
}

bool view_ReloadMapBackground(bool) {
  // The whole picture is read again in either case.
  if (!g_bg.surface) return false;
  GameFile* file = nullptr;
  MapPictureHead head;
  if (!view_OpenMapPicture(g_bg.name, kPicBackground, &file, &head)) return false;
  const bool ok = ReadBackground(file, head);
  gfx_RedrawOverlayItems(true);
  view_ApplyRoofs();
  TintIfShown(g_bg.surface, RectOf(g_bg.surface));
  gfx_SetDirtyRectMode(false);
  return ok;
}

void view_FreeMapBackground() {
  gfx_FreeSurface(g_bg.surface);
  g_bg.surface = nullptr;
}

void view_RefreshMapPictures() {
  view_ReloadMapBackground(true);
  view_RedrawSmallMapPictures();
}

DrawingPort* view_LoadOverviewPicture(const char* mapName) {
  GameFile* file = nullptr;
  MapPictureHead head;
  if (!view_OpenMapPicture(mapName, kPicOverview, &file, &head)) return nullptr;
  DrawingPort* port = HeadFits(head) ? gfx_NewSurface(HeadRect(head)) : nullptr;
  if (port) ReadRows(file, head, port, head.height);  // rows after a failed read stay as made
  file_Dispose(file);
  return port;
}

bool view_LoadOverviewInto(DrawingPort* target, const char* mapName) {
  if (!target) return false;
  DrawingPort* picture = view_LoadOverviewPicture(mapName);
  if (!picture) return false;
  const Rect to = RectOf(target);
  const bool ok = gfx_BlitRect(picture, target, RectOf(picture), to);
  gfx_FreeSurface(picture);
  g_bg.pictureRect = to;
  TintIfShown(target, to);
  return ok;
}

bool view_LoadMapPictureInto(DrawingPort* target, const char* mapName) {
  if (!target) return false;
  GameFile* file = nullptr;
  MapPictureHead head;
  if (!view_OpenMapPicture(mapName, kPicMapPicture, &file, &head)) return false;
  // Read whole before the target is drawn on, so that a picture that does not read leaves it as it was.
  const Rect to = RectOf(target);
  DrawingPort* picture = HeadFits(head) ? gfx_NewSurface(HeadRect(head)) : nullptr;
  const bool ok =
      picture && ReadRows(file, head, picture, head.height) && gfx_BlitRect(picture, target, HeadRect(head), to);
  gfx_FreeSurface(picture);
  file_Dispose(file);
  if (ok) TintIfShown(target, to);
  return ok;
}

bool view_FitScreenSize(int32_t pictureWidth, int32_t pictureHeight, int32_t* width, int32_t* height) {
  static constexpr int32_t kSteps[3][2] = {{1280, 1024}, {1024, 768}, {800, 600}};
  for (const auto& step : kSteps) {
    if (*width < pictureWidth && *height < pictureHeight) break;
    if (step[0] > *width || step[1] > *height) continue;  // sizes are only ever lowered
    *width = step[0];
    *height = step[1];
  }
  return pictureWidth >= *width && pictureHeight >= *height;
}

bool view_FitScreenModeToMap(int32_t height, int32_t width) {
  const std::string map = ComingBattleMap();
  GameFile* file = nullptr;
  MapPictureHead head;
  // The coming battle's own picture, read from the maps folder as while a battle is entered: its
  // Temp copy is made only when the battle starts, after the display mode is chosen, and until then
  // the Temp folder holds an earlier battle's map or nothing.
  if (!OpenPictureForMode(map.c_str(), kPicBackground, kModeEnterBattle, &file, &head)) return false;
  file_Dispose(file);
  int32_t w = width, h = height;
  const bool fits = view_FitScreenSize(int32_t(std::min<uint32_t>(head.width, 0x7FFFFFFF)),
                                       int32_t(std::min<uint32_t>(head.height, 0x7FFFFFFF)), &w, &h);
  if (w != width || h != height) {
    pref_SetTextNumber(kPrefScreenX, w);
    pref_SetTextNumber(kPrefScreenY, h);
  }
  return fits;
}

void gfx_Convert555To565(uint16_t* pixels, int32_t count) {
  for (int32_t i = 0; i < count; ++i) {
    const uint16_t v = pixels[i];
    uint16_t w = uint16_t(((v >> 5) << 6) | (v & 31));
    if (((v >> 5) & 31) == 31) w |= 0x20;
    pixels[i] = w;
  }
}

uint16_t view_TintPixel(uint16_t p, int32_t level, bool is555) {
  // Per-format masks keep each channel's shifted bits inside the channel.
  const uint16_t m1 = is555 ? 0x3DEF : 0x7BEF;  // >> 1
  const uint16_t m2 = is555 ? 0x1CE7 : 0x39E7;  // >> 2
  const uint16_t m3 = is555 ? 0x0C63 : 0x18E3;  // >> 3
  const uint16_t half = uint16_t((p >> 1) & m1), quarter = uint16_t((p >> 2) & m2);
  if (level == 0) return uint16_t(quarter + ((p >> 3) & m3));
  return uint16_t(half + quarter);
}

bool view_OwnershipTintShown() {
  const GameSetup* setup = game_Setup();
  if (setup && setup->gameKind == kGameTutorial) return false;
  const bool started = !setup || setup->battleStarted != 0;
  return !(started && scr_GetMode() != 13);
}

void view_DrawOwnershipTint(DrawingPort* port, const Rect& rect) {
  const GameRecord* record = g_game.record.get();
  const int32_t blockColumns = g_mapHeader.columns / 3, blockRows = g_mapHeader.rows / 3;
  if (!port || !record || blockColumns <= 0 || blockRows <= 0) return;
  const int32_t w = rect.right - rect.left, h = rect.bottom - rect.top;
  const int32_t cellW = w / blockColumns, cellH = h / blockRows;
  if (w <= 0 || h <= 0 || !qd_LockPixels(port)) return;
  Surface& s = port->surface;
  const bool is555 = dd_Is555();
  const GameSetup* setup = game_Setup();
  const int32_t local = setup ? setup->localSide : 0;
  for (int32_t bc = 0; bc < blockColumns; ++bc) {
    for (int32_t br = 0; br < blockRows; ++br) {
      const size_t entry = size_t(bc) * kGridSide + size_t(br);
      if (bc >= int32_t(kGridSide) || br >= int32_t(kGridSide)) continue;
      const uint8_t holder = record->settings.grid[entry];
      if (holder == local) continue;
      const int32_t level = holder == 0 || holder == 1 ? 0 : 1;
      const int32_t left = rect.left + bc * cellW, top = rect.top + br * cellH;
      const int32_t right = bc == blockColumns - 1 ? rect.right : left + cellW;
      const int32_t bottom = br == blockRows - 1 ? rect.bottom : top + cellH;
      for (int32_t y = std::max(top, 0); y < std::min(bottom, s.height); ++y) {
        auto* row = reinterpret_cast<uint16_t*>(reinterpret_cast<uint8_t*>(s.pixels) + size_t(y) * size_t(s.pitch));
        for (int32_t x = std::max(left, 0); x < std::min(right, s.width); ++x)
          row[x] = view_TintPixel(row[x], level, is555);
      }
    }
  }
  qd_UnlockPixels(port);
}
