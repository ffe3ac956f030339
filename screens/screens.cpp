// Placeholder of the menu screens' services until the screens exist: the chat console is never
// open, the command screen never exists, the intro steps show nothing, and the settings sheet
// keeps the settings it is given.
#include "screens/screens.h"

void chat_CreateConsole() {}
void chat_FreeConsole() {}
bool chat_IsOpen() { return false; }
void chat_SetOpen(bool) {}
void chat_KeyEvent(const InputEvent&) {}
void chat_ClickConsole(const InputEvent&) {}
void chat_ClickBar(const InputEvent&) {}
void chat_ResetBar() {}
void chat_FreeBar() {}
void chat_AnnounceScreen() {}
void CommandScreen_OnActivate() {}
bool CommandScreen_Exists() { return false; }
void file_FreeGameLists() {}
void intro_Key(const InputEvent&) {}
void intro_ToMenu(const InputEvent&) {}
void intro_PlayLogo1() {}
void intro_PlayLogo2() {}
void intro_PlayIntro() {}
void intro_ResumeVideo() {}
void intro_ShowTitle() {}
void intro_TitleTick() {}
void intro_RedrawTitle() {}
void NetScreen_SetDirty(uint8_t) {}
void scr_ShowSettingsSheet(int32_t) {}
