// The two aircraft (one a side) that fly over the map for air strikes: set up from the side's
// aircraft vehicle at the battle's start, flown in 50-pixel steps along the strike's heading from
// beyond the map edge, heard once as they near the view, and releasing the strike 450 pixels
// before the target.
#pragma once
#include <cstdint>

struct TexturedQuad;
struct VehicleInstance;

inline constexpr int32_t kAircraftStep = 50;             // pixels a frame step
inline constexpr int32_t kAircraftApproach = 450;        // strike released this far before the target
inline constexpr int32_t kAircraftWait = 30;             // ticks from the pass's start to the first step
inline constexpr float kAircraftAngleStep = 0.0489375f;  // radians a Direction unit

struct AircraftRecord {
  int32_t vehicleType = -1;
  int32_t x = 0, y = 0;
  int32_t slot = 0;  // sprite-bank slot of its shadow set
  int32_t firstFrame = 0;
  float rotation = 0;
  TexturedQuad* quad = nullptr;  // owned
};

struct Aircraft {
  int32_t startTime = 0;
  int32_t stepsLeft = 0;
  float x = 0, y = 0;
  float vx = 0, vy = 0;
  float heading = 0;  // a Direction
  int32_t targetX = 0, targetY = 0;
  int32_t sound = 0;
  bool active = false, visible = false;
  bool soundArmed = false;
  AircraftRecord* record = nullptr;  // owned; null without an aircraft
};

void fx_SetUpAircraft(const VehicleInstance& vehicle, int32_t side);
void fx_StartAircraftPass(int32_t targetX, int32_t targetY, int32_t side, int32_t heading);
void fx_StepAircraft(int32_t side);
void fx_QueueAircraft(int32_t side);
void fx_FreeAircraft();
const Aircraft* fx_AircraftOf(int32_t side);  // null outside 0..1
// The engine sound of an aircraft type.
int32_t fx_AircraftSound(int32_t vehicleType);
