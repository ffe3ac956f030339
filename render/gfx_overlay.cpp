// Overlay items, the victory-location flags and the ground marks of the tile effects.
#include "render/gfx_overlay.h"
#include "render/gfx_marker.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "Tools/qd.h"
#include "base/net_role.h"
#include "data/game.h"
#include "data/db.h"
#include "data/game_types.h"
#include "data/instance_types.h"
#include "data/setup.h"
#include "map/map.h"
#include "map/map_types.h"
#include "render/gfx_anim.h"
#include "render/gfx_dirty.h"
#include "render/gfx_drawlist.h"
#include "render/gfx_surface.h"
#include "render/render.h"
#include "render/spr_bank.h"
#include "render/spr_blit.h"
#include "render/spr_pick.h"
#include "render/spr_vehicle.h"
#include "render/view_frame.h"
#include "render/view_map.h"
#include "render/view_pic.h"
#include "shell/pref.h"
#include "shell/rnd.h"
#include "shell/snd.h"
#include "shell/ui_text.h"
#include "sim/sim_effect.h"
#include "sim/sim_tick.h"

namespace {

// Keeps the items that lie on the map background, such as trees, wrecks, flags, names and ground
// marks, and draws or queues them. NewItem fills the next array slot, marks overlapped deeper
// items dirty and links the item into a list sorted by depth. gfx_RedrawOverlayItems paints dirty
// items into the background in that order and sets them clean, while gfx_QueueItemsOverUnit puts
// items covering a unit into the frame's draw list, relying on the inView flags set by
// gfx_UpdateOverlayInView. Due tile effects feed the same store with marks and craters.
OverlayItem g_items[kOverlayItemCapacity];
// Slots below this count are in use. Items are not removed singly, so a pointer into the array
// keeps its item until gfx_ClearOverlayItems.
int32_t g_count = 0;
// Lowest depth first; the links run through the slots of g_items.
OverlayItem* g_head = nullptr;
// A flag points at its item in g_items, and the name item points back at the flag's name buffer
// here, so the two arrays depend on each other.
VictoryFlag g_flags[kVictoryFlagEntries];
int32_t g_flagCount = 0;
// Each hook is tested before its call, so an unset one skips its step.
OverlayHooks g_hooks;
// Alternation of the ground effects: a toggle and a cycle of three, process-wide.
bool g_toggle = false;
int32_t g_cycle = 0;

constexpr int32_t kTerrainSet = kTerrainSpriteSlot;
constexpr int32_t kFlagSide0 = 38, kFlagSide1 = 2, kFlagNeither = 41;
constexpr int32_t kCraterElement = 112, kCraterEdgeElement = 29, kCraterDebris = 175;
constexpr int32_t kSoundDelayedBlast = 52, kSoundLevel2 = 53, kEffectLevel2 = 8;

// Edges count differently by side: an item whose right edge is 10 overlaps a box starting at 10,
// but an item starting at 10 does not overlap a box ending at 10.
bool Overlaps(const OverlayItem& o, int32_t left, int32_t top, int32_t right, int32_t bottom) {
  return o.top < bottom && o.bottom >= top && o.left < right && o.right >= left;
}
bool Overlaps(const OverlayItem& a, const OverlayItem& b) { return Overlaps(a, b.left, b.top, b.right, b.bottom); }
bool Meets(const OverlayItem& o, const Rect& r) { return Overlaps(o, r.left, r.top, r.right, r.bottom); }

bool ShowTrees() { return pref_GetValue(kPrefShowTrees) != 0; }
// Queueing an item must not lose its need for a repaint, so dirt is spread over two states.
bool Dirty(const OverlayItem& o) { return o.state == kOverlayDirty || o.state == kOverlayDirtyQueued; }

void SetBounds(OverlayItem& o, const SpriteBounds& b) {
  o.left = b.left;
  o.top = b.top;
  o.right = b.right;
  o.bottom = b.bottom;
}

// The first frame of a terrain-set sequence, -1 when it has none.
int32_t FirstFrameOf(int32_t sequence) {
  // Asks for index 0 in direction 0, as terrain items have no facing.
  FrameNode node;
  if (!spr_GetSequence(kTerrainSet, sequence, &node.sequence)) return -1;
  node.index = 0;
  return gfx_SequenceFrame(kTerrainSet, node, 0);
}

// Marks dirty every clean deeper item overlapping a dirty one, newest first, until a dirty item
// marks nothing new.
void SpreadDirt() {
  // Painting an item into the background covers deeper items already there, so these must be
  // painted again after it: a new item of depth 2 under a clean one of depth 9 turns the latter
  // dirty. The walk starts at the newest slot, where NewItem has just put a dirty item.
  for (int32_t i = g_count - 1; i >= 0; --i) {
    OverlayItem& d = g_items[i];
    if (!Dirty(d)) continue;
    bool marked = false;
    for (int32_t k = 0; k < g_count; ++k) {
      OverlayItem& o = g_items[k];
      if (o.state == kOverlayClean && o.depth > d.depth && Overlaps(o, d)) {
        o.state = kOverlayDirty;
        marked = true;
      }
    }
    if (!marked) break;
  }
}

void Insert(OverlayItem* item) {
  // Passing equal depths puts a new item after its equals, so it is painted over them. The frame's
  // draw list does the opposite and inserts before equals.
  OverlayItem** at = &g_head;
  while (*at && (*at)->depth <= item->depth) at = &(*at)->next;
  item->next = *at;
  *at = item;
}

OverlayItem* NewItem(int32_t set, int32_t id, int32_t depth, int32_t x, int32_t y, void* object) {
  // Callers must be ready for null, as the flag code is for both the flag and its name.
  if (g_count >= kOverlayItemCapacity) return nullptr;  // a full array takes no more
  OverlayItem& o = g_items[g_count];
  o = OverlayItem{};
  o.set = set;
  o.id = id;
  o.depth = depth;
  o.x = x;
  o.y = y;
  o.state = kOverlayDirty;
  o.inView = 1;
  o.object = object;
  SpriteFrame f;
  if (id == kOverlayQuadId) {
    Rect b{};
    if (object && g_hooks.quadBounds && g_hooks.quadBounds(static_cast<const TexturedQuad*>(object), &b))
      o.left = b.left, o.top = b.top, o.right = b.right, o.bottom = b.bottom;
  } else if (id == kOverlayTextId) {
    // bounds are the caller's
  } else if (set == kTerrainSet) {
    // A sequence without frames gives -1, which is stored as the frame, and the bounds stay an
    // empty box at the anchor.
    const int32_t frame = FirstFrameOf(id);
    if (frame >= 0 && spr_GetFrame(kTerrainSet, frame, &f)) SetBounds(o, f.bounds);
    o.frame = int16_t(frame);
  } else if (set >= kFirstVehicleSpriteSlot) {
    // For vehicle sets the id is the frame number itself, not a sequence.
    if (spr_GetFrame(set, id, &f)) SetBounds(o, f.bounds);
    o.frame = int16_t(id);
  } else if (set == 0 && object) {
    auto* a = static_cast<AnimationObject*>(object);
    if (a->list1.tail) {
      // Works on a copy of the tail node, so the object's animation is not moved. The bounds come
      // from the last frame of the sequence, while the frame to draw is the object's current one.
      FrameNode last = *a->list1.tail;
      last.index = int16_t(last.sequence.count - 1);
      const int32_t frame = gfx_SequenceFrame(a->spriteSet, last, a->direction);
      if (frame >= 0 && spr_GetFrame(a->spriteSet, frame, &f)) SetBounds(o, f.bounds);
    }
    o.frame = a->frame;
    if (a->soldier) o.colour = spr_SoldierTintIndex(*a->soldier);
  } else {
    // Drawing and queueing read a non-null object in set 0 as an AnimationObject, so an item that
    // is none must not keep one.
    o.object = nullptr;
  }
  // Bounds so far are relative to the anchor; from here on they are map pixels, as the overlap
  // tests expect.
  o.left += x, o.right += x, o.top += y, o.bottom += y;
  ++g_count;
  // Must follow the count, since SpreadDirt begins at the last counted slot and would otherwise
  // miss this item.
  SpreadDirt();
  Insert(&o);
  return &o;
}

// Falls back to the current image when there is no game, the location is out of range, the map has
// no owner row or the owner is not 0, 1 or 2. The caller then sees no change.
uint8_t OwnerImageOf(int32_t location, int32_t current) {
  const GameRecord* record = game_Current();
  if (!record || location < 0 || location >= kVictoryLocations) return uint8_t(current);
  const int32_t slot = record->battle.map_index;
  const auto* row = slot < kMapSlots ? record->owners[slot].get() : nullptr;
  if (!row) return uint8_t(current);
  const uint8_t owner = (*row)[size_t(location)];
  return owner == 0 ? kFlagSide0 : owner == 1 ? kFlagSide1 : owner == 2 ? kFlagNeither : uint8_t(current);
}

uint16_t* Row(Surface& s, int32_t y) {
  return reinterpret_cast<uint16_t*>(reinterpret_cast<uint8_t*>(s.pixels) + size_t(y) * size_t(s.pitch));
}

// A TerrainA image blended into the background; drawn only when it lies wholly inside.
void BlendWhole(Surface& s, int32_t left, int32_t top, const TerrainImage& image) {
  // The loop below has no clipping of its own, so an image that sticks out by one pixel is left
  // out whole.
  if (left < 0 || top < 0 || left + image.width > s.width || top + image.height > s.height) return;
  const bool is555 = dd_Is555();
  for (int32_t y = 0; y < image.height; ++y) {
    uint16_t* line = Row(s, top + y) + left;
    // Blends with the pixel already in the background, so the result depends on what was painted
    // there before; hence the depth order of the list.
    for (int32_t x = 0; x < image.width; ++x) line[x] = view_BlendEffectPixel(image.Pixel(x, y), line[x], is555);
  }
}

void RecordDirtyOnScreen(const OverlayItem& o) {
  if (!gfx_DirtyRectMode()) return;
  const BattleViewSurfaces& v = gfx_ViewSurfaces();
  // From map to screen pixels: with the world's left edge at 400, an item at 500 is recorded at
  // 100.
  const Rect r{o.left - v.world.left, o.top - v.world.top, o.right - v.world.left, o.bottom - v.world.top};
  if (gfx_RectsOverlap(r, v.screenView)) gfx_AddDirtyRect(r);
}

void QueueItem(OverlayItem& o) {
  if (o.id == kOverlayQuadId) {
    if (o.object && g_hooks.queueQuad) g_hooks.queueQuad(static_cast<const TexturedQuad*>(o.object), 2, o.x, o.y);
  } else {
    const int32_t set = o.set == 0 && o.object ? static_cast<AnimationObject*>(o.object)->spriteSet : o.set;
    gfx_QueueSpriteFrame(set, o.frame, o.depth, o.x, o.y, 0, 0);
  }
  // The queued states keep Queueable from accepting the item again until gfx_RedrawOverlayItems or
  // a dirty mark resets it.
  o.state = o.state == kOverlayDirty ? kOverlayDirtyQueued : kOverlayQueued;
}

bool Queueable(const OverlayItem& o, int32_t depth, bool trees) {
  return o.inView && o.depth > depth && o.state != kOverlayQueued && o.state != kOverlayDirtyQueued &&
         !(o.depth == kDepthTrees && !trees);
}

// A negative mark stands for no mark.
void PlaceMarkAt(int32_t mark, int32_t x, int32_t y) {
  if (mark >= 0) gfx_AddOverlayItem(kTerrainSet, mark, kDepthGroundMark, x, y);
}

}  // namespace

void gfx_SetOverlayHooks(const OverlayHooks& hooks) { g_hooks = hooks; }

// VictoryFlag entries still point at these slots afterwards, so clear them with
// gfx_ClearVictoryFlags too; otherwise gfx_UpdateVictoryFlags would write into slots since given
// to other items.
void gfx_ClearOverlayItems() {
  g_count = 0;
  g_head = nullptr;
}
void gfx_ClearVictoryFlags() {
  for (VictoryFlag& f : g_flags) f = VictoryFlag{};
  g_flagCount = 0;
}
int32_t gfx_OverlayItemCount() { return g_count; }
OverlayItem* gfx_OverlayItemAt(int32_t n) { return n >= 0 && n < g_count ? &g_items[n] : nullptr; }
const OverlayItem* gfx_OverlayHead() { return g_head; }
int32_t gfx_VictoryFlagCount() { return g_flagCount; }
const VictoryFlag* gfx_VictoryFlag(int32_t n) { return n >= 0 && n < g_flagCount ? &g_flags[n] : nullptr; }

OverlayItem* gfx_AddOverlayItem(int32_t set, int32_t id, int32_t depth, int32_t x, int32_t y) {
  return NewItem(set, id, depth, x, y, nullptr);
}
OverlayItem* gfx_AddOverlayQuad(TexturedQuad* quad, int32_t depth, int32_t x, int32_t y) {
  // Stores the bare pointer, so the quad must outlive the item.
  return NewItem(0, kOverlayQuadId, depth, x, y, quad);
}
OverlayItem* gfx_AddOverlaySoldier(AnimationObject* object, int32_t depth, int32_t x, int32_t y) {
  return NewItem(0, 0, depth, x, y, object);
}

void gfx_PlaceElementOverlays() {
  const int32_t tiles = int32_t(g_mapTiles.size());
  for (int32_t t = 0; t < tiles; ++t)
    for (int32_t e = 0; e < kElementsPerTile; ++e) {
      const ElementType* type = map_ElementTypeOf(g_mapTiles[size_t(t)].element_types[e]);
      if (!type || type->overlay_image == -1) continue;
      int32_t x = 0, y = 0;
      map_PositionToPixel(int16_t(t), int8_t(e), &x, &y);
      // The image number becomes a terrain sequence by adding 78; images 10 to 13 give ids 88 to
      // 91, which gfx_QueueItemsOverUnit treats specially.
      gfx_AddOverlayItem(kTerrainSet, type->overlay_image + 78, kDepthTrees, x, y);
    }
}

void gfx_PlaceWreckOverlays() {
  for (const Wreck* w = spr_Wrecks(); w; w = w->next) {
    gfx_AddOverlayItem(w->slot, w->frame, kDepthWreckFrame, w->x, w->y);
    gfx_AddOverlayQuad(w->quad, kDepthWreckQuad, w->x, w->y);
  }
}

// Adds a flag and a name for each map point with a value, appending to the flags already there, so
// clear those first for a fresh map. The frame port is made current because the names are measured
// with text calls, and the previous port is put back on both ways out after the switch.
void gfx_PlaceVictoryLocationFlags() {
  DrawingPort* frame = gfx_ViewSurfaces().frame;
  const GameRecord* record = game_Current();
  if (!frame || !record) return;
  DrawingPort* saved = nullptr;
  qd_GetPort(&saved);
  qd_SetPort(frame);
  if (!qd_BeginDraw()) {
    qd_SetPort(saved);
    return;
  }
  for (int32_t i = 0; i < kMapPoints && g_flagCount < kVictoryFlagEntries; ++i) {
    const MapPoint& p = record->battle.points[i];
    if (p.value == 0) continue;
    VictoryFlag& f = g_flags[g_flagCount++];
    f = VictoryFlag{};
    uint8_t bytes[kMapPointSize] = {};
    map_EncodeMapPoint(p, bytes);
    std::memcpy(f.copy, bytes, std::min<size_t>(sizeof f.copy, sizeof bytes));
    std::snprintf(f.name, sizeof f.name, "%s", p.name);
    // The point's index doubles as the column in the owner row that OwnerImageOf reads.
    f.location = uint8_t(i);
    f.image = OwnerImageOf(i, kFlagNeither);
    // Blocks are 120 pixels square and the flag stands in the middle: column 3 gives 3 * 120 + 60
    // = 420.
    const int32_t cx = p.block_column * 120 + 60, cy = p.block_row * 120 + 60;
    f.flag = gfx_AddOverlayItem(kTerrainSet, f.image, kDepthLocationFlag, cx, cy);
    // The worth of the location picks the font: 99 takes entry 0, 150 entry 4 and 200 entry 8.
    const int16_t font = qd_RangeTableEntry(p.value < 100 ? 0 : p.value < 200 ? 4 : 8);
    qd_SetFontSize(font);
    const char* name = f.name;
    int32_t x = 0;
    ui_CentreTextX(name, 0, cx, &x);
    // The item's set field carries the font size here, which view_DrawOverlayItem reads back. The
    // bounds are filled in below, once the centred position is known.
    OverlayItem* text = NewItem(font, kOverlayTextId, kDepthLocationName, 0, 0, nullptr);
    if (!text) continue;
    // The item keeps this pointer, so the name must be the copy in g_flags and not a local buffer.
    text->text = name;
    text->colour = kLocationNameColour;
    text->left = x;
    text->top = p.block_row * 120 + 62;
    text->right = x + ui_TextWidth(name);
    text->bottom = p.block_row * 120 + 76;
  }
  qd_EndDraw();
  qd_SetPort(saved);
}

void gfx_UpdateVictoryFlags() {
  for (int32_t i = 0; i < g_flagCount; ++i) {
    VictoryFlag& f = g_flags[i];
    const int32_t image = OwnerImageOf(f.location, f.image);
    if (image == f.image) continue;
    f.image = image;
    if (!f.flag) continue;
    f.flag->id = image;
    // Both fields have to change: the id selects a blended terrain image when drawing, the frame
    // selects the sprite.
    f.flag->frame = int16_t(FirstFrameOf(image));
    f.flag->state = kOverlayDirty;
  }
}

void gfx_QueueTeamBars() {
  if (pref_GetValue(kPrefBarType) == 0) return;
  const GameSetup* setup = game_Setup();
  const uint8_t side = setup ? setup->localSide : 0;
  // Sides 0 and 1 alone have a team array to index.
  if (side > 1) return;
  const DrawingPort* bg = view_MapBackground();
  const int32_t right = bg ? bg->surface.width : view_MapWidth(), bottom = bg ? bg->surface.height : view_MapHeight();
  const PickHooks& picks = spr_PickHooks();
  for (TeamInstance& team : g_units.teams[side]) {
    if (team.status != 0) continue;
    int32_t x = 0, y = 0;
    map_PositionToPixel(team.tile, int8_t(team.element), &x, &y);
    const int32_t c = team.teamClass;
    // For these classes with a vehicle the bar is centred on the hull box instead of the team's
    // element: a box from -20 to 40 moves x by -20 + 30 + 1 = 11.
    if (team.body.vehicle != 255 && (c == 1 || c == 2 || c >= 13) && picks.vehicleSprite && g_hooks.hullBox) {
      Rect box{};
      if (const AnimationObject* v = picks.vehicleSprite(&team); v && g_hooks.hullBox(v, &box))
        x = x + box.left + (box.right - box.left) / 2 + 1;
    }
    x -= 16;
    // The clamps below keep the bar inside the map: with a bottom of 2400, a y of 2396 reaches
    // 2402 and becomes 2393.
    y -= 36;
    if (y < 0)
      y = 0;
    else if (y + 6 > bottom)
      y = bottom - 7;
    if (x < 0)
      x = 0;
    else if (x + 30 > right)
      x = right - 31;
    int32_t colour = -1;
    // A client shows the colour stored in the team; otherwise the hook works it out. A negative
    // colour queues no bar.
    if (net_IsClient())
      colour = team.barColour;
    else if (g_hooks.barColour)
      colour = g_hooks.barColour(&team);
    if (colour >= 0) gfx_QueueMarker(uint16_t(colour), 0, kDepthTrees, x, y);
  }
}

void gfx_RedrawOverlayItems(bool all) {
  DrawingPort* bg = view_MapBackground();
  // Without the lock nothing is painted and the states stay, so dirty items wait for the next
  // call.
  if (!bg || !qd_LockPixels(bg)) return;
  const bool trees = ShowTrees();
  for (OverlayItem* o = g_head; o; o = o->next)
    if ((all || Dirty(*o)) && !(o->depth == kDepthTrees && !trees)) view_DrawOverlayItem(o, nullptr);
  qd_UnlockPixels(bg);
  // Also resets items that were merely queued, which lets them be queued again. Trees skipped by
  // the preference turn clean too, so showing them later needs gfx_InvalidateDepth9Items.
  for (OverlayItem* o = g_head; o; o = o->next)
    if (o->state != kOverlayClean) o->state = kOverlayClean;
}

void view_DrawOverlayItem(OverlayItem* o, const Rect* clip) {
  DrawingPort* bg = view_MapBackground();
  if (!o || !bg) return;
  Surface& s = bg->surface;
  if (o->id == kOverlayTextId) {
    // Text goes through the port's device context, which a locked surface cannot give.
    const bool locked = s.pixels != nullptr;
    // Gives up the caller's lock for the text and takes it again below, because the caller goes on
    // painting sprites from the same list.
    if (locked) qd_UnlockPixels(bg);
    DrawingPort* saved = nullptr;
    qd_GetPort(&saved);
    qd_SetPort(bg);
    if (qd_BeginDraw()) {
      qd_UseTextStyle(2);
      qd_SetFontSize(int16_t(o->set));
      const char* text = o->text ? o->text : "";
      // The pass in colour 255 goes one pixel left and down and must come first, as the name is
      // drawn over it. A left edge of 0 is raised to 1, so this pass starts at 0.
      ui_DrawShadowTextLow(text, std::max(o->left, 1) - 1, o->bottom + 1, 255);
      ui_DrawShadowTextLow(text, std::max(o->left, 1), o->bottom, o->colour);
      gfx_DirtyTextRect(text, o->left, o->bottom);
      qd_EndDraw();
    }
    qd_SetPort(saved);
    if (locked) qd_LockPixels(bg);
    return;
  }
  if (o->id == kOverlayQuadId) {
    if (o->object && g_hooks.drawQuad) g_hooks.drawQuad(static_cast<const TexturedQuad*>(o->object), bg, o->x, o->y);
    RecordDirtyOnScreen(*o);
    return;
  }
  if (!s.pixels) return;
  // With a clip, its top left corner becomes pixel (0, 0) of the output, so positions are shifted
  // by it.
  const int32_t ox = clip ? clip->left : 0, oy = clip ? clip->top : 0;
  const int32_t clipW = clip ? std::min(clip->right - clip->left, s.width) : s.width;
  const int32_t clipH = clip ? std::min(clip->bottom - clip->top, s.height) : s.height;
  const int32_t terrain = o->set == kTerrainSet ? gfx_TerrainImageOfItem(o->id) : -1;
  TerrainImage image;
  // Terrain ids with a blended image use it from the debris depth up. An image that would start
  // left of or above the map goes the sprite way, where it can be clipped.
  if (terrain >= 0 && o->depth >= kDepthCraterDebris && view_TerrainImage(terrain, &image) &&
      o->x - image.originX >= 0 && o->y - image.originY >= 0) {
    BlendWhole(s, o->x - image.originX - ox, o->y - image.originY - oy, image);
  } else {
    const int32_t set = o->set == 0 && o->object ? static_cast<AnimationObject*>(o->object)->spriteSet : o->set;
    SpriteFrame f;
    if (spr_GetFrame(set, o->frame, &f)) {
      const int32_t x = o->x - f.hotX - ox, y = o->y - f.hotY - oy;
      const auto pitch = uint16_t(s.pitch);
      const uint32_t* tint = set == kTerrainSet ? nullptr : spr_RunTintRecord(o->colour);
      const bool inside = x >= 0 && y >= 0 && x + f.width <= clipW && y + f.rows <= clipH;
      // spr_BlitRle takes no clip size, so it may run only when the whole frame fits.
      if (set == kTerrainSet && inside) {
        spr_BlitRle(f.rows, x, y, f.rowTable, s.pixels, pitch, kNoFillColour);
      } else if (tint && dd_Is555()) {
        spr_BlitRleTinted555(f.width, f.rows, x, y, f.rowTable, s.pixels, pitch, clipW, clipH, kNoFillColour, tint);
      } else if (tint) {
        spr_BlitRleTinted565(f.width, f.rows, x, y, f.rowTable, s.pixels, pitch, clipW, clipH, kNoFillColour, tint);
      } else {
        // a record outside the tint table changes nothing: a plain clipped copy
        spr_BlitRleClipped(f.width, f.rows, x, y, f.rowTable, s.pixels, pitch, clipW, clipH, kNoFillColour);
      }
    }
  }
  RecordDirtyOnScreen(*o);
}

void gfx_QueueItemsOverUnit(AnimationObject* a) {
  if (!a) return;
  Rect boxes[3];
  int32_t n = 0;
  bool hasHull = false;
  if (a->kind == kAnimVehicle) {
    // The hull must take box 0, as the hidden test below looks for it there.
    if (g_hooks.hullBox && g_hooks.hullBox(a, &boxes[n])) hasHull = true, ++n;
    if (a->turretQuad && g_hooks.turretBox && g_hooks.turretBox(a, &boxes[n])) ++n;
  }
  SpriteFrame f;
  if (spr_GetFrame(a->spriteSet, a->frame, &f))
    boxes[n++] = Rect{f.bounds.left, f.bounds.top, f.bounds.right, f.bounds.bottom};
  const Rect& world = gfx_ViewSurfaces().world;
  bool seen = false;
  for (int32_t i = 0; i < n; ++i) {
    // The boxes come relative to the object and are moved to map pixels before the view test and
    // the overlap tests.
    boxes[i] = Rect{boxes[i].left + a->x, boxes[i].top + a->y, boxes[i].right + a->x, boxes[i].bottom + a->y};
    seen = seen || (boxes[i].left < world.right && boxes[i].right >= world.left && boxes[i].top < world.bottom &&
                    boxes[i].bottom >= world.top);
  }
  if (!seen) return;
  const bool trees = ShowTrees();
  for (OverlayItem* o = g_head; o; o = o->next) {
    if (!Queueable(*o, a->depth, trees)) continue;
    for (int32_t i = 0; i < n; ++i) {
      const Rect& b = boxes[i];
      if (!Meets(*o, b)) continue;
      // An item inside the hull box is skipped, except ids 88 to 91. The left test is strict: an
      // item sharing the hull's left edge is still queued.
      if (hasHull && i == 0 && o->top >= b.top && o->bottom <= b.bottom && o->left > b.left && o->right <= b.right &&
          !(o->id >= 88 && o->id <= 91))
        break;  // the hull hides it, whatever the unit's other boxes
      QueueItem(*o);
      // The queued item is drawn over the frame and would cover deeper items that exist in the
      // background alone, so those overlapping it are queued as well.
      if (a->kind != kAnimVehicle)
        for (OverlayItem* p = g_head; p; p = p->next)
          if (p != o && Queueable(*p, o->depth, trees) && Overlaps(*p, *o)) QueueItem(*p);
      // One matching box is enough; the next item follows.
      break;
    }
  }
}

void gfx_UpdateOverlayInView() {
  const Rect& w = gfx_ViewSurfaces().world;
  // Has to run after the view moves or items are added, since Queueable trusts this flag.
  for (int32_t i = 0; i < g_count; ++i) g_items[i].inView = Meets(g_items[i], w) ? 1 : 0;
}

void gfx_MarkOverlayItemsDirty(int32_t left, int32_t top, int32_t right, int32_t bottom) {
  for (int32_t i = 0; i < g_count; ++i)
    if (Overlaps(g_items[i], left, top, right, bottom)) g_items[i].state = kOverlayDirty;
}

void gfx_InvalidateDepth9Items() {
  for (int32_t i = 0; i < g_count; ++i)
    if (g_items[i].depth == kDepthTrees) g_items[i].state = kOverlayDirty;
  // With this mode off, RecordDirtyOnScreen adds no rectangles.
  gfx_SetDirtyRectMode(false);
}

void gfx_RestoreHiddenOverlays() {
  if (!g_hooks.quadHidden || !g_hooks.showQuad) return;
  for (int32_t i = 0; i < g_count; ++i) {
    OverlayItem& o = g_items[i];
    if (o.id != kOverlayQuadId || !o.object) continue;
    auto* quad = static_cast<TexturedQuad*>(o.object);
    if (!g_hooks.quadHidden(quad)) continue;
    g_hooks.showQuad(quad);
    o.state = kOverlayDirty;
    gfx_SetDirtyRectMode(false);
  }
}

GroundEventLook gfx_GroundEventLook(int32_t effect, int32_t level) {
  // The values are read before they advance, and they advance on each call, even for an unknown
  // effect. From a reset, effect 1 gives kind 36, then 4, and effect 3 gives sounds 46, 47, 48,
  // 46.
  const bool t = g_toggle;
  const int32_t c = g_cycle;
  g_toggle = !g_toggle;
  g_cycle = (g_cycle + 1) % 3;
  GroundEventLook look;
  int32_t base = -1;
  switch (effect) {
    case 0:
      look.effectKind = 3, look.sound = 43, base = 4;
      break;
    case 1:
      look.effectKind = t ? 4 : 36, look.sound = 44, base = 6;
      break;
    case 2:
      look.effectKind = t ? 5 : 37, look.sound = 45, base = 7;
      break;
    case 3:
      look.effectKind = t ? 6 : 38, look.sound = 46 + c, base = 8;
      break;
    case 4:
      look.effectKind = t ? 6 : 38, look.sound = 49 + c, base = 8;
      break;
    default:
      return look;
  }
  switch (level) {
    case 1:
      look.mark = base;
      break;
    case 3:
      // Picks one of four neighbouring marks: a draw of 6 gives 6 % 4 = 2 and mark 13, which
      // gfx_TerrainImageOfItem turns into image 78.
      look.mark = 11 + rnd_Runtime() % 4;
      break;
    case 4:
      look.mark = 19 + rnd_Runtime() % 4;
      break;
    case 5:
      look.mark = 74 + rnd_Runtime() % 4;
      break;
    case 6:
      look.mark = 161 + rnd_Runtime() % 3;
      break;
    default:
      break;
  }
  return look;
}

void gfx_ResetGroundEventCounters() {
  g_toggle = false;
  g_cycle = 0;
}

void gfx_PlayGroundEvent(int32_t effect, int32_t x, int32_t y, uint8_t level, uint8_t value) {
  const GroundEventLook look = gfx_GroundEventLook(effect, level);
  int32_t sound = look.sound;
  // Level 2 leaves no mark: effect 0 passes without its own sound, the others start one fixed
  // effect with one fixed sound.
  if (level == 2) {
    sound = -1;
    if (effect != 0) {
      if (g_hooks.startEffect) g_hooks.startEffect(kEffectLevel2, x, y, -1, -1, 0);
      sound = kSoundLevel2;
    }
  } else {
    x += rnd_Runtime() % 2 - 1;
    y += rnd_Runtime() % 2 - 1;
    if (look.mark >= 0) {
      // Drawn in its own statement because C++ does not fix the order in which arguments are
      // evaluated; two draws in one call could swap x and y.
      const int32_t dx = rnd_Runtime() % 5 - 2;
      PlaceMarkAt(look.mark, x + dx, y + rnd_Runtime() % 5 - 2);
    }
    if (look.effectKind >= 0 && g_hooks.startEffect) g_hooks.startEffect(look.effectKind, x, y, -1, -1, 0);
  }
  // A non-zero value replaces the sound, even where level 2 had silenced it.
  if (value != 0)
    snd_PlayAt(kSoundDelayedBlast, x, y);
  else if (sound >= 0)
    snd_PlayAt(sound, x, y);
}

void gfx_PlayDueGroundEvents() {
  const int32_t clock = sim_BattleClock();
  for (TileEffect& e : g_tileEffects) {
    if (e.tile < 0 || clock < e.dueTick) continue;
    if (e.effect >= 0) {
      int32_t x = 0, y = 0;
      map_PositionToPixel(e.tile, int8_t(e.element), &x, &y);
      gfx_PlayGroundEvent(e.effect, x, y, e.level, e.value);
    }
    // Frees the slot; entries with a negative effect are released here without being played.
    e.tile = -1;
  }
}

// Applies due entries as marks and craters alone, without sounds or started effects. It releases
// entries of the same table as gfx_PlayDueGroundEvents, so an entry handled by one is gone for the
// other.
void gfx_ApplyImpactMarks() {
  const int32_t clock = sim_BattleClock();
  for (TileEffect& e : g_tileEffects) {
    if (e.tile < 0 || clock < e.dueTick || e.effect < 0) continue;
    // The entry is copied and released first, because sim_AddTileEffect below adds to the tile
    // effects while this one is still being worked on.
    const TileEffect slot = e;
    e.tile = -1;
    int32_t x = 0, y = 0;
    map_PositionToPixel(slot.tile, int8_t(slot.element), &x, &y);
    if (slot.crater) {
      // If the element is no longer of the crater type, the entry is used up without any change.
      if (map_ElementTypeAt(slot.tile, slot.element) != kCraterElement) continue;
      sim_AddTileEffect(slot.tile, slot.element, -1, 255, clock, 0, 0, 1, 0, 0, 0, 0);
      for (uint8_t clockwise = 0; clockwise < 2; ++clockwise) {
        FacingSide side = -1;  // whole facings
        // For craters the level holds a facing in its low three bits. Two turns each way from it
        // give the two neighbours that become crater edge.
        int8_t facing = int8_t(slot.level & 7);
        facing = int8_t(map_TurnFacing(facing, side, clockwise));
        facing = int8_t(map_TurnFacing(facing, side, clockwise));
        int16_t tile = slot.tile;
        uint8_t element = slot.element;
        // The step can lead off the map, so its result and both indices are checked before the
        // tile is written.
        if (map_StepPosition(facing, tile, element, 1) == 1 && tile >= 0 && size_t(tile) < g_mapTiles.size() &&
            element < kElementsPerTile)
          g_mapTiles[size_t(tile)].element_types[element] = kCraterEdgeElement;
      }
      map_NoteMovementChangeAt(slot.tile);  // the crater's edge costs movement differently
      gfx_AddOverlayItem(kTerrainSet, kCraterDebris, kDepthCraterDebris, x, y);
      continue;
    }
    const GroundEventLook look = gfx_GroundEventLook(slot.effect, slot.level);
    if (look.mark >= 0) {
      const int32_t dx = rnd_Runtime() % 5 - 3;
      PlaceMarkAt(look.mark, x + dx, y + rnd_Runtime() % 5 - 3);
    }
  }
}

// Translates overlay ids to blended terrain images, range by range: id 20 gives 53 + 1 = 54. An id
// outside the table gives -1 and is drawn as a sprite, so a new mark id needs an entry here to be
// blended.
int32_t gfx_TerrainImageOfItem(int32_t id) {
  if (id == 7 || id == 159) return 52;
  if (id == 8 || id == 160) return 51;
  if (id >= 11 && id <= 14) return 76 + id - 11;
  if (id >= 15 && id <= 18) return 63 + id - 15;
  if (id >= 19 && id <= 22) return 53 + id - 19;
  if (id >= 74 && id <= 77) return 21 + id - 74;
  if (id >= 161 && id <= 164) return 57 + id - 161;
  if (id == 165) return 46;
  if (id >= 166 && id <= 174) return 67 + id - 166;
  if (id == 175) return 48;
  if (id == 176) return 50;
  return -1;
}
