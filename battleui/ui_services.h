// What the battle screen's input, targeting, order menu and targeting line need of their
// neighbours that the battle interface does not own: the cursor and held keys, sprites and map
// markers, the zoomed-out and overview maps, the other panels, the lesson engine, team queries of
// the simulation, support requests, effects and the network senders. Each entry starts as the
// program's own call where one exists, else as "none" (nothing under the cursor, nothing allowed,
// nothing sent or drawn) until its owner installs it. Tests install fakes.
#pragma once
#include <cstdint>
#include <string>

#include "shell/dd.h"

struct InputEvent;
struct OrderRecord;
struct TeamInstance;
struct Gadget;

struct UiServices {
  // ---- Input and cursor ----
  void (*cursorPos)(int32_t* x, int32_t* y);  // screen point
  void (*setCursorPos)(int32_t x, int32_t y);
  void (*showCursor)(bool show);
  bool (*anyButtonDown)();
  bool (*deleteDown)();
  bool (*escapeDown)();
  void (*selectCursor)(int32_t n);
  void (*forceCursorVisible)();
  uint32_t (*milliseconds)();
  uint32_t (*doubleClickMs)();
  void (*playSound)(int32_t n);  // interface sound without position

  // ---- Sprites and map markers ----
  // The team of the unit under the cursor (unit: soldier index, or -1 for a vehicle); null: none.
  TeamInstance* (*hoveredTeam)(int32_t* unit);
  void (*reportHoverUnit)(const TeamInstance* team);      // the network's hover report
  bool (*teamAtPoint)(int32_t x, int32_t y);              // a team under the screen point
  OrderRecord* (*pickOrderMarker)(int32_t x, int32_t y);  // an order marker or path point there
  void (*markTeamSoldiers)(TeamInstance* team, bool on);
  void (*markTeamVehicle)(TeamInstance* team, bool on);
  void (*clearSoldierMarks)();
  void (*selectTeamSprites)(TeamInstance* team);                         // the selection marks of the team's sprites
  bool (*vehicleSpritePos)(TeamInstance* team, int32_t* x, int32_t* y);  // map pixels
  void (*drawDeployedUnit)(TeamInstance* team, int32_t unit, int32_t mapX, int32_t mapY);
  void (*drawFacingMarker)(bool defend, int32_t mapX, int32_t mapY, int32_t facing);
  void (*queueSprite)(int32_t row, int32_t frame, int32_t depth, int32_t mapX, int32_t mapY, int32_t colour);
  void (*startTracer)(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t colour);  // map pixels
  // Lines on the battle view (screen pixels, palette colours).
  void (*drawThickLine)(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t colour);
  void (*drawPatternLine)(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t ax, int32_t ay, int32_t bx,
                          int32_t by, int32_t lineKind);
  void (*drawDottedLine)(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t colour);

  // ---- Zoomed-out and overview maps ----
  bool (*zoomedShown)();
  Rect (*zoomedRect)();
  bool (*zoomedHandleClick)(int32_t x, int32_t y, uint32_t flags);
  bool (*zoomedTeamPosition)(TeamInstance* team, int32_t* x, int32_t* y);  // screen point
  bool (*zoomedScreenToPosition)(int32_t x, int32_t y, int16_t* tile, uint8_t* element);
  void (*zoomedScreenToMap)(int32_t x, int32_t y, int32_t* mapX, int32_t* mapY);
  TeamInstance* (*zoomedTeamAtPoint)(int32_t x, int32_t y);
  void (*setMovePreview)(TeamInstance* team, int16_t tile, uint8_t element);
  void (*clearMovePreview)();
  Rect (*overviewRect)();
  bool (*overviewHandleClick)(int32_t x, int32_t y, uint32_t flags);
  void (*followCursorRect)();
  void (*redrawOverview)();
  void (*frameUpdate)();                // the battle view's per-frame update
  void (*framePresent)();               // and present
  bool (*frameRateBelow)(int32_t fps);  // measured frame rate under fps

  // ---- Other panels and the message log ----
  void (*teamPanelClick)(int32_t x, int32_t y);
  void (*rosterClick)(int32_t x, int32_t y, uint32_t flags);
  void (*logViewClick)(int32_t x, int32_t y, uint32_t flags);
  bool (*infoBoxPressed)(int32_t x, int32_t y, uint32_t flags);
  void (*dragInfoBox)();
  Rect (*infoBoxRect)();
  void (*drawRosterBar)(int32_t a, int32_t b);
  void (*drawTeamPanelRows)(int32_t a, int32_t b);
  void (*rebuildTeamPanel)();
  void (*setExpandButtonImage)(int32_t image);
  void (*layoutMessageLines)();
  void (*expireMessageLines)();
  void (*postTeamMessage)(TeamInstance* team, const char* text, int32_t colourClass);
  bool (*chatOpen)();
  void (*chatKey)(const InputEvent& event);
  void (*openChatLine)();
  bool (*isTeamShown)(TeamInstance* team);
  void (*centreOnPoint)(int16_t tile, uint8_t element);
  void (*drawText)(const char* text, int32_t x, int32_t y, int32_t colour, int32_t size, bool shadow);
  int32_t (*textWidth)(const char* text, int32_t size);

  // Neighbours of the panels, the message lines and the lessons.
  void (*sendChat)(const char* text, int32_t colour);  // a chat line to the other player
  void (*beginBattleExchange)();                       // network: both players end deployment
  void (*postSoundMessage)(uint32_t message);          // a message to the sound thread
  void (*showSettingsSheet)(int32_t page);
  void (*setZoomedShown)(bool on);  // the whole-map view on or off
  void (*zoomedUpdateTeamMarkers)();
  float (*zoomedScale)();  // map pixels to whole-map pixels
  bool (*spaceHeld)();
  int32_t (*circleLevel)(TeamInstance* team);                          // 0..8
  void (*drawCircle)(const Rect& box, int32_t colour);                 // a full arc in the box, on the frame
  int32_t (*spriteAnimationId)(const struct AnimationObject* sprite);  // -1 none
  struct AnimationObject* (*vehicleSprite)(TeamInstance* team);
  bool (*teamAlarm)(TeamInstance* team);
  void (*restoreHiddenOverlays)();
  void (*invalidateDepth9Items)();
  void (*setOverviewVisible)(bool on);
  void (*updateVehiclePose)(TeamInstance* team);
  int32_t (*overlayImageSet)();  // the map-overlay image table's sprite set
  void (*queueAnimObject)(struct AnimationObject* object);

  // ---- Lesson engine (game kind 4) ----
  bool (*lessonClick)(int32_t x, int32_t y);
  bool (*lessonDeployAction)();
  bool (*lessonPlayerAction)(int32_t action, TeamInstance* team);  // true: the lesson took it
  bool (*lessonKey)(const InputEvent& event);
  void (*lessonEnableOrderMenu)(TeamInstance* team);
  bool (*lessonRefusesStrike)(int32_t x, int32_t y);
  std::string (*lessonScriptPath)();  // the boot camp's script of the lesson last started

  // ---- Team queries of the simulation ----
  bool (*hasAmmunition)(TeamInstance* team);
  bool (*hasWeaponInRange)(TeamInstance* team, int32_t position);  // -1: any target
  bool (*weaponForFireKind)(TeamInstance* team, int32_t fireKind, int32_t* range, int32_t order);
  int32_t (*fireWeaponSlot)(TeamInstance* team);  // -1: none
  bool (*canRoutOffMapAt)(TeamInstance* team, int16_t tile);
  // Whether the target cell is seen; blockA and blockB receive the cells where the line is blocked.
  bool (*lineOfSight)(TeamInstance* team, TeamInstance* target, int16_t tile, uint8_t element, int16_t* blockA,
                      uint8_t* elementA, int16_t* blockB, uint8_t* elementB);
  int32_t (*fireEffectClass)(TeamInstance* team, int32_t distance, int32_t armourKind);  // 0..10
  int32_t (*targetArmourKind)(TeamInstance* team, TeamInstance* target);
  int32_t (*fireValueAgainst)(TeamInstance* team, int16_t tile, TeamInstance* target, int16_t targetTile);
  int32_t (*rangeClass)(int32_t amount);
  int32_t (*teamFireValue)(TeamInstance* team, int32_t distanceClass);  // the team's own value, 0..5
  int32_t (*sideMorale)(int32_t side);
  void (*moraleLimits)(int32_t side, int32_t* a, int32_t* b);
  bool (*vehicleImmobilised)(TeamInstance* team);
  int32_t (*vehicleMovement)(TeamInstance* team, int32_t which);  // which 0 first value, 1 second
  uint8_t (*vehicleFacing)(TeamInstance* team);
  void (*setTeamFacing)(TeamInstance* team, uint8_t facing);
  void (*placeTeam)(TeamInstance* team, int16_t tile, uint8_t element);

  // ---- Supports, effects, battle ----
  bool (*blockHeldBySide)(int32_t column, int32_t row, int32_t side);
  int32_t (*requestAirStrike)(int32_t side, int32_t x, int32_t y);  // heading 0..127, -1 none
  void (*requestSupport2)(int32_t side, int32_t x, int32_t y);
  void (*requestSupport3)(int32_t side, int32_t x, int32_t y);
  void (*useSupport)(int32_t side, int32_t kind);   // 0 air strike, 1 second, 2 third
  int32_t (*sharedAirStrikeHeading)(int32_t side);  // the heading the strike was placed with
  void (*spawnEffect)(int32_t kind, int32_t x, int32_t y, int32_t clock, int32_t duration, int32_t strength);
  void (*aircraftPass)(int32_t x, int32_t y, int32_t side, int32_t heading);
  int32_t (*battleClock)();
  void (*abortBattle)();
  bool (*confirmInBattle)();
  bool (*bannerShown)();
  bool (*popupOpen)();
  bool (*popupModal)();
  void (*clickPopup)(const InputEvent& event);

  // ---- Network ----
  void (*reportSelectedTeam)(TeamInstance* team);
  void (*sendScanDirection)(TeamInstance* team, uint8_t facing);
  void (*sendTeamFacing)(TeamInstance* team, int16_t tile, uint8_t element);
  int32_t (*peerPauseBits)();
  void (*sendAirStrike)(int32_t x, int32_t y, int32_t heading);    // client request
  void (*noticeAirStrike)(int32_t x, int32_t y, int32_t heading);  // server to client
  void (*sendSupportB)(int32_t x, int32_t y);
  void (*sendSupportC)(int32_t x, int32_t y);
};

UiServices& ui_Services();
UiServices ui_DefaultServices();
// The entries that the menu screens and network play answer, the layers above the battle screen:
// filled by the mode manager's calls (shell/scr_calls.cpp) into the program's own services.
void ui_FillScreenNetServices(UiServices& s);
