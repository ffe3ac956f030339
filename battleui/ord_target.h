// The battle screen's single input state: what a press, a release, a key and each frame mean
// while the player targets an order, drags a team in deployment, draws a rubber band, points a
// facing, places a strike or holds a button on the terrain. Also the targeting line drawn each
// frame while an order is targeted. Main thread only.
#pragma once
#include <cstdint>

#include "shell/dd.h"

struct InputEvent;
struct OrderRecord;
struct TeamInstance;

// The battle screen's input state (8 and 15 are not used).
enum TargetingMode : int32_t {
  kTmIdle = 0,
  kTmButton = 1,
  kTmToggle = 2,
  kTmProbe = 3,
  kTmPressPending = 4,
  kTmOverviewDrag = 5,
  kTmInfoBoxDrag = 6,
  kTmDeployDrag = 7,
  kTmOrderMenu = 9,
  kTmDeployZoomed = 10,
  kTmTarget = 11,
  kTmTargetZoomed = 12,
  kTmFacing = 13,
  kTmRubberBand = 14,
  kTmAirStrike = 16,
  kTmBarrageB = 17,
  kTmBarrageA = 18,
};

// lineKind values.
enum : int32_t { kLineNone = 0, kLineArea = 1, kLineMove = 2, kLineMoveFast = 3, kLineSneak = 4, kLineFire = 5 };

inline constexpr uint32_t kHoldLeftMs = 250;
inline constexpr uint32_t kHoldRightMs = 150;
inline constexpr int32_t kStrikeHoldTicks = 10;

using TargetCompletion = void (*)(bool confirmed);

// Facing choice of a Defend or Hide order (mode 13).
struct FacingPicker {
  OrderRecord* order = nullptr;
  uint8_t showArrow = 0;
  int32_t mapX = 0, mapY = 0;        // the team's map point
  int32_t screenX = 0, screenY = 0;  // and its screen point
  TeamInstance* team = nullptr;
  uint8_t facing = 0;  // last facing chosen
};

// The targeting state, one for the program.
struct TargetingState {
  TargetingMode mode = kTmIdle;
  TeamInstance* team = nullptr;  // targetingTeam
  OrderRecord* order = nullptr;  // targetOrder
  int32_t lineKind = kLineNone;
  int32_t finishOnRelease = 0;
  TargetCompletion completion = nullptr;
  uint8_t cancelled = 0;
  uint8_t finished = 0;
  uint8_t updating = 0;
  // Press timer.
  int32_t pressX = 0, pressY = 0;
  uint32_t pressTime = 0;
  uint8_t pressLeft = 0;
  TeamInstance* pressTeam = nullptr;
  int32_t pressUnit = -1;
  // Points (screen unless said).
  int32_t clickX = 0, clickY = 0;
  int32_t endX = 0, endY = 0;
  int32_t lastEndX = 0, lastEndY = 0;
  int32_t startMapX = 0, startMapY = 0;
  Rect view{};
  int32_t targetX = 0, targetY = 0;  // map pixels
  int32_t deployX = 0, deployY = 0;  // map pixels of the drop
  TeamInstance* teamUnderCursor = nullptr;
  int32_t menuChoice = -1;
  uint8_t menuByHold = 0;
  uint8_t menuShown = 0;
  uint8_t autoMoveOrFire = 0;
  int32_t strikeStart = 0;
  OrderRecord* retargetSource = nullptr;
  FacingPicker* picker = nullptr;
  uint8_t rubberBand = 0;  // the map drawing's rubber-band flag
  // Cover probe.
  int32_t probeX = -1, probeY = -1;
  char probeLine[128] = {};
};
TargetingState& ord_Targeting();

void ord_ClearTargetingMode();
void ord_ResetTargeting();
int32_t ord_TargetingMode();
void ord_SetTargetingMode(int32_t mode);
bool ord_IsMapModeActive();
TeamInstance* ord_CurrentTeam();
int32_t ord_MenuChoice();
int32_t ord_TargetingArg();
OrderRecord* ord_TargetOrder();
int32_t ord_TargetX();
int32_t ord_TargetY();
TeamInstance* ord_TeamUnderCursor();
// The map's marker picking hands over the order whose point the player picked up.
void ord_SetRetargetSource(OrderRecord* order);

void ord_BeginPressTimer(int32_t x, int32_t y, uint32_t flags, uint32_t time, int32_t unit, TeamInstance* team);
void ord_OnPressTimer(uint32_t now);
bool ord_UpdateTargeting();
bool ord_OnTargetingClick(int32_t x, int32_t y, uint32_t flags);
void ord_OnButtonUp(const InputEvent& event);
void ord_OnCancelKey(int32_t key);
void ord_EndTargeting();
void ord_ContinueWaypoints(int32_t key);

void ord_BeginTarget(OrderRecord* order, TeamInstance* team, int32_t lineKind, int32_t finishOnRelease,
                     TargetCompletion completion);
void ord_BeginTargetZoomed(OrderRecord* order, TeamInstance* team, int32_t lineKind, int32_t finishOnRelease,
                           TargetCompletion completion);
bool ord_FinishTarget();
bool ord_FinishTargetZoomed();
void ord_AddWaypoint(int32_t x, int32_t y);
void ord_AutoMoveOrFire();

void ord_BeginOrderMenu(TeamInstance* team, int32_t x, int32_t y, int32_t value, TargetCompletion completion);
void ord_EndOrderMenu();

void ord_BeginDeployDrag(TeamInstance* team, int32_t unit, int32_t x, int32_t y, TargetCompletion completion);
bool ord_DeployDragLine();
bool ord_TryDeploy(TeamInstance* team, int32_t x, int32_t y);
void ord_EndDeployDrag();
void ord_BeginDeployDragZoomed(TeamInstance* team, int32_t x, int32_t y, TargetCompletion completion);
void ord_EndDeployDragZoomed();

void ord_BeginFacing(TeamInstance* team, OrderRecord* order, bool showArrow);
void ord_SetFacing(FacingPicker* picker, const int32_t* point);  // point: screen x, y or null
void ord_EndFacing(bool confirm, const int32_t* point);

void ord_BeginRubberBand(int32_t x, int32_t y);
void ord_EndRubberBand(bool confirm);

void ord_LineOfSightProbe();
void ord_DrawLineOfSightProbe();

void ord_BeginAirStrike();
void ord_EndAirStrike(bool confirm);
void ord_ShowAirStrike(int32_t x, int32_t y, int32_t side);
void ord_BeginBarrageB();
void ord_EndBarrageB();
void ord_BeginBarrageA();

// The targeting line (modes 11 and 12): true when the targeting is to be completed.
bool ord_DrawTargetLine();
bool ord_DrawTargetLineZoomed();
bool ord_DrawWaypoints();
// An order's path from a start point (map pixels) through each of its path points in the colour:
// a leg with an end inside the area is a thick line, one with neither end inside a dotted line.
void ord_DrawPath(const OrderRecord* order, int32_t startMapX, int32_t startMapY, int32_t colour, const Rect& area);
// The colour of a move order's path by its kind (Move, Move Fast, Sneak); -1 for other kinds.
int32_t ord_PathColour(int32_t orderKind);

// What the line last worked out, for the cursor label and tests.
struct TargetLineInfo {
  int32_t number = 0;  // label number (map units or pixel distance / 5)
  int32_t colour = 0;  // label colour
  int32_t labelX = 0, labelY = 0;
  int32_t cursor = 0;
  uint8_t labelled = 0;
};
const TargetLineInfo& ord_LastLineInfo();
