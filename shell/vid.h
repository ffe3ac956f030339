// Cut-scene videos: AVI films decoded frame by frame into an off-screen surface and copied,
// centred, to the primary surface. One video is open at a time; main thread only.
#pragma once
#include <cstdint>

#include "shell/dd.h"

constexpr int kVideoCount = 19;  // entries 1..18 hold names; 0 none

// Fills the table of video file names.
void vid_FillNameTable();
// File name of entry index in the Videos folder; empty for 0 or outside the table.
const char* vid_FileName(int index);
// Opens video index unless one is open; every failure is fatal (texts 30249..30256).
void vid_Open(int index);
void vid_Run();
void vid_Pause();
// The frame step: copies a finished frame to the primary; at the end advances the intro.
void vid_Frame();
void vid_Close();
void vid_Shutdown();

bool vid_IsOpen();
bool vid_IsRunning();
bool vid_HasEnded();
// The surface that receives the frames (null when closed) and the two rectangles.
Surface* vid_Surface();
Rect vid_SourceRect();
Rect vid_DestRect();
