// The overview map of the battle view.
#include "render/view_overview.h"
#include "map/map.h"
#include "render/gfx_marker.h"

#include <algorithm>

#include "Tools/qd.h"
#include "render/view_ui.h"
#include "render/view_coords.h"
#include "data/db.h"
#include "data/game.h"
#include "data/game_types.h"
#include "data/instance_types.h"
#include "data/setup.h"
#include "map/map_types.h"
#include "render/gfx_dirty.h"
#include "render/gfx_surface.h"
#include "render/render.h"
#include "render/spr_pick.h"
#include "render/view_display.h"
#include "render/view_map.h"
#include "render/view_pic.h"
#include "shell/gdg.h"
#include "shell/in.h"
#include "shell/pref.h"
#include "shell/rnd.h"

namespace {

// Outermost ring first. The constructor fills the whole remaining rectangle with each colour and
// then insets it by one pixel, so four entries give the 4-pixel border that Layout reserves;
// changing the count means changing the 8 and the 4 there too.
constexpr int32_t kRingColours[4] = {255, 11, 8, 145};

Rect Moved(const Rect& r, int32_t dx, int32_t dy) { return Rect{r.left + dx, r.top + dy, r.right + dx, r.bottom + dy}; }
Rect Inset(const Rect& r, int32_t n) { return Rect{r.left + n, r.top + n, r.right - n, r.bottom - n}; }
const Rect& ScreenView() { return gfx_ViewSurfaces().screenView; }
const char* MapName() {
  const GameRecord* record = game_Current();
  return record ? record->battle.map_name : "";
}

}  // namespace

// Any owner byte above 2, a missing owner row or a point outside the table gives -1, so callers
// may index a three-entry set table with any result that is not negative.
int32_t view_MapPointOwner(int32_t point) {
  const GameRecord* record = game_Current();
  if (!record || point < 0 || point >= kMapPoints) return -1;
  const int32_t slot = record->battle.map_index;
  const auto* row = slot < kMapSlots ? record->owners[slot].get() : nullptr;
  if (!row || point >= int32_t(row->size())) return -1;
  const uint8_t owner = (*row)[size_t(point)];
  return owner <= 2 ? owner : -1;
}

// The outputs are zeroed first, so an invalid point yields (0, 0) rather than leaving them unset.
void view_MapPointPixel(int32_t point, int32_t* x, int32_t* y) {
  *x = *y = 0;
  const GameRecord* record = game_Current();
  if (!record || point < 0 || point >= kMapPoints) return;
  const MapPoint& p = record->battle.points[point];
  const int32_t columns = g_mapHeader.columns;
  // Blocks are 3 x 3 tiles and the + 1 terms pick the middle one. Block row 2, block column 1 on a
  // map 30 columns wide gives (2 * 3 + 1) * 30 + 1 * 3 + 1 = 214.
  const int32_t tile = (p.block_row * 3 + 1) * columns + p.block_column * 3 + 1;
  map_PositionToPixel(int16_t(tile), 5, x, y);
}

void view_DrawMapPointOwners(DrawingPort* port, float scale, int32_t originX, int32_t originY, const int32_t sets[3],
                             int32_t half) {
  const GameRecord* record = game_Current();
  for (int32_t i = 0; record && port && i < kMapPoints; ++i) {
    if (record->battle.points[i].value <= 0) continue;
    const int32_t owner = view_MapPointOwner(i);
    if (owner < 0) continue;
    int32_t px = 0, py = 0;
    view_MapPointPixel(i, &px, &py);
    const int32_t x = int32_t(float(px) * scale + float(originX));
    const int32_t y = int32_t(float(py) * scale + float(originY));
    gdg_DrawImageKeyed(port, uint32_t(sets[owner]), x - half, y - half, 0);
  }
}

OverviewMap::OverviewMap(DrawingPort* t) {
  // Layout comes first because both surfaces below take their sizes from the rectangles it sets.
  Layout(Rect{0, 0, kOverviewBox, kOverviewBox});
  target = t;
  picture = gfx_NewSurface(pictureSize);
  composed = gfx_NewSurface(frameRect);
  view_LoadMapPictureInto(picture, MapName());
  if (composed) {
    DrawingPort* saved = nullptr;
    qd_GetPort(&saved);
    qd_SetPort(composed);
    if (qd_BeginDraw()) {
      // The rings are painted only here. Redraw copies the picture into pictureRect alone, which
      // leaves the border standing.
      Rect r = frameRect;
      for (int32_t colour : kRingColours) {
        qd_FillPortRectIndex(r, colour, composed);
        r = Inset(r, 1);
      }
      qd_EndDraw();
    }
    qd_SetPort(saved);
  }
  const Rect& view = ScreenView();
  SetScreenRect(Rect{0, view.bottom - frameRect.bottom, frameRect.right, view.bottom});
  anchored = 1;
  visible = pref_GetValue(kPrefInsetMap) != 0;
}

// Only the two surfaces made by the constructor are freed; target belongs to the caller.
OverviewMap::~OverviewMap() {
  gfx_FreeSurface(picture);
  gfx_FreeSurface(composed);
}

void OverviewMap::SetScreenRect(const Rect& r) {
  rect = r;
  const int32_t w = r.right - r.left, h = r.bottom - r.top;
  // The right and bottom take the remainder, so an odd size survives the halving: a width of 169
  // becomes -84 to 85.
  centredRect = Rect{-(w / 2), -(h / 2), w - w / 2, h - h / 2};
}

void OverviewMap::Layout(const Rect& box) {
  const int32_t mapW = g_mapHeader.columns * 40, mapH = g_mapHeader.rows * 40;
  if (mapW <= 0 || mapH <= 0) {
    scale = 0;
  } else {
    // The smaller ratio keeps the map's proportions and fits both sides. An 80 x 40 tile map is
    // 3200 x 1600 pixels, so the scale is min(0.05, 0.1) = 0.05, the picture 160 x 80 and the
    // frame 168 x 88.
    scale = std::min(float(box.right - box.left) / float(mapW), float(box.bottom - box.top) / float(mapH));
  }
  const int32_t w = int32_t(float(mapW) * scale), h = int32_t(float(mapH) * scale);
  pictureSize = Rect{0, 0, w, h};
  frameRect = Rect{0, 0, w + 8, h + 8};
  pictureRect = Moved(pictureSize, 4, 4);
}

// Refreshes only the source picture; composed keeps the old one until a Redraw with recompose set.
void OverviewMap::ReloadPicture() { view_LoadMapPictureInto(picture, MapName()); }

void OverviewMap::Redraw(bool blit, bool recompose) {
  if (!visible || view_ZoomedOutShown()) return;
  if (recompose) {
    // Copying the clean picture first wipes the previous marks, which DrawMarks then puts back at
    // their current places.
    if (picture && composed) gfx_BlitRect(picture, composed, pictureSize, pictureRect);
    DrawMarks();
  }
  // Noted afresh on each redraw, so a map dragged off the view's bottom edge stops being tied to
  // it in KeepAtViewBottom.
  anchored = rect.bottom == ScreenView().bottom;
  if (blit && composed && target) gfx_BlitRect(composed, target, frameRect, rect);
}

void OverviewMap::MarkDirty() {
  if (visible && !view_ZoomedOutShown()) gfx_AddDirtyRect(rect);
}

// Gives a point inside composed, not on the screen. It is held 4 pixels inside the picture so that
// the selection brackets, which reach 2 pixels out, cannot touch the rings.
void OverviewMap::TeamPoint(const TeamInstance& team, int32_t* x, int32_t* y) const {
  int32_t px = 0, py = 0;
  map_PositionToPixel(team.tile, int8_t(team.element), &px, &py);
  *x = int32_t(float(px) * scale + float(pictureRect.left));
  *y = int32_t(float(py) * scale + float(pictureRect.top));
  *x = std::max(*x, pictureRect.left + 4);
  *x = std::min(*x, pictureRect.right - 4);
  *y = std::max(*y, pictureRect.top + 4);
  *y = std::min(*y, pictureRect.bottom - 4);
}

void OverviewMap::DrawMarks() {
  if (!composed) return;
  // The owner images go through the port before the pixels are locked; everything after the lock
  // writes to the surface directly.
  view_DrawMapPointOwners(composed, scale, pictureRect.left, pictureRect.top, kOverviewOwnerSets, 4);
  if (!qd_LockPixels(composed)) return;
  Surface* s = &composed->surface;
  const GameSetup* setup = game_Setup();
  const uint8_t local = setup ? setup->localSide : 0;
  const bool started = !setup || setup->battleStarted != 0;
  const PickHooks& hooks = spr_PickHooks();
  const bool everything = hooks.showEverything && hooks.showEverything();
  const TeamInstance* selected = view_UiServices().selectedTeam();
  for (int32_t side = 0; side < 2; ++side) {
    // Before the battle starts, the other side's teams stay hidden unless the hook reveals
    // everything. Without a setup record the battle counts as started and side 0 as local.
    if (!(started || everything || side == local)) continue;
    const int32_t colour = side == local ? kOverviewOwnColour : kOverviewOtherColour;
    for (const TeamInstance& team : g_units.teams[side]) {
      if (team.status != kTeamActive || team.body.teamType == -1) continue;
      // An unset hook hides nothing.
      if (hooks.teamShown && !hooks.teamShown(&team)) continue;
      int32_t x = 0, y = 0;
      TeamPoint(team, &x, &y);
      gfx_DrawBar(x, y, 4, colour, s);
      if (&team == selected) {
        gfx_DrawLine(x - 2, y - 2, x + 1, y - 2, 0, s);
        gfx_DrawLine(x - 2, y + 2, x + 1, y + 2, 0, s);
        gfx_DrawLine(x + 2, y - 2, x + 2, y + 1, 0, s);
        gfx_DrawLine(x - 2, y - 2, x - 2, y + 1, 0, s);
      }
    }
  }
  const Rect& w = gfx_ViewSurfaces().world;
  // The world viewport scaled into the picture. At scale 0.05, with the picture at 4, a viewport
  // from 800 to 1599 gives left 4 + 40 + 1 = 45 and right 4 + 80 + 1 = 85. The caps hold the far
  // edges inside the picture.
  const Rect frame{pictureRect.left + int32_t(scale * float(w.left)) + 1,
                   pictureRect.top + int32_t(scale * float(w.top)) + 1,
                   std::min(pictureRect.left + int32_t(float(w.right + 1) * scale), pictureRect.right - 3) + 1,
                   std::min(pictureRect.top + int32_t(float(w.bottom + 1) * scale), pictureRect.bottom - 3) + 1};
  gfx_DrawFrameRect(frame, kOverviewViewColour, s);
  qd_UnlockPixels(composed);
}

bool OverviewMap::HandleClick(int32_t x, int32_t y, uint32_t flags) {
  if (!visible || x < rect.left || x >= rect.right || y < rect.top || y >= rect.bottom) return false;
  AnimationObject* sprite = nullptr;
  // A team under the cursor takes precedence over the map, so the click is reported as not
  // handled.
  if (spr_PickTeamAtCursor(x, y, &sprite)) return false;
  if (flags & kInputRightButton) {
    view_UiServices().beginPressTimer(x, y, flags, rnd_Milliseconds(), -1, nullptr);
    return true;
  }
  view_UiServices().centreOnPoint(int16_t(ClickTile(x, y)), 5, 1);
  // Recomposes with the new viewport frame but does not blit; the result shows at the next redraw
  // that does.
  if (visible && !view_ZoomedOutShown()) Redraw(false, true);
  return true;
}

// Inverse of the drawing scale. At scale 0.05 a tile is 2 pixels, so a click 25 right and 13 below
// the frame's corner gives column (25 - 4) / 2 = 10 and row (13 - 4) / 2 = 4. Clicks on the rings
// clamp to the nearest edge tile.
int32_t OverviewMap::ClickTile(int32_t x, int32_t y) const {
  const int32_t columns = g_mapHeader.columns, rows = g_mapHeader.rows;
  const float cell = scale * 40.0f;
  int32_t column = cell > 0 ? int32_t(float(x - rect.left - pictureRect.left) / cell) : 0;
  int32_t row = cell > 0 ? int32_t(float(y - rect.top - pictureRect.top) / cell) : 0;
  column = std::clamp(column, 0, std::max(columns - 1, 0));
  row = std::clamp(row, 0, std::max(rows - 1, 0));
  return row * columns + column;
}

void OverviewMap::KeepAtViewBottom() {
  const int32_t bottom = ScreenView().bottom;
  // An anchored map follows the view's bottom edge both up and down; a free one moves only when it
  // reaches or passes that edge.
  if (anchored || rect.bottom >= bottom) SetScreenRect(Moved(rect, 0, bottom - rect.bottom));
}

void OverviewMap::FollowCursor(int32_t x, int32_t y) {
  if (x == lastCursorX && y == lastCursorY) return;
  Rect moved{};
  // On failure the last cursor position is left alone, so the same point is tried again on the
  // next call.
  if (!view_FitRectInRect(ScreenView(), Moved(centredRect, x, y), &moved)) return;
  rect = moved;
  lastCursorX = x;
  lastCursorY = y;
}

void view_FollowCursorRect() {
  OverviewMap* map = view_Overview();
  if (!map) return;
  InputPoint p;
  in_GetCursorPos(&p);
  map->FollowCursor(p.x, p.y);
}
