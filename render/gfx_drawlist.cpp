// The draw list: items taken in order from a fixed pool of 3000, linked in ascending depth.
#include "render/gfx_drawlist.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "Tools/qd.h"
#include "base/net_role.h"
#include "render/gfx_anim.h"
#include "render/gfx_surface.h"
#include "render/spr_bank.h"
#include "render/view_ui.h"
#include "data/db.h"
#include "data/game.h"
#include "data/instance_types.h"
#include "data/setup.h"
#include "render/gfx_quad.h"
#include "render/gfx_tilt.h"
#include "render/gfx_overlay.h"
#include "render/spr_pick.h"
#include "render/view_display.h"
#include "render/view_overview.h"
#include "render/view_zoom.h"
#include "render/spr_vehicle.h"
#include "shell/colour.h"
#include "shell/pref.h"
#include "sim/sol.h"
#include "sim/sol_exposure.h"
#include "sim/team_state.h"

namespace {

// Depths of everyday items have an index of their groups (first and last item of each depth), so
// that finding an item's place does not walk the list; other depths walk it.
constexpr int32_t kIndexedLow = -64, kIndexedHigh = 448;
// 448 + 64 = 512 slots, where depth d uses slot d + 64: depth -64 is slot 0 and 447 is slot 511,
// while 448 is already outside.
constexpr int32_t kIndexed = kIndexedHigh - kIndexedLow;

// The list and its pool. Items are handed out in order by the used count and given back only all
// together. Head to tail runs in ascending depth, which is also painting order within a pass. For
// each indexed depth, groupFirst and groupLast are either both null or both point at linked items.
struct DrawList {
  std::unique_ptr<DrawItem[]> items;
  int32_t used = 0;
  DrawItem* head = nullptr;
  DrawItem* tail = nullptr;
  DrawItem* groupFirst[kIndexed] = {};
  DrawItem* groupLast[kIndexed] = {};
  DrawListPainters painters;
};
DrawList g_list;

// Item contents are left alone; only the links into them go. The group index must be cleared too,
// or the next insertion would link to an item of the old list.
void Empty() {
  g_list.used = 0;
  g_list.head = g_list.tail = nullptr;
  std::fill(std::begin(g_list.groupFirst), std::end(g_list.groupFirst), nullptr);
  std::fill(std::begin(g_list.groupLast), std::end(g_list.groupLast), nullptr);
}

// The item at must already be linked. The group index is not touched here; LinkIndexed updates it.
void LinkBefore(DrawItem* item, DrawItem* at) {
  item->next = at;
  item->prev = at->prev;
  if (at->prev)
    at->prev->next = item;
  else
    g_list.head = item;
  at->prev = item;
}

void LinkAfter(DrawItem* item, DrawItem* at) {
  item->prev = at;
  item->next = at->next;
  if (at->next)
    at->next->prev = item;
  else
    g_list.tail = item;
  at->next = item;
}

// Before the first item whose depth is at least the item's own; at the end when there is none.
void LinkByWalk(DrawItem* item) {
  // Stopping at an equal depth puts a new item before its equals, so among items of one depth the
  // first queued is painted last, on top.
  DrawItem* at = g_list.head;
  while (at && at->depth < item->depth) at = at->next;
  if (at) {
    LinkBefore(item, at);
  } else if (g_list.tail) {
    LinkAfter(item, g_list.tail);
  } else {
    g_list.head = g_list.tail = item;
  }
}

// The same place found through the group index. Items outside the indexed depths lie wholly before
// or after every indexed group, so the nearest group decides.
void LinkIndexed(DrawItem* item) {
  const int32_t d = item->depth - kIndexedLow;
  // The new item becomes the first of its group: with 3, 4a in the list, adding 4b gives 3, 4b,
  // 4a. The group's last item never changes this way.
  if (DrawItem* first = g_list.groupFirst[d]) {
    LinkBefore(item, first);
    g_list.groupFirst[d] = item;
    return;
  }
  int32_t above = d + 1;
  while (above < kIndexed && !g_list.groupFirst[above]) ++above;
  int32_t below = d - 1;
  // With groups at 2 and 6, an item of depth 4 goes right before the first of 6. Only when no
  // higher group exists is the nearest lower one searched, and with no group at all the walk
  // places it among the unindexed items.
  if (above < kIndexed) {
    LinkBefore(item, g_list.groupFirst[above]);
  } else {
    while (below >= 0 && !g_list.groupLast[below]) --below;
    if (below >= 0)
      LinkAfter(item, g_list.groupLast[below]);
    else
      LinkByWalk(item);
  }
  g_list.groupFirst[d] = g_list.groupLast[d] = item;
}

// The next unused item, its old contents kept (an icon keeps the depth its slot held).
DrawItem* Take(int32_t kind) {
  // A full pool yields null, and the queue functions then drop the item for this frame.
  if (!g_list.items || g_list.used >= kDrawListCapacity) return nullptr;
  DrawItem* item = &g_list.items[g_list.used++];
  item->kind = kind;
  item->next = item->prev = nullptr;
  return item;
}

// In the current selection set or in one of the selection groups.
bool InSelection(const TeamInstance* team) {
  const ViewUiServices& ui = view_UiServices();
  if (ui.isInSelection(team)) return true;
  if (const SelectionGroups* groups = ui.groups())
    for (const SelectionSet* set : groups->groups)
      if (set && ui.setContains(set, team)) return true;
  return false;
}

// Map pixels, with all four edges included.
bool InView(int32_t x, int32_t y) {
  const Rect& w = gfx_ViewSurfaces().world;
  return x >= w.left && x <= w.right && y >= w.top && y <= w.bottom;
}

DrawItem* QueueFrame(int32_t kind, int32_t set, int32_t frame, int32_t depth, int32_t x, int32_t y, uint32_t blitMode,
                     uint16_t outline, int16_t tint) {
  SpriteFrame f;
  if (!g_list.items || !spr_GetFrame(set, frame, &f)) return nullptr;
  // The hot spot is the frame's point that lands on x, y: x 500 with hotX 12 and width 40 covers
  // 488 to 528. The cast keeps only 16 bits, so positions outside that range wrap.
  const int32_t left = int16_t(x - f.hotX), top = int16_t(y - f.hotY);
  const int32_t right = left + f.width, bottom = top + f.rows;
  const Rect& w = gfx_ViewSurfaces().world;
  // Tested before Take, so frames outside the view use up no pool items. A frame that only meets
  // the view's edge is left out.
  if (!(right > w.left && left < w.right && bottom > w.top && top < w.bottom)) return nullptr;
  DrawItem* item = Take(kind);
  if (!item) return nullptr;
  item->spriteSet = set;
  item->frame = int16_t(frame);
  item->depth = depth;
  item->x = x;
  item->y = y;
  item->blitMode = blitMode;
  item->outline = outline;
  item->tint = tint;
  item->left = left;
  item->top = top;
  item->right = right;
  item->bottom = bottom;
  return gfx_InsertDrawItem(item);
}

// These kinds are split between the two passes by depth; the others are painted kind by kind at
// the end of the low pass.
bool DrawsInPass(const DrawItem& item) {
  return item.kind == kDrawSpriteFrame || item.kind == kDrawTintedSpriteFrame || item.kind == kDrawTexturedQuad;
}

void DrawDepthItem(const DrawItem& item) {
  const DrawListPainters& p = g_list.painters;
  if (item.kind == kDrawTexturedQuad) {
    if (p.texturedQuad) p.texturedQuad(item);
  } else if (p.spriteFrame) {
    p.spriteFrame(item);
  }
}

// Walks the whole list once per kind, so items of a kind keep their depth order among themselves.
void ForEach(int32_t kind, void (*paint)(const DrawItem&)) {
  if (!paint) return;
  for (const DrawItem* it = g_list.head; it; it = it->next)
    if (it->kind == kind) paint(*it);
}

// A missing lock painter counts as a failed lock, and the pass then paints nothing.
bool LockFrame() { return g_list.painters.lockFramePixels && g_list.painters.lockFramePixels(); }
void UnlockFrame() {
  if (g_list.painters.unlockFramePixels) g_list.painters.unlockFramePixels();
}

}  // namespace

void gfx_SetDrawListPainters(const DrawListPainters& painters) { g_list.painters = painters; }

void gfx_NewDrawList() {
  g_list.items = std::make_unique<DrawItem[]>(kDrawListCapacity);
  // Must follow the allocation, since head, tail and the group index may still point into the pool
  // just released.
  Empty();
}

void gfx_FreeDrawList() {
  Empty();
  g_list.items.reset();
  // The animation pools go together with the draw list, so both have to be set up again before the
  // next use.
  gfx_FreeAnimPools();
}

bool gfx_DrawListExists() { return g_list.items != nullptr; }

void gfx_ClearDrawList() { Empty(); }

int32_t gfx_DrawListCount() { return g_list.used; }
const DrawItem* gfx_DrawListHead() { return g_list.head; }

// The depth must be final before this call and stay unchanged while the item is linked, because
// both the order and the group index rest on it. The item must not be in the list already, as its
// links are overwritten.
DrawItem* gfx_InsertDrawItem(DrawItem* item) {
  if (!item) return nullptr;
  item->next = item->prev = nullptr;
  if (item->depth >= kIndexedLow && item->depth < kIndexedHigh)
    LinkIndexed(item);
  else
    LinkByWalk(item);
  return item;
}

DrawItem* gfx_QueueSpriteFrame(int32_t set, int32_t frame, int32_t depth, int32_t x, int32_t y, uint32_t blitMode,
                               uint16_t outline) {
  return QueueFrame(kDrawSpriteFrame, set, frame, depth, x, y, blitMode, outline, 0);
}

DrawItem* gfx_QueueSpriteFrameEx(int32_t set, int32_t frame, int32_t depth, int32_t x, int32_t y, uint32_t blitMode,
                                 uint16_t outline, int16_t tint) {
  return QueueFrame(kDrawTintedSpriteFrame, set, frame, depth, x, y, blitMode, outline, tint);
}

DrawItem* gfx_QueueText(int32_t x, int32_t y, const char* text, int16_t fontSize, uint16_t colour) {
  if (!InView(x, y)) return nullptr;
  DrawItem* item = Take(kDrawText);
  if (!item) return nullptr;
  item->x = x;
  item->y = y;
  item->left = x;
  // A fixed box 50 wide and 20 high above the point, whatever the text length or font size.
  item->top = y - 20;
  item->right = x + 50;
  item->bottom = y;
  item->depth = 0;
  item->blitMode = 0;
  item->fontSize = fontSize;
  item->colour = colour;
  // Stopping one short of the buffer size leaves room for the terminator; null text becomes an
  // empty string.
  const size_t n = text ? strnlen(text, kDrawTextSize - 1) : 0;
  if (n) std::memcpy(item->text, text, n);
  item->text[n] = '\0';
  return gfx_InsertDrawItem(item);
}

DrawItem* gfx_QueueMarker(uint16_t code, uint16_t colourUnused, int32_t depth, int32_t x, int32_t y) {
  if (!InView(x, y)) return nullptr;
  DrawItem* item = Take(kDrawMarker);
  if (!item) return nullptr;
  item->code = code;
  item->colour = colourUnused;
  // Markers are painted after the low pass's sprites, so this depth only orders them among
  // themselves.
  item->depth = depth;
  item->x = x;
  item->y = y;
  return gfx_InsertDrawItem(item);
}

DrawItem* gfx_QueueIcon(uint32_t iconSet, int32_t x, int32_t y, uint16_t image) {
  DrawItem* item = Take(kDrawIcon);
  if (!item) return nullptr;
  item->iconSet = iconSet;
  item->code = image;
  item->x = x;
  item->y = y;
  // No view test is made, and the depth left in the slot affects only the order among icons.
  return gfx_InsertDrawItem(item);
}

void gfx_DrawListPassHigh() {
  if (!LockFrame()) return;
  for (const DrawItem* it = g_list.head; it; it = it->next)
    if (it->depth >= kDrawHighDepth && DrawsInPass(*it)) DrawDepthItem(*it);
  UnlockFrame();
}

// Paints the lower sprites and quads first, then markers, icons, text and tracers over them
// whatever their depth. A failed frame lock skips all of these.
void gfx_DrawListPassLow() {
  if (!LockFrame()) return;
  const DrawListPainters& p = g_list.painters;
  for (const DrawItem* it = g_list.head; it; it = it->next)
    if (it->depth < kDrawHighDepth && DrawsInPass(*it)) DrawDepthItem(*it);
  ForEach(kDrawMarker, p.marker);
  // The pixel lock ends here: icons are painted without it, and text goes through the frame's
  // drawing port.
  UnlockFrame();
  ForEach(kDrawIcon, p.icon);
  DrawingPort* saved = nullptr;
  qd_GetPort(&saved);
  qd_SetPort(gfx_ViewSurfaces().frame);
  if (!qd_BeginDraw()) {
    // The caller's port must come back on this path too; text and tracers are then left out.
    qd_SetPort(saved);
    return;
  }
  ForEach(kDrawText, p.text);
  qd_EndDraw();
  qd_SetPort(saved);
  ForEach(kDrawTracer, p.tracer);
}

DrawItem* gfx_QueueTexturedQuad(TexturedQuad* quad, int32_t depth, int32_t x, int32_t y, float rotation,
                                uint32_t blitMode) {
  if (!quad || !g_list.items) return nullptr;
  const Rect b = gfx_QuadBoundsOf(quad);
  // The quad's bounds are relative to its anchor, so they are shifted to map pixels. Unlike for
  // sprite frames, a box starting exactly on the view's right or bottom edge is accepted.
  const Rect box{b.left + x, b.top + y, b.right + x, b.bottom + y};
  const Rect& w = gfx_ViewSurfaces().world;
  if (!(box.bottom > w.top && box.right > w.left && box.top <= w.bottom && box.left <= w.right)) return nullptr;
  DrawItem* item = Take(kDrawTexturedQuad);
  if (!item) return nullptr;
  // The angle is stored in the quad, not the item, so queuing one quad twice before painting
  // leaves both with the later angle. The item holds only the pointer, so the quad must outlive
  // the list's painting.
  quad->rotation = rotation;
  if (quad->tilted) quad->tilted->rotation = rotation;
  item->quad = quad;
  item->depth = depth;
  item->x = x;
  item->y = y;
  item->blitMode = blitMode;
  item->left = box.left, item->top = box.top, item->right = box.right, item->bottom = box.bottom;
  return gfx_InsertDrawItem(item);
}

DrawItem* gfx_QueueTracer(const Tracer* tracer) {
  if (!tracer) return nullptr;
  DrawItem* item = Take(kDrawTracer);
  if (!item) return nullptr;
  item->x = tracer->x;
  item->y = tracer->y;
  // The segment covers the coming step: x 100 with dx 30 is drawn from 100 to 130. Values are
  // copied, so the tracer may move on or return to its pool before painting.
  item->x2 = tracer->x + tracer->dx;
  item->y2 = tracer->y + tracer->dy;
  item->left = item->x, item->top = item->y, item->right = item->x2, item->bottom = item->y2;
  item->pattern = uint32_t(tracer->pattern);
  item->colour = qd_PaletteColor16(tracer->colour);
  item->depth = 4;
  item->blitMode = 0;
  return gfx_InsertDrawItem(item);
}

// Splits an object into items whose depths decide which part covers which. Parts outside the view
// or beyond a full pool are dropped one by one.
void gfx_QueueUnit(AnimationObject* o, uint32_t blitMode) {
  if (!o) return;
  switch (o->kind) {
    case kAnimSoldier:
      gfx_QueueSpriteFrame(o->spriteSet, o->frame, o->depth, o->x, o->y, blitMode, gfx_SpriteOutlineColour(o));
      break;
    case kAnimThreePart:
      // Depths 3, 4 and 6 paint frame3 lowest, then frame, then frame2 on top, regardless of the
      // calling order.
      gfx_QueueSpriteFrame(o->spriteSet, o->frame, 4, o->x, o->y, blitMode, kNoOutline);
      gfx_QueueSpriteFrame(o->spriteSet, o->frame2, 6, o->x, o->y, blitMode, kNoOutline);
      gfx_QueueSpriteFrame(o->spriteSet, o->frame3, 3, o->x, o->y, blitMode, kNoOutline);
      break;
    case kAnimFrameAndHull:
      gfx_QueueSpriteFrame(o->spriteSet, o->frame, 3, o->x, o->y, blitMode, kNoOutline);
      gfx_QueueTexturedQuad(o->hullQuad, o->depth, o->x, o->y, gfx_DirectionRotation(int32_t(o->hullRotation)),
                            blitMode);
      break;
    case kAnimVehicle: {
      spr_VehicleQueueSteps(o);
      const bool barrel = spr_HasSeparateBarrel(o->vehicle);
      gfx_QueueSpriteFrame(o->spriteSet, o->frame, 2, o->x, o->y, blitMode, kNoOutline);
      // With a separate barrel the turret quad lies under the hull, 3 against 4; otherwise it lies
      // over it.
      gfx_QueueTexturedQuad(o->hullQuad, barrel ? 4 : 3, o->x, o->y, gfx_DirectionRotation(int32_t(o->hullRotation)),
                            blitMode);
      if (o->turretQuad)
        gfx_QueueTexturedQuad(o->turretQuad, barrel ? 3 : 4, o->x, o->y,
                              gfx_DirectionRotation(int32_t(o->turretRotation)), blitMode);
      break;
    }
    default:
      break;
  }
}

void gfx_QueueAnimObject(AnimationObject* o) {
  if (!o) return;
  uint32_t mode = 0;
  const GameSetup* setup = game_Setup();
  if (o->state & kAnimStateHighlighted) {
    mode = 1;
  } else if (setup && !setup->battleStarted && o->x >= 0 && o->y >= 0) {
    const GameRecord* record = game_Current();
    // Cells are 120 pixels square and stored by column, 33 to a column: x 250, y 130 is 2 * 33 + 1
    // = 67.
    const size_t entry = size_t(o->x / 120) * 33 + size_t(o->y / 120);
    if (record && entry < sizeof record->settings.grid) {
      const uint8_t holder = record->settings.grid[entry];
      // Only holders 0 and 1 name a side, so other values leave the mode at 0. Holder 1 with local
      // side 0 gives mode 2.
      if (holder <= 1 && holder != (setup->localSide & 1)) mode = 2;
    }
  }
  gfx_QueueUnit(o, mode);
}

void gfx_QueueUnitTinted(AnimationObject* o, uint32_t blitMode, int16_t tint) {
  if (!o) return;
  gfx_QueueSpriteFrameEx(o->spriteSet, o->frame, o->depth, o->x, o->y, blitMode, gfx_SpriteOutlineColour(o), tint);
}

// Checks run by priority: health, hovered team, selection, then the preference. Hovered and
// selected teams are therefore outlined even with the preference at 0.
uint16_t gfx_SpriteOutlineColour(const AnimationObject* o) {
  const SoldierInstance* s = o ? o->soldier : nullptr;
  if (!s || s->health > 3) return kNoOutline;
  // An index out of range gives null, which the hover and selection tests and gfx_UnitMarkerColour
  // all allow for.
  const TeamInstance* team = s->side <= 1 && s->team >= 0 && size_t(s->team) < g_units.teams[s->side].size()
                                 ? &g_units.teams[s->side][size_t(s->team)]
                                 : nullptr;
  // Without the null test, a soldier with no valid team would match a null hovered team.
  if (team && team == spr_HoveredTeam()) return qd_PaletteColor16(0);
  if (team && InSelection(team)) return qd_PaletteColor16(56);
  const int32_t mode = int32_t(pref_GetValue(kPrefOutlineType));
  const GameSetup* setup = game_Setup();
  if (mode == 0) return kNoOutline;
  if (setup && s->side != setup->localSide && mode != 9) return kNoOutline;
  // A client takes the colour stored with the soldier and does not work it out from the team's
  // values.
  if (net_IsClient()) return s->outlineColour;
  return uint16_t(gfx_UnitMarkerColour(team, o, -1));
}

// An object selects the outline preference, null the bar preference. Row -1 asks for a 16-bit
// colour; any other row gets the palette index.
int32_t gfx_UnitMarkerColour(const TeamInstance* team, const AnimationObject* object, int32_t row) {
  const SoldierInstance* s = object ? object->soldier : nullptr;
  const int32_t mode = int32_t(pref_GetValue(object ? kPrefOutlineType : kPrefBarType));
  // Stays in force for a missing team and for modes not listed below.
  int32_t index = 255;
  if (team) {
    switch (mode) {
      case 2:
        index = view_UiServices().strengthColour(s ? s->body.experience : team->experience);
        break;
      case 3:
        index = view_UiServices().strengthColour(team->morale);
        break;
      case 5:
        // Fatigue is turned round so that a rested unit scores high: fatigue 100 gives 412.
        index = view_UiServices().strengthColour(512 - (s ? s->fatigue : team->fatigue));
        break;
      case 6: {
        const int32_t level = team->commandLevel;
        index = level == 0 ? 255 : level == 1 ? 24 : level == 2 ? 40 : level == 3 ? 56 : 88;
        break;
      }
      case 7:
        // Without a soldier this mode keeps 255, as no team value is used.
        if (s) index = view_UiServices().strengthColour(sol_HealthFactor(*s));
        break;
      case 8:
        index = view_UiServices().strengthColour(s ? sol_ArcProtection(*s) : team_ArcProtection(*team));
        break;
      case 9:
        // The opposite of mode 7: soldiers get 255 and only the team as a whole shows cohesion.
        index = s ? 255 : view_UiServices().strengthColour(team->cohesion);
        break;
      default:
        break;
    }
  }
  return row == -1 ? int32_t(qd_PaletteColor16(index)) : index;
}
