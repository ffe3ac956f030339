// Vehicle sprites: one animation object per vehicle or gun, drawn as its shadow frame and one or
// two textured quads (hull and turret; armoured vehicles on tilted hulls), moved along a short
// pixel path while its driver drives and turned smoothly by turn records; the crew's shots, the
// vehicle's state effects and damage messages; and the wrecks placed at the battle's start.
#pragma once
#include <cstdint>

#include "render/gfx_anim.h"

struct VehicleInstance;
struct TeamInstance;
struct SoldierInstance;

inline constexpr int32_t kTurnEntries = 8;
inline constexpr int32_t kTurnMaxAmount = 8;
inline constexpr int32_t kVehiclePathPoints = 14;
inline constexpr int32_t kMaxWrecks = 100;
inline constexpr int32_t kVehicleShotColour = 249;
inline constexpr int32_t kVehicleShotKind = 100;
inline constexpr int32_t kSelectedVehicleBoxColour = 56;

struct TurnEntry {
  uint8_t active = 0;
  int16_t from = -1;
  int32_t to = -1;
  float sign = 1, done = 0, elapsed = 0, start = 0, duration = 0, amount = 0;
};

// A hull's or turret's running turns; the hull's record also keeps the direction catch-up of the
// draw list (counter, last point, hold).
struct TurnRecord : AnimAttachment {
  int32_t direction = 0;  // 0..127
  int32_t counter = -1;
  int32_t lastX = 0, lastY = 0, hold = 0;
  TurnEntry entries[kTurnEntries];
  int32_t count = 0;
  void StartTurn(float a, float b, int32_t from, int32_t to);
  int32_t Advance();  // the direction after this frame's share of every running turn
};

struct VehiclePath : AnimAttachment {
  int32_t count = 0;
  int32_t points[kVehiclePathPoints][2] = {};
};
// The pixels a vehicle passes from s to e (the last always e).
void spr_BuildVehiclePath(VehiclePath* path, int32_t sx, int32_t sy, int32_t ex, int32_t ey);
// Row d (0..127) of the move step table, turned by its quarter; returns the count.
int32_t spr_MoveSteps(int32_t direction, int32_t (*out)[2]);

SpriteObjectTable* spr_VehicleSpriteTable();
void spr_InitVehicleSprites();
void spr_FreeVehicleSprites();
void spr_BuildVehicleSprites();
AnimationObject* spr_GetVehicleSprite(const VehicleInstance* vehicle);
void spr_SelectTeamVehicle(const TeamInstance* team);
void spr_ClearVehicleSelection();
void spr_MarkTeamVehicle(const TeamInstance* team, bool on);
// An 8 x 8 frame around each vehicle of the local side whose team is selected (the rubber band's
// set while one is drawn) and whose status is 0, clipped to the view.
void spr_DrawSelectedVehicleBoxes();
void spr_StepAllVehicleSprites();
void spr_StepVehicleSprite(AnimationObject* sprite);
void spr_QueueAllVehicles();
void spr_UpdateVehiclePose(const TeamInstance* team);
bool spr_IsGunTeamVehicle(const VehicleInstance* vehicle);
bool spr_HasSeparateBarrel(const VehicleInstance* vehicle);
void spr_VehicleRearPoint(const AnimationObject* sprite, int32_t* x, int32_t* y, int32_t* x2, int32_t* y2);
void spr_VehicleFiring(AnimationObject* sprite, SoldierInstance* soldier, TeamInstance* team, float start,
                       int32_t slot);
// The draw list's steps for a vehicle before it is queued: firing smoke, hull catch-up, exhaust.
void spr_VehicleQueueSteps(AnimationObject* sprite);
// The map pixel of a vehicle's tile, element and offsets.
void spr_VehiclePixel(const VehicleInstance& v, int32_t* x, int32_t* y);

// ---- Wrecks ----
struct Wreck {
  int32_t x = 0, y = 0;
  int32_t vehicleType = 0;
  int32_t slot = -1;
  int32_t frame = 0;
  float rotation = 0;
  TexturedQuad* quad = nullptr;  // owned
  Wreck* next = nullptr;
};
void spr_InitWreckList();
void spr_FreeWreckList();
const Wreck* spr_Wrecks();  // newest first
int32_t spr_WreckCount();
// Draws a wreck (its shadow frame and its quad) into the map background.
void spr_DrawWreck(const Wreck& wreck);
