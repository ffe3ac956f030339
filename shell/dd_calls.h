// What the display layer needs of other modules (dialogs, texts, preferences, the main window,
// the battle, drawing ports and pictures), gathered in one place.
#pragma once
#include <cstdint>

#include "shell/dd.h"

// Stop-icon box without owner.
void ddc_MessageBoxStop(const char* text, const char* caption);
void ddc_Shutdown();
const char* ddc_Text(int32_t number);
void* ddc_MainWindow();
int32_t ddc_PrefNumber(int32_t id);
void ddc_SetPrefNumber(int32_t id, int32_t value);
bool ddc_FitScreenModeToMap(int32_t height, int32_t width);
// Replaces the battle map's screen fit (tests); null restores the rendering layer's.
using ScreenFit = bool (*)(int32_t height, int32_t width);
void ddc_SetScreenFit(ScreenFit fit);
bool ddc_IsSuspended();
// Stores the screen rectangle and rebuilds the primary drawing port over it, made current.
void ddc_RebuildPrimaryPort(const Rect& screen);
void ddc_ClearScreen();
// The surface record of the primary drawing port, or null while there is none.
Surface* ddc_PrimaryPortSurface();
void ddc_RestorePictures();
// dd_RestoreSurface on the surface of every open drawing port.
void ddc_RestorePortSurfaces();
