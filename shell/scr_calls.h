// What the mode manager needs of other modules (ports, screens, intro, videos, chat, popups,
// banner, the battle and its interface, network, input, window), gathered in one place.
// Every call can be recorded by name, so the mode sequences can be followed.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "shell/scr.h"

// Records the name of every call below into log (null stops recording).
void scr_SetCallLog(std::vector<std::string>* log);
void scrc_Log(const char* name);
// Notes an entered mode in the event log ("mode N"), which the input script's waits can follow.
void scrc_NoteMode(int32_t mode);
// Notes an opened popup's title and text, each on one line ("popup [title] text").
void scrc_NotePopup(const char* title, const char* text);

// Conditions the mode sequences depend on, fixed by tests: -1 asks the owning module.
struct ScrConditions {
  int32_t videosWanted = -1;
  int32_t lobbyLaunched = -1;
  int32_t suspended = -1;
  int32_t networkGame = -1;
  int32_t popupOpen = -1;
  int32_t milliseconds = -1;
  // A test's own screen objects in place of the game's (null: the game's screens).
  QVScreen* (*makeScreen)(int32_t kind) = nullptr;
};
void scr_SetConditions(const ScrConditions& conditions);

// Drawing ports.
DrawingPort* scrc_CreatePort(int32_t kind, const Rect& rect);  // null on failure
void scrc_FreePort(DrawingPort* port);
DrawingPort* scrc_CurrentPort();
void scrc_SetPort(DrawingPort* port);
void scrc_FillPort(DrawingPort* port, int32_t index);  // the port's whole frame
void scrc_FillRect(DrawingPort* port, const Rect& rect, int32_t index);
void scrc_FrameLine(DrawingPort* port, int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t index);
Rect scrc_PortFrame(DrawingPort* port);
Surface* scrc_PortSurface(DrawingPort* port);
// Makes whatever reached the primary visible now.
void scrc_ShowFrame();
void scrc_BlitRect(DrawingPort* src, DrawingPort* dst, const Rect& srcRect, const Rect& dstRect);
// Text centred at x with its baseline at y, in a colour with a shadow.
void scrc_DrawShadowText(DrawingPort* port, const char* text, int32_t x, int32_t baseline, int32_t style,
                         int32_t family, int32_t size, int32_t fontStyle, int32_t index);

// Screens: 0 MainScreen, 1 CommandScreen, 2 NetScreen, 3 BMMainScreen, 4 DebriefScreen,
// 5 SoldierScreen, 6 Soldier2Screen, 7 StrategicScreen, 8 BattleGroupScreen, 9 BootCampScreen,
// 10 OptionsScreen, 11 MapScreen. Null when there is no such screen to show: the options mode has
// no screen of its own, and the game's screens need the resource library and the game's folders.
QVScreen* scrc_CreateScreen(int32_t kind);
void scrc_ButtonUp(int32_t mode, QVScreen* screen, const InputEvent& event);
void scrc_NetScreenSetDirty(QVScreen* netScreen, int32_t flag);

// Intro and videos.
void scrc_IntroPlayLogo1();
void scrc_IntroPlayLogo2();
void scrc_IntroPlayIntro();
void scrc_IntroShowTitle();
void scrc_IntroTitleTick();
void scrc_IntroRedrawTitle();
void scrc_IntroFreeTitle();  // frees the title picture and clears the title state
void scrc_IntroResumeVideo();
void scrc_IntroKey(const InputEvent& event);
void scrc_IntroToMenu(const InputEvent& event);
void scrc_VideoOpen(int32_t index);
void scrc_VideoStop();  // pauses and closes the open video and forgets its surface
void scrc_VideoFrame();

// Chat.
bool scrc_ChatIsOpen();
void scrc_ChatSetOpen(bool open);
void scrc_ChatKey(const InputEvent& event);
void scrc_ChatClickConsole(const InputEvent& event);
void scrc_ChatClickBar(const InputEvent& event);
void scrc_ChatAnnounce();
void scrc_ChatResetBar();
void scrc_ChatFreeBar();

// Popups and the status banner.
bool scrc_PopupOpen();
int32_t scrc_PopupKind();
void scrc_DrawPopup(DrawingPort* port);
bool scrc_BannerVisible();
void scrc_HideBanner();
void scrc_DrawBanner(DrawingPort* port);
void scrc_ShowBanner(int32_t text, DrawingPort* port);
void scrc_ResetGadgetLayout();

// Battle, its interface, game data, network.
bool scrc_IsSuspended();
void scrc_EnterBattle();
void scrc_PlaySound(int32_t sound);
void scrc_RedrawBattle();
void scrc_BattleMouseDown(const InputEvent& event);
void scrc_BattleKey(const InputEvent& event);
void scrc_BattleButtonUp(const InputEvent& event);
void scrc_ResetTargeting();
void scrc_FreeUnitTables();
bool scrc_NetworkGame();
void scrc_ClearNetworkFlag();
void scrc_ConnectionLost();
void scrc_SetDeferredAbort();
void scrc_ReportLobbyEnd();  // reports to the lobby and frees the result record, when there is one
bool scrc_VideosWanted();
bool scrc_LobbyLaunched();

// Input, cursor, clock, window.
void scrc_FlushInput();
void scrc_SelectCursor(int32_t cursor);
uint32_t scrc_Milliseconds();
void scrc_CursorPos(int32_t* x, int32_t* y);
void scrc_ScreenSize(int32_t* width, int32_t* height);
void scrc_InvalidateRect(const Rect& rect);
// Takes the window's update region; false when it is empty.
bool scrc_TakeUpdateRegion(ClipRegion* region);
void scrc_ValidateWindow();
void scrc_UpdateGadgetHover(GadgetList* gadgets);
GadgetList* scrc_CreateGadgetList(int32_t slots, DrawingPort* port);
void scrc_FreeGadgetList(GadgetList* gadgets);
void scrc_SetGadgetListPort(GadgetList* gadgets, DrawingPort* port);
