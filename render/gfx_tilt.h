// Tilted hulls: an armoured vehicle's hull or turret quad whose image follows the ground under it.
// Its texture holds 17 images, one per tilt case (level, and eight slope directions in a mild and a
// strong form); the hull classifies the 3 x 3 terrain heights under the vehicle, steps toward a new
// case one neighbouring case every 8 frames, and carries the turret on its current image.
#pragma once
#include <cstdint>
#include <memory>
#include <optional>

#include "render/gfx_quad.h"

inline constexpr int32_t kHullTextureRoom = 215;
inline constexpr int32_t kTiltCountdown = 8;

// Hull texture kinds (members of "Tanks.kzp").
enum : int32_t { kHullNorm = 1, kHullZoom = 2, kTurretNorm = 3, kTurretZoom = 4 };

struct HullTexture {
  TexFile tex;  // pixels in the display format
  int32_t vehicleType = -1;
  int32_t kind = 0;
  bool loaded = false;
};

struct TiltTransition {
  int32_t next = 0;
  int32_t countdown = kTiltCountdown;
};

struct TiltedHull {
  int32_t base = 0;
  int32_t tiltCase = 0;
  std::optional<TiltTransition> pending;  // none while the hull shows its case
  float rotation = 0, scaleX = 1, scaleY = 1;
  Rect bounds{};
  QuadCorner corners[4];
  const HullTexture* texture = nullptr;
  int32_t u[4] = {}, v[4] = {};
  uint16_t key = 0x7FFF;
  uint8_t turret = 0;
  int32_t turretX = 0, turretY = 0;

  void Init(int32_t vehicleType, int32_t kind);
  void SetPose(float radians, const uint8_t (&patch)[9]);
  void SetTerrain(const uint8_t (&patch)[9]);
  void UpdateBounds();
  void TurretOffset(int32_t* x, int32_t* y) const;
  void Draw(int32_t x, int32_t y, int32_t blendMode, int32_t placement) const;
};

// A quad carrying a tilted hull of the vehicle type and kind.
TexturedQuad* gfx_NewTiltedQuad(int32_t vehicleType, int32_t kind);
int32_t gfx_ClassifyTilt(const uint8_t (&patch)[9]);
// The case one step from `from` toward `to` (the step table).
int32_t gfx_TiltStepToward(int32_t from, int32_t to);
// Loaded on first use and kept until the texture cache is freed; null when the list is full.
const HullTexture* gfx_GetHullTexture(int32_t vehicleType, int32_t kind);
void gfx_FreeHullTextures();
