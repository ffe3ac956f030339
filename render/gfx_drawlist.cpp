// The draw list: items taken in order from a fixed pool of 3000, linked in ascending depth.
#include "render/gfx_drawlist.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "Tools/qd.h"
#include "render/gfx_anim.h"
#include "render/gfx_surface.h"
#include "render/spr_bank.h"

namespace {

// Depths of everyday items have an index of their groups (first and last item of each depth), so
// that finding an item's place does not walk the list; other depths walk it.
constexpr int32_t kIndexedLow = -64, kIndexedHigh = 448;
constexpr int32_t kIndexed = kIndexedHigh - kIndexedLow;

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

void Empty() {
  g_list.used = 0;
  g_list.head = g_list.tail = nullptr;
  std::fill(std::begin(g_list.groupFirst), std::end(g_list.groupFirst), nullptr);
  std::fill(std::begin(g_list.groupLast), std::end(g_list.groupLast), nullptr);
}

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
  if (DrawItem* first = g_list.groupFirst[d]) {
    LinkBefore(item, first);
    g_list.groupFirst[d] = item;
    return;
  }
  int32_t above = d + 1;
  while (above < kIndexed && !g_list.groupFirst[above]) ++above;
  int32_t below = d - 1;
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
  if (!g_list.items || g_list.used >= kDrawListCapacity) return nullptr;
  DrawItem* item = &g_list.items[g_list.used++];
  item->kind = kind;
  item->next = item->prev = nullptr;
  return item;
}

bool InView(int32_t x, int32_t y) {
  const Rect& w = gfx_ViewSurfaces().world;
  return x >= w.left && x <= w.right && y >= w.top && y <= w.bottom;
}

DrawItem* QueueFrame(int32_t kind, int32_t set, int32_t frame, int32_t depth, int32_t x, int32_t y,
                     uint32_t blitMode, uint16_t outline, int16_t tint) {
  SpriteFrame f;
  if (!g_list.items || !spr_GetFrame(set, frame, &f)) return nullptr;
  const int32_t left = int16_t(x - f.hotX), top = int16_t(y - f.hotY);
  const int32_t right = left + f.width, bottom = top + f.rows;
  const Rect& w = gfx_ViewSurfaces().world;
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

void ForEach(int32_t kind, void (*paint)(const DrawItem&)) {
  if (!paint) return;
  for (const DrawItem* it = g_list.head; it; it = it->next)
    if (it->kind == kind) paint(*it);
}

bool LockFrame() { return g_list.painters.lockFramePixels && g_list.painters.lockFramePixels(); }
void UnlockFrame() {
  if (g_list.painters.unlockFramePixels) g_list.painters.unlockFramePixels();
}

}  // namespace

void gfx_SetDrawListPainters(const DrawListPainters& painters) { g_list.painters = painters; }

void gfx_NewDrawList() {
  g_list.items = std::make_unique<DrawItem[]>(kDrawListCapacity);
  Empty();
}

void gfx_FreeDrawList() {
  Empty();
  g_list.items.reset();
  gfx_FreeAnimPools();
}

bool gfx_DrawListExists() { return g_list.items != nullptr; }

void gfx_ClearDrawList() { Empty(); }

int32_t gfx_DrawListCount() { return g_list.used; }
const DrawItem* gfx_DrawListHead() { return g_list.head; }

DrawItem* gfx_InsertDrawItem(DrawItem* item) {
  if (!item) return nullptr;
  item->next = item->prev = nullptr;
  if (item->depth >= kIndexedLow && item->depth < kIndexedHigh)
    LinkIndexed(item);
  else
    LinkByWalk(item);
  return item;
}

DrawItem* gfx_QueueSpriteFrame(int32_t set, int32_t frame, int32_t depth, int32_t x, int32_t y,
                               uint32_t blitMode, uint16_t outline) {
  return QueueFrame(kDrawSpriteFrame, set, frame, depth, x, y, blitMode, outline, 0);
}

DrawItem* gfx_QueueSpriteFrameEx(int32_t set, int32_t frame, int32_t depth, int32_t x, int32_t y,
                                 uint32_t blitMode, uint16_t outline, int16_t tint) {
  return QueueFrame(kDrawTintedSpriteFrame, set, frame, depth, x, y, blitMode, outline, tint);
}

DrawItem* gfx_QueueText(int32_t x, int32_t y, const char* text, int16_t fontSize, uint16_t colour) {
  if (!InView(x, y)) return nullptr;
  DrawItem* item = Take(kDrawText);
  if (!item) return nullptr;
  item->x = x;
  item->y = y;
  item->left = x;
  item->top = y - 20;
  item->right = x + 50;
  item->bottom = y;
  item->depth = 0;
  item->blitMode = 0;
  item->fontSize = fontSize;
  item->colour = colour;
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
  return gfx_InsertDrawItem(item);
}

void gfx_DrawListPassHigh() {
  if (!LockFrame()) return;
  for (const DrawItem* it = g_list.head; it; it = it->next)
    if (it->depth >= kDrawHighDepth && DrawsInPass(*it)) DrawDepthItem(*it);
  UnlockFrame();
}

void gfx_DrawListPassLow() {
  if (!LockFrame()) return;
  const DrawListPainters& p = g_list.painters;
  for (const DrawItem* it = g_list.head; it; it = it->next)
    if (it->depth < kDrawHighDepth && DrawsInPass(*it)) DrawDepthItem(*it);
  ForEach(kDrawMarker, p.marker);
  UnlockFrame();
  ForEach(kDrawIcon, p.icon);
  DrawingPort* saved = nullptr;
  qd_GetPort(&saved);
  qd_SetPort(gfx_ViewSurfaces().frame);
  if (!qd_BeginDraw()) {
    qd_SetPort(saved);
    return;
  }
  ForEach(kDrawText, p.text);
  qd_EndDraw();
  qd_SetPort(saved);
  ForEach(kDrawTracer, p.tracer);
}
