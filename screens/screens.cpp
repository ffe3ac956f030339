// The menu screens' shared screen picture, and placeholders of the services whose screens are not
// built yet.
#include "screens/screens.h"

#include "screens/command.h"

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
GadgetRowBuilder& scr_RowBuilder(int32_t screen) {
  static GadgetRowBuilder builders[12];
  static bool made[12] = {};
  const int32_t i = screen >= 0 && screen < 12 ? screen : 0;
  if (!made[i]) {
    gdg_InitRowBuilder(&builders[i]);
    made[i] = true;
  }
  return builders[i];
}
void scr_SetLayoutRect(const Rect& rect) {
  g_layoutRect = rect;
  gdg_SetLayoutOrigin(rect.left, rect.top);
}

void CommandScreen_OnActivate() {
  if (CommandScreen* screen = cmd_Instance()) screen->OnActivate();
}
bool CommandScreen_Exists() { return cmd_Instance() != nullptr; }
void NetScreen_SetDirty(uint8_t) {}
