// The display layer's calls into other modules.
#include "shell/dd_calls.h"

#include "Tools/wApplication.h"
#include "shell/app.h"
#include "shell/app_game.h"
#include "shell/dlg.h"
#include "shell/res.h"
#include "shell/scr.h"

// Passes the display code's requests on to the dialog, text, preference, application and
// drawing-port modules, mostly as single calls. The only state kept here is an optional screen-fit
// callback, which is asked before the game services once it has been set.
void ddc_MessageBoxStop(const char* text, const char* caption) {
  dlg_MessageBox(nullptr, text, caption, pf::kBoxIconStop);
}

void ddc_Shutdown() { app_Shutdown(); }
const char* ddc_Text(int32_t number) { return res_GetString(number); }
void* ddc_MainWindow() { return app_MainWindow(); }
bool ddc_IsSuspended() { return app_GameServices().isSuspended(); }
void ddc_ClearScreen() { scr_ClearScreen(); }

#include "Tools/pic.h"
#include "Tools/qd.h"

#include "shell/pref.h"

int32_t ddc_PrefNumber(int32_t id) { return pref_GetTextAsNumber(id); }
void ddc_SetPrefNumber(int32_t id, int32_t value) { pref_SetTextNumber(id, value); }

namespace {
ScreenFit g_screenFit = nullptr;
}

void ddc_SetScreenFit(ScreenFit fit) { g_screenFit = fit; }

// The battle view lowers the wanted size to fit the coming battle's map picture (a test may set
// its own answer).
bool ddc_FitScreenModeToMap(int32_t height, int32_t width) {
  // Height comes before width in both routes, so swapping the arguments would compile and quietly
  // fit the wrong size.
  return g_screenFit ? g_screenFit(height, width) : app_GameServices().fitScreenModeToMap(height, width);
}

void ddc_RebuildPrimaryPort(const Rect& screen) { scr_RebuildPrimaryPort(screen); }

// The result points into the port itself, so changes made through it reach the port's own surface
// record.
Surface* ddc_PrimaryPortSurface() {
  DrawingPort* port = scr_PrimaryPort();
  return port ? &port->surface : nullptr;
}

void ddc_RestorePictures() { res_RestorePictures(); }

void ddc_RestorePortSurfaces() {
  for (int slot = 0; slot < kMaxPorts; ++slot)
    if (DrawingPort* port = qd_PortAt(slot)) dd_RestoreSurface(&port->surface);
}
