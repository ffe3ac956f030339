// The battle-map records the game data holds: the battle data (a ".btd" file's fields with the
// map's header information), the exit rectangles and the teams' waypoints. Layout only; the battle
// map's header map/map_types.h includes this one and holds the codecs and its other records.
#pragma once
#include <cstddef>
#include <cstdint>

inline constexpr int kMapPoints = 16;  // points of interest per battle data file
inline constexpr size_t kBriefingSize = 4096;

struct Waypoint {
  int16_t tile = -1;
  uint8_t element = 255;
  uint8_t facing = 255;  // Facing to take on arrival
};

// What the header-only reader of a map text file fills.
struct MapInfo {
  char name[50] = {};  // first 49 characters of line 2, terminated
  int16_t columns = 0;
  int16_t rows = 0;
  int32_t value5 = 0;  // line 5, kept
  uint8_t value6 = 0;  // line 6, kept
};

struct MapPoint {
  uint8_t block_column = 0;
  uint8_t block_row = 0;
  int32_t value = 0;    // > 0 victory location of that value; 50 also an entry point
  char name[21] = {};   // 20 bytes in the file, kept terminated
  uint8_t cleared = 0;  // byte 28
  uint8_t link = 255;   // entry point link: map index, 254 off the strategic map, 255 none
};

struct ExitRect {
  int16_t x1 = 0, x2 = 0, y1 = 0, y2 = 0;  // lowest column, highest column, lowest row, highest row
};

struct FortificationList;  // the battle's fortifications (battle simulation)

// The current battle's data: the ".btd" fields, the map's header information and the battle's own fields.
struct BattleData {
  int32_t header = 0;
  uint8_t map_index = 0;  // 0..43
  MapPoint points[kMapPoints];
  char map_name[10] = {};  // 9 bytes in the file, lower case, kept terminated
  MapInfo info;
  char briefing[2][kBriefingSize + 1] = {};
  // Support fields, pairs (side 0, side 1), cleared when the battle data is read.
  uint8_t air_available[2] = {};
  int32_t air_arrival_tick[2] = {};
  int16_t air_field1[2] = {-1, -1};
  int16_t air_field2[2] = {-1, -1};
  uint8_t aircraft[2] = {255, 255};
  uint8_t barrage_available[2] = {};
  int32_t barrage_arrival_tick[2] = {};
  int16_t barrage_target[2] = {-1, -1};
  int32_t barrage_last_volley[2] = {};
  uint8_t heavy_available[2] = {};
  int32_t heavy_arrival_tick[2] = {};
  int16_t heavy_target[2] = {-1, -1};
  int32_t heavy_last_volley[2] = {};
  int32_t barrage_rounds[2] = {};
  int32_t heavy_rounds[2] = {};
  uint8_t map_state = 0;
  uint8_t entry_point[2] = {255, 255};  // MapPoint index, 255 none
  int32_t start_cohesion[2] = {};
  int32_t morale_end1[2] = {};
  int32_t morale_end2[2] = {};
  int32_t tutorial_notice_tick = 0;
  uint8_t defending_side = 255;
  FortificationList* fortifications = nullptr;
};
