// What the player points at on the battle map, and the unit marks of the frame: the sprite under
// the cursor, team and order-marker picks, the soldiers queued with their selection and leader
// marks and uniform tint, the hovered team's name, the order and waypoint markers and the roof
// feed of the units.
#pragma once
#include <cstdint>

#include "shell/dd.h"

struct AnimationObject;
struct OrderRecord;
struct SoldierInstance;
struct TeamInstance;

// Frames of the terrain sprite set used as unit marks.
inline constexpr int32_t kMarkHoveredSelected = 63;
inline constexpr int32_t kMarkLeaderFirst = 45;  // 45..48 by the leader rating
inline constexpr int32_t kMarkWaypointFirst = 415;
inline constexpr int32_t kOrderPickSound = 73;
inline constexpr int32_t kHoverLabelColourA = 212, kHoverLabelColourB = 3;

// What the picks need of the vehicle sprites, the battle interface and the network, set by their
// owners. Unset entries: no vehicle sprite, every unit shown, nothing hidden under a roof, no
// roster slot, show-everything and close-up off, nothing reported.
struct PickHooks {
  AnimationObject* (*vehicleSprite)(const TeamInstance* team) = nullptr;
  bool (*hullBounds)(const AnimationObject* vehicle, Rect* bounds) = nullptr;  // relative to its point
  bool (*soldierShown)(const SoldierInstance* soldier) = nullptr;
  bool (*teamShown)(const TeamInstance* team) = nullptr;
  bool (*teamShownOnMap)(const TeamInstance* team) = nullptr;
  bool (*teamCentre)(const TeamInstance* team, int32_t* x, int32_t* y) = nullptr;  // map pixels
  AnimationObject* (*rosterSpriteAt)(int32_t x, int32_t y) = nullptr;
  void (*redrawRoster)() = nullptr;
  void (*reportHoverUnit)(const TeamInstance* team) = nullptr;
  bool (*showEverything)() = nullptr;
  bool (*closeUp)() = nullptr;
};
void spr_SetPickHooks(const PickHooks& hooks);
const PickHooks& spr_PickHooks();

// Hover.
void spr_UpdateHover();
AnimationObject* spr_HoveredSprite();
void spr_SetHoveredSprite(AnimationObject* sprite);  // battle end and tests
TeamInstance* spr_HoveredTeam();
void spr_DrawHoverLabel();

// Picks.
AnimationObject* spr_TeamSpriteAt(int32_t mapX, int32_t mapY, const TeamInstance* team);
bool spr_PickTeamAtCursor(int32_t x, int32_t y, AnimationObject** out);
bool spr_PickOrderMarker(int32_t x, int32_t y, OrderRecord** out);
bool spr_HitTestSprite(const AnimationObject* sprite, int32_t mapX, int32_t mapY);
// The team of a sprite: a soldier's team or a vehicle's team; null when it has none.
TeamInstance* spr_SpriteTeam(const AnimationObject* sprite);

// The uniform tint of a soldier (a record of the run tint table).
int32_t spr_SoldierTintIndex(const SoldierInstance& soldier);
int32_t spr_TintIndexFor(int32_t teamTypeClass, int32_t weaponClass);

// The frame's unit marks.
void spr_QueueSoldier(AnimationObject* sprite);
void spr_QueueAllSoldiers();
void spr_QueueOrderMarkers();
bool spr_PlaceOrderMarker(const OrderRecord* order, int32_t* x, int32_t* y);
void spr_UpdateUnitRoofs(int32_t buildings);
