// The boot camp's lessons: the lesson script reader (introduction and closing texts, lessons with
// an expected player action, a command list, a success list and a hint list, and an optional
// deployment) and the lesson engine that plays them inside a battle of game kind 4: arrows, popups,
// view centring, scripted orders, the check of the player's orders and strike targets, the hold of
// the lesson team's goal and the restrictions of the order menu and the keys. Main thread only.
#pragma once
#include <cstdint>
#include <cstdio>

#include "shell/dd.h"

struct InputEvent;
struct OrderRecord;
struct TeamInstance;
struct AiTeam;
struct AnimationObject;

inline constexpr int32_t kLessonLineBytes = 80;
inline constexpr int32_t kLessonPopupLines = 10;
inline constexpr int32_t kLessonSlots = 50;
inline constexpr int32_t kLessonCommandSlots = 30, kLessonSuccessSlots = 10, kLessonHintSlots = 10;
inline constexpr int32_t kLessonSuccessBase = 30, kLessonHintBase = 40;
inline constexpr int32_t kLessonTextLines = 30, kLessonTextBytes = 120;
inline constexpr int32_t kLessonArrows = 10, kLessonArrowIds = 20;

// Command codes.
enum : int32_t {
  kLcArrow = 1,
  kLcArrowTeam = 2,
  kLcPopup = 3,
  kLcCenter = 4,
  kLcCenterTeam = 5,
  kLcRemoveArrow = 6,
  kLcTeamFire = 7,
  kLcTeamMoveFast = 8,
  kLcTeamSmoke = 9,
  kLcTeamHide = 10,
  kLcBarrageActive = 11,
  kLcAirStrikeActive = 12,
  kLcChangeControl = 13,
  kLcZoomActive = 14,
  kLcZoomInactive = 15,
};
// Player action codes.
enum : int32_t {
  kLaMoveFast = 1,
  kLaMove = 2,
  kLaSneak = 3,
  kLaFire = 4,
  kLaMarker = 5,
  kLaSmoke = 6,
  kLaDefend = 7,
  kLaHide = 8,
  kLaSelectTeam = 9,
  kLaScrollMap = 10,
  kLaSpaceBar = 11,
  kLaBarrage = 12,
  kLaAirStrike = 13,
};

struct LessonCommand {
  int32_t code = 0;
  int32_t p1 = 0, p2 = 0, p3 = 0, p4 = 0;
  int32_t textCount = 0;
  char text[kLessonPopupLines][kLessonLineBytes] = {};
};

struct LessonRecord {
  int32_t action = 0;
  int32_t a1 = 0, a2 = 0, a3 = 0, a4 = 0;
  int32_t actionDone = 0;
  LessonCommand commands[kLessonSlots];
  int32_t commandCount = 0, successCount = 0, hintCount = 0;
  int32_t commandPos = 0, successPos = 0, hintPos = 0;
};

struct LessonTextSection {
  int16_t titleSize = 0;
  int32_t lineCount = 0;
  char lines[kLessonTextLines][kLessonTextBytes] = {};
};

// ---- Script reader ----
int32_t tut_ParsePlayerAction(const char* word);
int32_t tut_ParseLessonCommand(const char* word);
// Opens the script (a game path) and performs its deployment section; the boot camp's script when
// path is null. False when it cannot be opened (every later read then reports false).
bool tut_OpenScript(const char* path = nullptr);
bool tut_ReadTextSection(LessonTextSection* section, bool closing);
bool tut_ReadLesson(LessonRecord* lesson);
void tut_CloseScript();

// ---- Engine ----
struct LessonEngine {
  bool armed = false;
  bool started = false;
  int32_t state = 0;
  bool textPopupOpen = false;
  bool linePopupOpen = false;
  Rect popupBox{};
  int32_t anchors[4][2] = {};
  bool orderAccepted = false;
  int16_t holdUntil = -1;
  int32_t scrollSteps = 0;
  AnimationObject* arrows[kLessonArrows] = {};
  int32_t arrowCount = 0;
  AnimationObject* arrowById[kLessonArrowIds] = {};
  int32_t arrowIdsUsed = 0;
  LessonRecord lesson;
  LessonTextSection text;
};
LessonEngine& tut_Engine();

void tut_Start();
void tut_End();
void tut_BattleStep();
bool tut_OnClick(int32_t x, int32_t y);
bool tut_OnKey(int32_t character);
bool tut_OnPlayerAction(int32_t kind, TeamInstance* team);
bool tut_CheckOrder(OrderRecord* order);
void tut_EnableOrderMenu(TeamInstance* team);
void tut_OnOrderDone(OrderRecord* order);
bool tut_CheckStrikeTarget(int32_t x, int32_t y);
void tut_OnBarrageVolley();
bool tut_HoldLessonTeamGoal(AiTeam* team);
bool tut_IsDeployAction();
bool tut_ReplayLesson();
void tut_DrawArrows();
void tut_RunCommand(const LessonCommand& command);
