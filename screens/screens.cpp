// The menu screens' shared screen picture, and placeholders of the services whose screens are not
// built yet: the command screen never exists.
#include "screens/screens.h"

#include "Tools/pic.h"
#include "shell/gdg.h"

namespace {
Handle g_screenPicture = nullptr;
Rect g_layoutRect{0, 0, 0, 0};
}  // namespace

Handle scr_ScreenPicture() { return g_screenPicture; }
void scr_SetScreenPicture(Handle picture) { g_screenPicture = picture; }
void scr_ReleaseScreenPicture() {
  if (g_screenPicture) res_ReleaseResource(g_screenPicture);
  g_screenPicture = nullptr;
}
const Rect& scr_LayoutRect() { return g_layoutRect; }
void scr_SetLayoutRect(const Rect& rect) {
  g_layoutRect = rect;
  gdg_SetLayoutOrigin(rect.left, rect.top);
}

void CommandScreen_OnActivate() {}
bool CommandScreen_Exists() { return false; }
void NetScreen_SetDirty(uint8_t) {}
