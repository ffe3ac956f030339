// Battle-map records, constants and globals: element types, tiles, blocks, the map header, positions,
// battle data points and control grids. Layout only; the operations are in map/map.h.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "data/battle_types.h"

// Grid limits of a battle map.
inline constexpr int kMaxMapColumns = 98;
inline constexpr int kMaxMapRows = 98;
inline constexpr int kMaxMapTiles = 9800;
inline constexpr int kElementsPerTile = 16;
inline constexpr int kGridSize = 33;  // control grid: 33 x 33 block cells per map slot
inline constexpr int kGridCells = kGridSize * kGridSize;
inline constexpr int kMapIndexSlots = 44;  // maps named by the map index
inline constexpr int kNoneByte = 255;      // "none" in byte fields (tiles, elements, facings, places)

// The five 16-bit map header values.
struct MapHeader {
  int16_t elementTypeCount = 0;  // ElementType records loaded
  int16_t rows = 0;              // 0..98
  int16_t columns = 0;           // 0..98
  int16_t blockCount = 0;        // tileCount / 9
  int16_t tileCount = 0;         // rows x columns, 0..9800
};

// ElementType flags (byte 128).
enum : uint8_t {
  kElemSolid = 0x01,      // solid obstacle for line of sight; its concealment is not counted
  kElemNearEnds = 0x02,   // obstacle near the ends of a line of sight
  kElemWallBit = 0x04,    // with kElemBuilding: a building wall
  kElemBuilding = 0x08,   // building element (interior without 0x04)
  kElemNoOverrun = 0x10,  // left out of gun/vehicle cover sums, not overrun by vehicles
  kElemCrushable = 0x20,
  kElemFlag40 = 0x40,
  kElemRoad = 0x80,
};
// ElementType flags2 (byte 129).
enum : uint8_t {
  kElem2Concealing = 0x01,
  kElem2MissBuilding = 0x02,
  kElem2NoClimb = 0x04,
  kElem2Hazard = 0x08,
  kElem2Foxhole = 0x10,
  kElem2GunPit = 0x20,
  kElem2Diggable = 0x40,
  kElem2Foxhole2 = 0x80,
};
// ElementType flags3 (byte 130).
enum : uint8_t { kElem3GunPit2 = 0x01 };

// One terrain element type: the 156-byte record of "Elements.kdb".
inline constexpr size_t kElementTypeSize = 156;
struct ElementType {
  char label[26] = {};            // 25 bytes in the file, kept terminated
  uint8_t height = 0;             // obstacle height above the element's top, height units
  int32_t cover_value[3] = {};    // per posture index 0..2
  int32_t cover_factor[3] = {};   // per posture index 0..2
  int32_t conceal_value[4] = {};  // per height band 0..3
  int32_t overhead_factor = 0;
  int32_t cover_kind = 0;  // 0 none, 1..5 variants
  int32_t overhead_value = 0;
  int32_t stance_move[3] = {};   // prone, crouched, standing; 0 = cannot enter
  int32_t vehicle_move[5] = {};  // per vehicle movement class; 0 = impassable
  int32_t rough_cost = 0;
  int32_t obstacle_cost = 0;
  uint8_t flags = 0;
  uint8_t flags2 = 0;
  uint8_t flags3 = 0;
  int32_t effect_value = 0;
  uint8_t damage_class = 0;  // 1..5
  int32_t level = 0;         // building storeys
  int16_t replace_type = 0;
  int16_t damaged_type = -1;   // -1 none
  int32_t overlay_image = -1;  // -1 none

  bool IsBuilding() const { return (flags & kElemBuilding) != 0; }
  bool IsInterior() const { return (flags & (kElemBuilding | kElemWallBit)) == kElemBuilding; }
  bool IsWall() const { return (flags & (kElemBuilding | kElemWallBit)) == (kElemBuilding | kElemWallBit); }
};
// Field-by-field codec of the 156-byte record.
void map_DecodeElementType(const uint8_t* p, ElementType& t);
void map_EncodeElementType(const ElementType& t, uint8_t* p);

// One tile of the battle map.
struct MapTile {
  int16_t building_exits = 0;  // 0 none; facing mask; 256 all interior, no exit; 512 building, no exit
  uint8_t tile_flags = 0;      // low 4 bits effect level, 0x10 mark, 0x20 roads, 0x40 no-climb ground
  uint8_t heights[16] = {};    // ground height per element, 0..254
  uint16_t occupied_mask = 0;
  uint16_t occupied2_mask = 0;
  uint16_t vehicle_mask = 0;
  uint16_t side_mask = 0;  // set = side 1
  uint16_t near_building_mask = 0;
  uint16_t flag40_mask = 0;
  uint8_t top_height = 0;  // largest height + 12 x level of the tile's types
  int16_t element_types[16] = {};
  int32_t effect_value = 0;
  uint8_t hazardous = 0;
  int32_t move_value[5] = {};  // per vehicle movement class
  int32_t foot_move = 0;
  uint8_t blocked[5] = {};  // per vehicle class: bit f = cannot cross toward facing f; 255 = none
  uint8_t foot_blocked = 0;
  int32_t conceal[3] = {};      // 0..511: foot, guns, vehicles
  int32_t cover[3] = {};        // 0..511: foot, guns, vehicles
  int32_t building_level = -1;  // -1 when no building element
  int32_t rough_cost = 0;       // 0..128
  int32_t obstacle_cost = 0;    // 0..128
};

// One block (3 x 3 tiles).
struct MapBlock {
  int16_t suppression[2] = {};     // per side, 0..511
  uint8_t fire_direction[2] = {};  // per side, facing mask
  uint8_t held[2] = {};            // per side: 1 when the side holds the block
  int16_t casualties[2] = {};
  uint8_t fired_at[2] = {};
};

// Ring offsets: radius 0..3, per radius a count and up to 24 (dx, dy) pairs, clockwise from north.
struct RingOffsets {
  int16_t count = 0;
  int16_t d[24][2] = {};
};

// The map in use and the start-up tables.
extern MapHeader g_mapHeader;
extern std::vector<ElementType> g_elementTypes;  // element type count records
extern std::vector<MapTile> g_mapTiles;          // tile count records
extern std::vector<MapBlock> g_mapBlocks;        // block count records
extern RingOffsets RingOffsetTable[4];
extern uint16_t ElementNeighbourMask[16];
extern int8_t EdgeFacing[2];                                                    // Facing of each side's map edge
extern int16_t FoxholeElement, GunPitElement, FoxholeElement2, GunPitElement2;  // -1 until loaded
// The current weather value (3 turns element types 2, 35, 92, 117 into 4 in the tile analysis).
extern int32_t g_battleWeather;

// ---- Directions and facings ----
using Direction = int16_t;   // 0..127 from north clockwise, -1 missing
using Facing = int8_t;       // 0..7 from north clockwise; 8 same place, 9 its opposite, -1 (255) none
using FacingSide = int32_t;  // 1 on the facing, 0 half a facing counter-clockwise, 2 clockwise, -1 unused
using BlockPlace = int8_t;   // -1 the block's centre tile, 0..7 the tile in that Facing from the centre
extern float DirectionAngleTable[128];
struct FacingBand {
  float bound;
  float facing;
};
extern FacingBand FacingBandTable[2][5];  // [0] non-negative angles, [1] negative angles

// ---- Positions ----
struct Position {
  int16_t tile = -1;    // -1 none
  uint8_t element = 5;  // 0..15; 255 stands for the tile as a whole (taken as 5)
};

// ---- Battle data (".btd") and control grids ----
inline constexpr size_t kBtdFileSize = 8718;
inline constexpr size_t kMapPointSize = 32;
void map_DecodeMapPoint(const uint8_t* p, MapPoint& m);
void map_EncodeMapPoint(const MapPoint& m, uint8_t* p);

// One cell per block, column-major: cell (c, r) = c x 33 + r; 0 side 0, 1 side 1, 2 neither.
using ControlGrid = uint8_t[kGridCells];

// What the map preview screen reads of a map: its battle data, header information, owners and grid.
struct MapPreview {
  int32_t header = 0;
  uint8_t map_index = 0;
  MapPoint points[kMapPoints];
  char map_name[10] = {};
  char briefing[2][kBriefingSize + 1] = {};
  MapInfo info;
  uint8_t victory_owner[kMapPoints] = {};
  ControlGrid grid = {};
};

// ---- Blocks ----
// One bit per block of the grid (block index b: bit b mod 8 of byte b div 8), zeroed when made.
struct BlockSet {
  std::vector<uint8_t> bytes;
  bool Has(int block) const {
    return block >= 0 && size_t(block / 8) < bytes.size() && (bytes[size_t(block / 8)] >> (block % 8)) & 1;
  }
  void Set(int block) {
    if (block >= 0 && size_t(block / 8) < bytes.size()) bytes[size_t(block / 8)] |= uint8_t(1u << (block % 8));
  }
};

inline constexpr int32_t kImpassableCost = 2000;

// The AI's and the route search's record of one block.
struct BlockInfo {
  uint32_t aiFlags = 0;
  uint8_t threatRange[8] = {100, 100, 100, 100, 100, 100, 100, 100};
  uint32_t marks = 0;  // 2 bits per side and Facing
  uint32_t aiState = 0x60;
  uint32_t aiState2 = 0;
  uint8_t neighbourBlocked[8][4] = {};
  uint8_t neighbourPartial[8][4] = {};
  int32_t neighbourCost[8][4] = {};
  int32_t tileCost[10][4] = {};  // row 0 the class mean, rows 1..9 centre and places 0..7
  int32_t exposure[10][4] = {};
  uint8_t road = 0;
  int16_t bestSearchNode = -1;
  uint8_t hazardous[9] = {};
  uint8_t anyHazardous = 0;
  int32_t hazardousCount = 0;
  uint8_t victoryLocation = 0;
  BlockSet* sight[4] = {};  // 0 low->low, 1 low->high, 2 high->low, 3 high->high
};
extern std::vector<BlockInfo> g_blockInfo;
