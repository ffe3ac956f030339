// The map's pictures: background ".bgm", overview ".ovm" and small map ".mmm", read from the
// temporary folder's copies (the first byte chooses which).
#include "fuzz/support.h"
#include "render/gfx_surface.h"
#include "render/view_pic.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Init();
  fuzz::UseDisplay(false);
  if (size < 1) return 0;
  static const char* const names[] = {"Temp/Temp.bgm", "Temp/Temp.ovm", "Temp/Temp.mmm"};
  const int kind = data[0] % 3;
  fuzz::Put(names[kind], data + 1, size - 1);
  if (kind == 0) {
    if (view_LoadMapBackground("m")) view_ReloadMapBackground(true);
    view_FreeMapBackground();
  } else if (kind == 1) {
    if (DrawingPort* p = view_LoadOverviewPicture("m")) gfx_FreeSurface(p);
  } else {
    DrawingPort* target = gfx_NewSurface(Rect{0, 0, 64, 64});
    if (target) {
      view_LoadMapPictureInto(target, "m");
      gfx_FreeSurface(target);
    }
  }
  fuzz::Remove(names[kind]);
  return 0;
}
