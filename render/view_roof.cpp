// Switchable roofs: the roof file of the battle map stays open, each building's images are read
// from it only when the building switches between roof and interior.
#include "gen/ids.h"
#include "render/view_roof.h"

#include <algorithm>
#include <cstring>

#include "Tools/qd.h"
#include "data/instance_types.h"
#include "data/setup.h"
#include "map/map_types.h"
#include "render/gfx_anim.h"
#include "render/gfx_dirty.h"
#include "render/gfx_surface.h"
#include "render/render.h"
#include "render/view_pic.h"
#include "shell/dlg.h"
#include "shell/file.h"
#include "shell/res.h"
#include "shell/scr.h"

namespace {

// One map's roof set; a record's index is the building number used throughout. The file pointer
// has no owning destructor, so whoever drops a state must dispose of the file first.
struct RoofState {
  GameFile* file = nullptr;
  uint32_t fileSize = 0;
  std::vector<RoofRecord> records;
  // Base that first-layout image offsets are counted from; second-layout offsets count from the
  // start of the file.
  int32_t dataStart = 0;
  bool secondLayout = false;
  RoofFeed feed = nullptr;
  // The two buffers keep their capacity between draws, so a roof switch seldom has to allocate.
  std::vector<uint8_t> row;  // one image row while drawing
  std::vector<uint16_t> pixels;
};
RoofState g_roofs;

// The cast restores the sign, so the bytes FF FF give -1 and a rectangle may start left of or
// above the map.
int16_t I16(const uint8_t* p) { return int16_t(uint16_t(p[0] | p[1] << 8)); }
uint32_t U32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
void Put16(std::vector<uint8_t>& out, size_t at, uint16_t v) {
  out[at] = uint8_t(v);
  out[at + 1] = uint8_t(v >> 8);
}
void Put32(std::vector<uint8_t>& out, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) out[at + size_t(i)] = uint8_t(v >> (8 * i));
}

// Corners and row lengths of a roof image lie well inside this bound on any map (98 tiles of 40 pixels).
constexpr int32_t kRoofCoordLimit = 1 << 20;

// The current roofs go before the dialog is raised, so no half-valid set is left behind it.
void Fatal() {
  view_FreeRoofs();
  dlg_FatalExit(res_GetString(kTextFileUnreadable));
}

// Half-open on both axes: a rectangle from 10 to 20 holds 10 but not 20.
bool Contains(const Rect& r, int32_t x, int32_t y) { return x >= r.left && x < r.right && y >= r.top && y < r.bottom; }

int32_t LocalSide() {
  const GameSetup* s = game_Setup();
  return s ? s->localSide : 0;
}

// The local side may see enemy units once the battle has started.
bool SeeAll() {
  const GameSetup* s = game_Setup();
  if (!s || !s->battleStarted) return false;
  // A side other than 1 counts as 0, which keeps the flag index within the two adjacent see-enemy
  // rules.
  const int32_t local = s->localSide == 1 ? 1 : 0;
  return s->ruleFlags[kRuleSeeEnemy0 + local] != 0;
}

}  // namespace

void view_LoadRoofs(const char* mapName) {
  // The new file is read into a state of its own; the current roofs go only once it is known.
  RoofState next;
  // The feed belongs to the program, not the map; without this copy the move at the end would
  // replace it with null.
  next.feed = g_roofs.feed;
  char name[16];
  int32_t folder = 0;
  if (!view_PictureFileName(mapName, kPicRoofs, scr_GetMode(), name, &folder)) return view_FreeRoofs();
  DirectoryRef* ref = file_GameFolder(folder);
  GameFile* file = nullptr;
  if (!ref || file_New(ref, name, 1, &file) != kFileOk) return view_FreeRoofs();
  uint8_t exists = 0;
  file_Exists(file, &exists);
  // A map without a roof file is normal: it ends with no buildings and no error.
  if (!exists) {
    file_Dispose(file);
    return view_FreeRoofs();
  }
  next.file = file;
  // Both files must go: the half-read one is known only to this function, while Fatal releases the
  // set in use.
  auto fail = [&] {
    file_Dispose(next.file);
    Fatal();
  };
  uint8_t head[kRoofHeadSize];
  if (file_OpenRead(file) != kFileOk || file_GetSize(file, &next.fileSize) != kFileOk ||
      file_Read(file, head, kRoofHeadSize) != kFileOk)
    return fail();
  next.secondLayout = U32(head) == kRoofMagic;
  const uint32_t n = U32(head + 4);
  const uint32_t recordSize = next.secondLayout ? kRoofRecordSize2 : kRoofRecordSize;
  // The records must lie inside the file.
  if (next.fileSize < kRoofHeadSize || n > (next.fileSize - kRoofHeadSize) / recordSize) return fail();
  next.dataStart = int32_t(kRoofHeadSize + recordSize * n);
  next.records.resize(n);
  uint8_t rec[kRoofRecordSize2];
  for (RoofRecord& r : next.records) {
    if (file_Read(file, rec, recordSize) != kFileOk) return fail();
    if (next.secondLayout) {
      // The first 100 bytes of a second-layout record are skipped; the row length comes next, then
      // the corners.
      const int32_t f[6] = {int32_t(U32(rec + 100)), int32_t(U32(rec + 104)), int32_t(U32(rec + 108)),
                            int32_t(U32(rec + 112)), int32_t(U32(rec + 116)), 0};
      // A length or corner far outside any map is a damaged image: it stays empty and is skipped.
      const bool sane = std::all_of(f, f + 5, [](int32_t v) { return v > -kRoofCoordLimit && v < kRoofCoordLimit; });
      r.rowLength = sane ? f[0] : 0;
      r.rect = sane ? Rect{f[1], f[2], f[3], f[4]} : Rect{0, 0, 0, 0};
      r.roofOffset = int32_t(U32(rec + 120));
      r.interiorOffset = int32_t(U32(rec + 124));
    } else {
      // The file stores left, right, top, bottom, while Rect takes left, top, right, bottom, hence
      // the crossed offsets.
      r.rect = Rect{I16(rec), I16(rec + 4), I16(rec + 2), I16(rec + 6)};
      r.roofOffset = int32_t(U32(rec + 8));
      r.interiorOffset = int32_t(U32(rec + 12));
      // This layout stores no row length, so rows are packed at two bytes a pixel: left 100 and
      // right 140 give 80 bytes.
      r.rowLength = (r.rect.right - r.rect.left) * 2;
    }
    r.outerRect = Rect{r.rect.left - kRoofMargin, r.rect.top - kRoofMargin, r.rect.right + kRoofMargin,
                       r.rect.bottom + kRoofMargin};
    // The background picture is taken to show roofs already, so nothing is drawn until a building
    // is entered.
    r.state = 1;
    r.occupied[0] = r.occupied[1] = 0;
  }
  // The old file must be disposed of before the move overwrites its pointer. Afterwards g_roofs
  // alone owns the new one.
  view_FreeRoofs();
  g_roofs = std::move(next);
}

// Leaves the feed in place, so the next map's roofs work without setting it again. Pointers
// obtained from view_Roof are invalid after this.
void view_FreeRoofs() {
  file_Dispose(g_roofs.file);
  g_roofs.file = nullptr;
  g_roofs.records.clear();
  g_roofs.fileSize = 0;
  g_roofs.dataStart = 0;
  g_roofs.secondLayout = false;
}

int32_t view_RoofCount() { return int32_t(g_roofs.records.size()); }

RoofRecord* view_Roof(int32_t i) { return i >= 0 && i < view_RoofCount() ? &g_roofs.records[size_t(i)] : nullptr; }

// Draws only; the caller keeps the record's state in step with what was drawn.
void view_DrawRoofImage(int32_t building, bool interior) {
  const RoofRecord* r = view_Roof(building);
  DrawingPort* bg = view_MapBackground();
  if (!r || !g_roofs.file) return;
  if (gfx_DirtyRectMode()) {
    const BattleViewSurfaces& v = gfx_ViewSurfaces();
    // Roof rectangles are in world coordinates and dirty rectangles in screen ones. With
    // world.left 400 and screenView.left 0, a roof at 450 is marked at 50.
    const int32_t dx = v.screenView.left - v.world.left, dy = v.screenView.top - v.world.top;
    gfx_AddDirtyRect(Rect{r->rect.left + dx, r->rect.top + dy, r->rect.right + dx, r->rect.bottom + dy});
  }
  // 64-bit sums keep the size test below from overflowing on damaged corners or lengths.
  const int64_t width = int64_t(r->rect.right) - r->rect.left, rows = int64_t(r->rect.bottom) - r->rect.top;
  const int64_t rowBytes = r->rowLength;
  // The stored offset is read as unsigned, so one with its top bit set becomes a huge position
  // that the size test can reject, not a negative one that would pass.
  const int64_t offset =
      int64_t(uint32_t(interior ? r->interiorOffset : r->roofOffset)) + (g_roofs.secondLayout ? 0 : g_roofs.dataStart);
  // An image that does not lie inside the file is skipped.
  if (!bg || width <= 0 || rows <= 0 || rowBytes < 2 || offset + rows * rowBytes > int64_t(g_roofs.fileSize)) return;
  if (file_Seek(g_roofs.file, uint32_t(offset)) != kFileOk || !qd_LockPixels(bg)) return;
  Surface& s = bg->surface;
  // A row may be longer than the rectangle is wide; the surplus bytes are read but not drawn.
  const int32_t pixels = int32_t(std::min<int64_t>(width, rowBytes / 2));
  const bool convert = !dd_Is555();
  // Pixels are compared after conversion, and 0x7FFF converts to 0xFFFF on a 5-6-5 display.
  const uint16_t clear = convert ? 0xFFFF : kRoofTransparent;
  g_roofs.row.resize(size_t(rowBytes));
  std::vector<uint16_t>& px = g_roofs.pixels;
  px.resize(size_t(pixels));
  for (int64_t y = 0; y < rows; ++y) {
    if (file_Read(g_roofs.file, g_roofs.row.data(), uint32_t(rowBytes)) != kFileOk) break;
    for (int32_t x = 0; x < pixels; ++x)
      px[size_t(x)] = uint16_t(g_roofs.row[2 * size_t(x)] | g_roofs.row[2 * size_t(x) + 1] << 8);
    if (convert) gfx_Convert555To565(px.data(), pixels);
    const int64_t ty = r->rect.top + y;
    // Clipping comes after the read, since each row must be consumed for the next to start at the
    // right place.
    if (ty < 0 || ty >= s.height) continue;
    auto* out = reinterpret_cast<uint16_t*>(reinterpret_cast<uint8_t*>(s.pixels) + size_t(ty) * size_t(s.pitch));
    for (int32_t x = 0; x < pixels; ++x) {
      const int64_t tx = r->rect.left + x;
      if (tx < 0 || tx >= s.width) continue;
      // Only the second layout has see-through pixels, which keep what the background already
      // holds; the first copies its whole rectangle.
      if (g_roofs.secondLayout && px[size_t(x)] == clear) continue;
      out[tx] = px[size_t(x)];
    }
  }
  qd_UnlockPixels(bg);
}

// Rereading the background picture wipes out the interiors drawn on it, so
// view_ReloadMapBackground calls this to put the open buildings back.
void view_ApplyRoofs() {
  for (int32_t i = 0; i < view_RoofCount(); ++i)
    if (g_roofs.records[size_t(i)].state == 0) view_DrawRoofImage(i, true);
}

void view_SetRoofFeed(RoofFeed feed) { g_roofs.feed = feed; }

// The order matters: flags are cleared, the feed sets them again through view_TestUnitInBuildings,
// and only then are roofs compared with them. The feed runs even when the map has no buildings.
void view_UpdateRoofs() {
  for (RoofRecord& r : g_roofs.records) r.occupied[0] = r.occupied[1] = 0;
  if (g_roofs.feed) g_roofs.feed(view_RoofCount());
  if (g_roofs.records.empty()) return;
  const bool seeAll = SeeAll();
  const int32_t local = LocalSide() == 1 ? 1 : 0;
  for (int32_t i = 0; i < view_RoofCount(); ++i) {
    RoofRecord& r = g_roofs.records[size_t(i)];
    const bool any = r.occupied[0] || r.occupied[1];
    const bool show = seeAll ? any : r.occupied[local] != 0;
    // An enemy alone inside opens the roof only if the local side may see enemies. Otherwise the
    // building stays closed, or closes once the last local unit has left.
    if (r.state == 1 && (r.occupied[local] || (seeAll && any))) {
      view_DrawRoofImage(i, true);
      r.state = 0;
    } else if (r.state == 0 && !show) {
      view_DrawRoofImage(i, false);
      r.state = 1;
    }
  }
}

void view_TestUnitInBuildings(int32_t side, AnimationObject* object) {
  if (!object) return;
  // Reset before any early return, so entries from the previous frame cannot keep the unit hidden.
  object->count = 0;
  int16_t tile = -1;
  uint8_t element = 255;
  bool able = true;
  if (const SoldierInstance* s = object->soldier) {
    if (side == LocalSide() && s->state == 6 && s->targetTeam >= 0) return;
    tile = s->tile;
    element = s->element;
    // A soldier worse than wounded is still listed with its buildings but does not hold a roof
    // open.
    able = s->health <= kWounded;
  } else if (const VehicleInstance* v = object->vehicle) {
    tile = v->tile;
    element = v->element;
  }
  if (tile < 0 || element >= 16 || size_t(tile) >= g_mapTiles.size()) return;
  const MapTile& t = g_mapTiles[size_t(tile)];
  // A tile has 16 elements, one mask bit each; element 5 tests bit 0x20.
  const uint16_t bit = uint16_t(1u << element);
  if (!(t.near_building_mask & bit)) return;
  const bool interiorElement = (t.flag40_mask & bit) != 0;
  for (int32_t i = 0; i < view_RoofCount(); ++i) {
    RoofRecord& r = g_roofs.records[size_t(i)];
    if (!Contains(r.outerRect, object->x, object->y)) continue;
    // A full list ends the search, so later buildings are neither listed nor marked occupied by
    // this unit.
    if (object->count >= kAnimRoofEntries) break;
    const bool inside = interiorElement && Contains(r.rect, object->x, object->y);
    // The entry carries both relation and building: for building 3, 10003 means inside and 20003
    // near.
    object->items[object->count++] = (inside ? kRoofInside : kRoofNear) + i;
    // Being near is enough to occupy, so a roof opens as a unit comes up to the building.
    if (able && (side == 0 || side == 1)) r.occupied[side] = 1;
  }
}

// Relies on the entries and occupied flags left by view_TestUnitInBuildings for the current frame.
bool view_IsHiddenUnderRoof(int32_t side, const AnimationObject* object) {
  if (g_roofs.records.empty() || !object || object->count <= 0) return false;
  const int32_t local = LocalSide();
  int32_t viewing = local;
  if (side == local) {
    // On the local side only a soldier at kIncapacitated or worse can be hidden; its vehicles and
    // abler soldiers are always drawn.
    if (!object->soldier || object->soldier->health < kIncapacitated) return false;
  } else if (SeeAll()) {
    // When enemies may be seen, the enemy's own occupation decides, so an able enemy indoors does
    // not hide itself.
    viewing = side;
  }
  if (viewing != 0 && viewing != 1) return false;
  for (int32_t k = 0; k < std::min<int32_t>(object->count, kAnimRoofEntries); ++k) {
    const int32_t entry = object->items[k];
    // Entries for merely being near never hide a unit.
    if (entry < kRoofInside || entry >= kRoofNear) continue;
    const RoofRecord* r = view_Roof(entry - kRoofInside);
    if (r && !r->occupied[viewing]) return true;
  }
  return false;
}

// Writes what view_LoadRoofs reads. Space for head and records is reserved first, images are
// appended behind it, and each record is filled in once its offsets are known.
std::vector<uint8_t> view_EncodeRoofFile(const std::vector<RoofSource>& buildings, bool second) {
  const size_t n = buildings.size();
  const size_t recordSize = second ? kRoofRecordSize2 : kRoofRecordSize;
  const size_t dataStart = kRoofHeadSize + recordSize * n;
  std::vector<uint8_t> out(dataStart, 0);
  Put32(out, 0, second ? kRoofMagic : 0);
  Put32(out, 4, uint32_t(n));
  for (size_t i = 0; i < n; ++i) {
    const RoofSource& b = buildings[i];
    const size_t at = kRoofHeadSize + recordSize * i;
    const int32_t w = b.rect.right - b.rect.left;
    // For one building of 2 x 1 pixels the first layout stores offsets 0 and 4, relative to the
    // image data; the second stores 148 and 152, counted from the file's start.
    const uint32_t roof = uint32_t(out.size() - (second ? 0 : dataStart));
    for (uint16_t p : b.roof) out.push_back(uint8_t(p)), out.push_back(uint8_t(p >> 8));
    const uint32_t interior = uint32_t(out.size() - (second ? 0 : dataStart));
    for (uint16_t p : b.interior) out.push_back(uint8_t(p)), out.push_back(uint8_t(p >> 8));
    if (second) {
      Put32(out, at + 100, uint32_t(w * 2));
      Put32(out, at + 104, uint32_t(b.rect.left));
      Put32(out, at + 108, uint32_t(b.rect.top));
      Put32(out, at + 112, uint32_t(b.rect.right));
      Put32(out, at + 116, uint32_t(b.rect.bottom));
      Put32(out, at + 120, roof);
      Put32(out, at + 124, interior);
    } else {
      // Corners keep only their low 16 bits here, so this layout suits coordinates from -32768 to
      // 32767.
      Put16(out, at, uint16_t(b.rect.left));
      Put16(out, at + 2, uint16_t(b.rect.right));
      Put16(out, at + 4, uint16_t(b.rect.top));
      Put16(out, at + 6, uint16_t(b.rect.bottom));
      Put32(out, at + 8, roof);
      Put32(out, at + 12, interior);
    }
  }
  return out;
}
