// Dirty rectangles of the battle frame: recording, the exact and the bounding-box merge, and the
// present of this and the previous frame's rectangles to the primary surface.
#pragma once
#include <cstdint>

#include "shell/dd.h"

inline constexpr int32_t kDirtyRectCapacity = 2300;                     // current, merged and kept lists
inline constexpr int32_t kDirtyUnionCapacity = 2 * kDirtyRectCapacity;  // merged + kept

// Records a changed screen rectangle: left rounded down and right up to even, clipped to the screen
// view rectangle; empty results are dropped. A full list is marked overflowed (the present then
// copies the whole view).
void gfx_AddDirtyRect(const Rect& rect);
// Strict overlap: touching edges do not count. Inline: the merge of the frame's rectangles asks it
// for every pair.
inline bool gfx_RectsOverlap(const Rect& a, const Rect& b) {
  return b.top < a.bottom && a.top < b.bottom && b.left < a.right && a.left < b.right;
}
// Exact merge into non-overlapping rectangles covering the same pixels. The source is consumed and
// may grow while it is worked (room for sourceCapacity); the destination has room for
// destinationCapacity. -1 when either is too small.
int32_t gfx_MergeDirtyRects(int32_t count, Rect* source, int32_t sourceCapacity, Rect* destination,
                            int32_t destinationCapacity);
// Merge by bounding boxes of overlapping or touching rectangles; the source is consumed.
int32_t gfx_MergeDirtyRectsBounding(int32_t count, Rect* source, Rect* destination);
void gfx_SortRectsByTop(Rect* list, int32_t count);  // stable, ascending top
// End of a dirty-mode frame: merges, copies this and the previous frame's rectangles (or the whole
// view when there is no valid previous set) from the frame surface to the primary surface.
void gfx_PresentDirtyRects();
// Copies each rectangle from the surface to the same place on the primary surface.
void gfx_CopyRectsToPrimary(Surface* surface, int32_t count, const Rect* rects);

// The frame's access to the lists.
int32_t gfx_DirtyCount();                          // rectangles recorded this frame
Rect* gfx_DirtyRects();                            // the current list (the info box takes its rectangle out)
void gfx_SetDirtyCount(int32_t count);             // 0..capacity
void gfx_ClearDirtyRects();                        // empties the current list (end of frame)
const Rect* gfx_MergedDirtyRects(int32_t* count);  // last frame's merged set, for the restore
void gfx_ClearMergedDirtyRects();                  // re-arming dirty mode forgets the merged set
void gfx_InvalidateKeptRects();                    // the next present copies the whole view
int32_t gfx_KeptDirtyCount();

// What the present asks of the battle interface; unset entries count as false / nothing.
struct DirtyPresentHooks {
  bool (*mergeByBoundingBox)() = nullptr;  // rubber-band selection and some targeting modes
  bool (*infoBoxMayShow)() = nullptr;      // info-box option on, a team selected, no targeting
  void (*trackInfoBoxDirty)() = nullptr;   // takes the info box's rectangle out of the list
};
void gfx_SetDirtyPresentHooks(const DirtyPresentHooks& hooks);
// Called by the info-box hook while a present runs: the rectangle (the box drawn this frame and
// taken out of the list) is left out of the kept set, so the next frame neither restores the
// background there nor copies it, and the box it holds stays on the screen.
void gfx_KeepOutOfNextFrame(const Rect& rect);

// The frame's dirty-rectangle mode (on: only dirty rectangles are presented).
void gfx_SetDirtyRectMode(bool on);
bool gfx_DirtyRectMode();
