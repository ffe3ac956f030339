// Map locations: a block, a place in it and an element, with the tile they stand for; a location can head
// a chain of further locations (routes, waypoint lists), which it owns.
#pragma once
#include <cstdint>

#include "map/map_types.h"

class MapLocation {
 public:
  int8_t blockColumn = -1;  // 0 .. block columns - 1
  int8_t blockRow = -1;     // 0 .. block rows - 1
  BlockPlace place = -1;    // -1 centre, 0..7 the tile in that Facing from the centre
  uint8_t element = 5;      // 0..15
  int16_t tileX = -1;
  int16_t tileY = -1;
  int16_t tileIndex = -1;
  MapLocation* next = nullptr;  // owned

  MapLocation() = default;
  // Copies the value, never the chain.
  MapLocation(const MapLocation& other);
  MapLocation& operator=(const MapLocation& other);  // loc_Assign
  ~MapLocation();                                    // frees the chain
};

// The block grid size (set by the block table's load; 0 when no table exists).
extern int8_t g_blockRows, g_blockColumns;

void loc_Init(MapLocation& l);  // the invalid value; a chain it held is freed
void loc_InitFromBlock(MapLocation& l, int8_t blockColumn, int8_t blockRow, int8_t place, uint8_t element,
                       MapLocation* next);
void loc_InitFromTileXY(MapLocation& l, int16_t tileX, int16_t tileY, uint8_t element, MapLocation* next);
void loc_InitFromTileIndex(MapLocation& l, int16_t tileIndex, uint8_t element, MapLocation* next);
void loc_InitBlockCentre(MapLocation& l, int8_t blockColumn, int8_t blockRow);
void loc_SetBlockFrom(MapLocation& l, const MapLocation& other);
void loc_SetPlace(MapLocation& l, int8_t place);
void loc_SetInvalid(MapLocation& l);
void loc_CopyValue(MapLocation& l, const MapLocation& other);
void loc_Assign(MapLocation& l, const MapLocation* other);
void loc_FreeChain(MapLocation& l);
void loc_BlockFromTile(MapLocation& l);
void loc_TileFromBlock(MapLocation& l);
bool loc_IsInvalid(const MapLocation& l);
uint8_t loc_IsOnBlockGrid(const MapLocation& l);

int16_t loc_TileDistance(const MapLocation& a, const MapLocation& b);
int16_t loc_BlockDistance(const MapLocation& a, const MapLocation& b);
uint8_t loc_WithinTiles(const MapLocation& a, const MapLocation& b, int16_t n);
uint8_t loc_WithinBlocks(const MapLocation& a, const MapLocation& b, int16_t n);
uint8_t loc_FacingTo(const MapLocation& a, const MapLocation& b);   // 255 when they coincide
int16_t loc_BearingTo(const MapLocation& a, const MapLocation& b);  // degrees, multiples of 15; -1 same tile
uint8_t loc_StepBlockToward(MapLocation& l, const MapLocation& other);
uint8_t loc_StepTileToward(MapLocation& l, const MapLocation& other);
// Place of a tile offset (x mod 3, y mod 3) inside its block.
int8_t loc_PlaceOfOffset(int dx, int dy);

// Setters that take one more, ignored, trailing argument.
void loc_SetFromBlock(MapLocation& l, int8_t blockColumn, int8_t blockRow, int8_t place, uint8_t element,
                      MapLocation* next, int32_t ignored);
void loc_SetFromTileXY(MapLocation& l, int16_t tileX, int16_t tileY, uint8_t element, MapLocation* next,
                       int32_t ignored);
// Frees the chain, then the location itself when bit 0 of flags is set.
void loc_Delete(MapLocation* l, uint32_t flags);

// The other location as seen from this one facing heading t (tiles or blocks); 0 for a heading outside 0..7.
uint8_t loc_OtherIsLeft(const MapLocation& l, const MapLocation& o, int8_t t);
uint8_t loc_OtherIsRight(const MapLocation& l, const MapLocation& o, int8_t t);
uint8_t loc_OtherIsAhead(const MapLocation& l, const MapLocation& o, int8_t t);
uint8_t loc_OtherIsBehind(const MapLocation& l, const MapLocation& o, int8_t t);
uint8_t loc_OtherIsStraightBehind(const MapLocation& l, const MapLocation& o, int8_t t);
uint8_t loc_OtherLeftOfBand(const MapLocation& l, const MapLocation& o, int8_t t);
uint8_t loc_OtherInLateralBand(const MapLocation& l, const MapLocation& o, int8_t t);
uint8_t loc_OtherRightOfBand(const MapLocation& l, const MapLocation& o, int8_t t);
uint8_t loc_LateralBand(const MapLocation& l, const MapLocation& o, int8_t t);
uint8_t loc_OtherAheadOfBand(const MapLocation& l, const MapLocation& o, int8_t t);
uint8_t loc_OtherInDepthBand(const MapLocation& l, const MapLocation& o, int8_t t);
uint8_t loc_OtherBehindBand(const MapLocation& l, const MapLocation& o, int8_t t);
uint8_t loc_DepthBand(const MapLocation& l, const MapLocation& o, int8_t t);
uint8_t loc_OtherBlocksAhead(const MapLocation& l, const MapLocation& o, int8_t t, int8_t n);
uint8_t loc_OtherBlocksRight(const MapLocation& l, const MapLocation& o, int8_t t, int8_t n);
uint8_t loc_OtherBlocksBehind(const MapLocation& l, const MapLocation& o, int8_t t, int8_t n);
uint8_t loc_OtherBlocksLeft(const MapLocation& l, const MapLocation& o, int8_t t, int8_t n);

// Moves by up to n blocks or tiles toward a side of heading t, clamped to the grid.
void loc_MoveBlocksLeft(MapLocation& l, int8_t t, int16_t n);
int16_t loc_MoveBlocksRight(MapLocation& l, int8_t t, int16_t n);  // the new tile index, -1 when invalid
void loc_MoveBlocksAhead(MapLocation& l, int8_t t, int16_t n);
void loc_MoveTilesLeft(MapLocation& l, int8_t t, int16_t n);
void loc_MoveTilesRight(MapLocation& l, int8_t t, int16_t n);
void loc_MoveTilesAhead(MapLocation& l, int8_t t, int16_t n);
void loc_MoveTilesBehind(MapLocation& l, int8_t t, int16_t n);

// Block summaries.
int32_t loc_TileAttribute(const MapLocation& l);
int32_t loc_PlaceAttribute(const MapLocation& l, int8_t place);
int32_t loc_BlockMaxAttribute(const MapLocation& l);
int32_t loc_BlockAttributeCount(const MapLocation& l, int32_t& largest);
int8_t loc_BlocksToEdge(const MapLocation& l, int8_t t, int8_t side);
int32_t loc_VictoryPointsNear(const MapLocation& l, int16_t n);
int32_t loc_VictoryPointsByOwner(const MapLocation& l, int16_t n, int8_t side);
int32_t loc_VictoryPointsBehind(const MapLocation& l, int8_t t);
