// Program entry, start-up, main loop and shutdown; the message pumps and the battle frame pacing.
// The start-up, loop, pacing and shutdown sequences, which call every subsystem, are in app_run.cpp.
#pragma once
#include <cstdint>

// Entry of the program (called by main); returns 0 in every case.
int32_t WinMain(void* instance, void* previousInstance, const char* commandLine, int32_t showState);
// The start-up sequence: 1 when every step succeeded, 0 when it stopped (a box has been shown).
int32_t app_InitGame();
void app_SetQuitFlag();
bool app_QuitFlag();
// The shutdown sequence: ends the process with exit code 0 on its first call; later calls return 1.
int32_t app_Shutdown();
// The shutdown's releases across the subsystems, in their order (app_Shutdown's body once its guard
// is taken; it does not end the process).
void app_ShutdownSequence();
// Clears the marks a shutdown and a fatal error leave, as at a fresh start: a test program that
// caught the exit at the end of a shutdown goes on with its next test.
void app_ClearShutdown();
int32_t app_OutOfMemory();
int32_t app_GatherSystemInfo();
void app_FreeSystemInfo();
int32_t app_CheckRequirements();
int32_t app_SetGdiBatch();
int32_t app_IsWindowMinimized(void* window);
uint8_t app_JapaneseCharset();
// The main loop (runs until the quit flag is set).
void app_RunMainLoop();

// Process-wide flags.
void app_SetExitRequest(bool on);
bool app_ExitRequest();
int32_t app_DoubleClickTime();  // ms
int16_t app_SystemLanguage();
int32_t app_DoubleByte();  // 1 for Chinese, Japanese or Korean

// ---- Pumps ----
// At most 8 messages: peeks while active, waits while inactive; the quit message sets the quit flag.
void app_PumpMessages();
// The caller is working through a long loop (a yield point): the next empty message pump does not
// idle as the main loop's own wait does.
void app_NoteBusy();
// Notes a visible event of the game (a selection, an order, a message) in the event log that the
// input script's waits and the end-to-end tests follow; nothing without one.
void app_NoteEvent(const char* line);
// The pump of long-running operations: pumps and, while a battle runs, paces one frame.
void app_WaitNextFrame();
void app_RunBattleSliceIfDue(uint32_t now);
void app_RunBattleSlice(uint32_t now);
// Start time of the current frame (rnd_Milliseconds sampled by app_WaitNextFrame).
uint32_t app_FrameStartTime();

// Ends the process with the exit code (flushing the output streams first).
[[noreturn]] void app_ExitProcess(int code);
// Always false: nothing in the program sets the request it would report.
bool app_ExitRequested();
