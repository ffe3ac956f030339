// The player's order record and the codes of its fields, which the view draws as map markers and
// paths and picks by. The queues and the operations on orders are in battleui/ord.h.
#pragma once
#include <cstdint>

#include "map/ai_types.h"

struct TeamInstance;

// OrderKind (field `kind`); 0..6 are also the order menu's entries.
enum : int32_t {
  kOrderKindNone = -1,
  kOrderMove = 0,
  kOrderMoveFast = 1,
  kOrderSneak = 2,
  kOrderFire = 3,
  kOrderSmoke = 4,
  kOrderDefend = 5,
  kOrderHide = 6,
  kOrderCeaseFire = 11,  // side-wide: no team, `side` is the requesting side
};

// OrderType (field `type`): the goal the team AI receives; 0 for side-wide orders.
enum : int32_t {
  kOrderTypeNone = 0,
  kOrderTypeMove = 2,
  kOrderTypeDefend = 9,
  kOrderTypeHide = 11,
  kOrderTypeFire = 12,
  kOrderTypeSmoke = 13,
};

// OrderSpeed (field `speed`).
enum : int32_t { kSpeedMoveFast = 0, kSpeedMove = 1, kSpeedSneak = 2, kSpeedOther = 3 };

// Map marker frames, stored as character codes.
enum : int16_t {
  kMarkerMove = '5',
  kMarkerMoveFast = '6',
  kMarkerSneak = '7',
  kMarkerFireTeam = '8',
  kMarkerFirePlaceKind2 = '9',  // a team with weapon and ammunition for fire kind 2
  kMarkerFirePlace = ':',
  kMarkerDefendHide = ';',
  kMarkerSmoke = '<',
};

inline constexpr int32_t kOrderWaypoints = 20;
// One order of the player (in memory only; the network packs it field by field).
struct OrderRecord {
  int32_t kind = kOrderKindNone;
  int32_t teamClass = 0;        // TeamClass of the ordered team (order messages only)
  int32_t grabbedWaypoint = 0;  // path point the player picked up, from 0
  uint8_t waypointGrabbed = 0;  // 1 once a path point or the end marker was picked up
  OrderPoint waypoints[kOrderWaypoints];
  int32_t waypointCount = 0;  // 0..20
  TeamInstance* pathTeam = nullptr;
  int32_t targetX = 0;  // map pixels
  int32_t targetY = 0;
  int16_t marker = 0;            // marker character code
  int16_t markerFacing = 0;      // 0..7
  TeamInstance* team = nullptr;  // null for side-wide orders
  int16_t teamIndex = -1;
  int8_t side = -1;  // read as unsigned: 255 = none
  TeamInstance* targetTeam = nullptr;
  int16_t targetTeamIndex = -1;
  int8_t targetTeamSide = -1;
  int16_t reservedA = 0;
  uint8_t reservedB = 0;
  uint8_t element = 5;  // 0..15
  uint8_t facing = 0;   // 0..7
  int32_t type = kOrderTypeNone;
  int32_t blockColumn = 0;
  int32_t blockRow = 0;
  uint8_t blockPlace = 255;  // facing 0..7 from the block centre, 255 the centre tile
  int16_t reservedC = 0;
  int16_t reservedD = 0;
  int16_t moveStyle = 2;  // the move goal accepts -2 and 0..4
  int32_t moveParam = 3;  // the move goal accepts 0..3
  int32_t speed = kSpeedOther;
  int16_t hideValue = 0;
  uint8_t reservedE = 0;
  OrderRecord* next = nullptr;
  OrderRecord* prev = nullptr;
};
