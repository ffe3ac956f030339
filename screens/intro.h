// The intro sequence: the logo films, the title picture with its 3000 ms timer, the intro film,
// the keys and clicks that skip ahead, and the timed wait of the battle set-up.
#pragma once
#include <cstdint>

#include "gen/ids.h"

struct InputEvent;

// The intro sequence (modes 1..4): two logo films, the title picture for 3000 ms, the intro film.
constexpr uint32_t kTitleMs = 3000;
void intro_Key(const InputEvent& event);     // Escape and Space only
void intro_ToMenu(const InputEvent& event);  // any button press
void intro_PlayLogo1();
void intro_PlayLogo2();
void intro_PlayIntro();
void intro_StopVideo();
void intro_ResumeVideo();
void intro_ShowTitle();
void intro_HideTitle();
// Frees the title picture and disarms its timer, leaving the screen as it is.
void intro_FreeTitle();
void intro_TitleTick();
void intro_RedrawTitle();
bool intro_TitleArmed();
uint32_t intro_TitleDeadline();
// Waits while pumping frames; true when Escape ended the wait, false when it ran out or Space or
// the primary button ended it.
bool intro_Wait(uint32_t milliseconds);
