// What the shell needs of the menu screens: the chat console, the intro sequence, the command
// screen's activation, the game file lists and the settings property sheet.
#pragma once
#include <cstdint>

struct InputEvent;

void chat_CreateConsole();  // start-up
void chat_FreeConsole();    // shutdown and battle set-up
bool chat_IsOpen();
void chat_SetOpen(bool open);
void chat_KeyEvent(const InputEvent& event);  // every key event passes here first
void chat_ClickConsole(const InputEvent& event);
void chat_ClickBar(const InputEvent& event);
void chat_ResetBar();
void chat_FreeBar();
void chat_AnnounceScreen();

// The command screen's activation handler (rebuilds its file lists in mode 8); nothing when the
// command screen does not exist.
void CommandScreen_OnActivate();
bool CommandScreen_Exists();

void file_FreeGameLists();  // destroys the six game file lists (shutdown)

// The intro sequence (modes 1..4).
void intro_Key(const InputEvent& event);
void intro_ToMenu(const InputEvent& event);
void intro_PlayLogo1();
void intro_PlayLogo2();
void intro_PlayIntro();
void intro_ResumeVideo();
void intro_ShowTitle();
void intro_TitleTick();
void intro_RedrawTitle();

void NetScreen_SetDirty(uint8_t flag);

// The modal settings property sheet (display, sound and credits pages); page 1 = credits.
void scr_ShowSettingsSheet(int32_t page);
