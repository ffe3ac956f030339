// The battle map: element types and the map file, battle data and control grids, directions and
// facings, positions and geometry.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>

#include "data/report.h"
#include "map/map_types.h"

struct GameRecord;

// ---- Element types and the battle-map file ----
// Map file texts by number.
inline constexpr int32_t kTextMapVersion = 28573;
inline constexpr int32_t kTextMapBad = 28705;
inline constexpr int32_t kTextMapTooManyTiles = 28680;
inline constexpr int32_t kTextMapTileCount = 28681;
inline constexpr int32_t kTextOccupantOverflow = 28778;
inline constexpr int32_t kTextOccupantUnderflow = 28777;
inline constexpr const char* kElementsFile = "Elements.kdb";

int32_t map_LoadElementTypes();                        // 1, or -1 after a reported failure
int32_t map_ReadElementsKdb(const std::string& path);  // 1, or -1 after text 28465
// Reads the first six lines: 1 with the info filled, -1 when line 1 is not 10 (nothing shown).
int32_t map_ReadMapHeader(const std::string& path, MapInfo& out);
int32_t map_LoadMapFile(const std::string& path);  // 1, or -1 after a reported failure
// Parses a whole map text (CRLF or LF); the loader's work on bytes already read. name is for messages.
int32_t map_LoadMapText(const std::string& text, const std::string& name);
// Allocates the zeroed tiles for the header's tile count and reads the stream's tile lines (the loader
// passes allHeights 1); -1 when the tiles cannot be allocated or after a reported bad line.
int32_t map_ReadTiles(std::FILE* stream, const std::string& path, uint8_t allHeights);
void map_AnalyseTile(int16_t tile, uint8_t full, int32_t passOn);
uint16_t map_BlockedElements(int16_t tile, int movementClass, int32_t& sum, int16_t& count);
int16_t map_BuildingExits(int16_t tile);
int32_t map_BuildingExitToward(int16_t tile, int facing);
void map_SealClosedTile(int16_t tile);
// Loads "<maps folder><battle data's map name>.txt"; path receives the name (at least 260 bytes).
int32_t map_LoadBattleMap(GameRecord& record, char* path);
int32_t map_LoadBattleMapNamed(const char* mapName, char* path);
void map_InitOffsetTables();
// Releases the tiles and blocks of the map in use.
void map_FreeMap();
// Checked element type of an id: null outside the table. Inline: the cover and sight walks ask for
// it at every element they pass.
inline const ElementType* map_ElementTypeOf(int32_t id) {
  return (id >= 0 && id < int32_t(g_elementTypes.size())) ? &g_elementTypes[size_t(id)] : nullptr;
}

// ---- Battle data, control grid and side edges ----
// Decodes a whole 8,718-byte ".btd"; false (nothing changed) for another size or a map index >= 44.
bool map_DecodeBattleData(const uint8_t* bytes, size_t size, BattleData& out);
void map_EncodeBattleData(const BattleData& bd, uint8_t* out /* kBtdFileSize bytes */);
bool map_ReadMapPreview(GameRecord* record, MapPreview& out, int8_t mapIndex);
// A map name fit for a file name: at most 8 characters, none of them a separator, a colon or a dot pair;
// a file named after anything else counts as missing.
bool map_IsPlainMapName(const char* name);
// The 8-character name of a map slot from the map index; empty when it cannot be read.
std::string map_SlotMapName(int slot);
void map_FillControlGrid(uint8_t* grid, BattleData& bd, const uint8_t* victoryOwners, uint8_t entry0, uint8_t entry1);
void map_MarkGridSquare(uint8_t* grid, int8_t c, int8_t r, int W, int H, int8_t value);
void map_ApplyControlGrid(const uint8_t* grid, int8_t blockColumns, int8_t blockRows);
void map_UpdateControlGrid(GameRecord& record);
void map_ResolveMoraleDefeat(GameRecord& record);
// Victory locations each side gave up after the last morale defeat.
extern int32_t g_locationsGivenUp[2];
void map_CedeArea(GameRecord& record, int8_t point, int8_t side);
void map_SetMapOwner(GameRecord& record, int8_t slot, int8_t side);
uint8_t map_MapOwner(GameRecord& record, int8_t slot);
void map_VictoryOwnersFromGrid(GameRecord& record);
void map_ComputeSideEdges(GameRecord& record, uint8_t entry0, uint8_t entry1);
// The side-edge rule on explicit inputs (the battle data's points, the battle map's owner row).
void map_ComputeSideEdgesFor(const BattleData& bd, const uint8_t* victoryOwners, uint8_t entry0, uint8_t entry1,
                             ExitRect* exitRects);
struct PointPair {
  int8_t winnerPoint = 0;
  int8_t loserPoint = 0;
  int32_t distance = 0;
};
int32_t map_ComparePairDistance(const PointPair& a, const PointPair& b);

// ---- Wrecks ----
inline constexpr int16_t kWreckElementType = 16;
struct VehicleInstance;
struct TeamInstance;
// Stamp 0 tests whether the vehicle's wreck fits at the position; otherwise the elements eight steps
// along the facing (and beside them for a wide vehicle type) become wreckage. False for a position,
// type or facing outside the map and tables.
bool map_StampWreck(int16_t tile, int8_t element, int16_t vehicleType, int8_t facing, uint8_t stamp,
                    VehicleInstance* vehicle);

// ---- Directions and facings ----
void map_InitAngleTables();
void map_PolarOffset(int32_t x, int32_t y, int32_t direction, int32_t d, int32_t& outX, int32_t& outY);
Direction map_DirectionFromVector(int32_t dx, int32_t dy);
Facing map_FacingFromRadians(float angle);
float map_FacingRadians(int8_t facing);
long double map_Atan2(int32_t x, int32_t y);  // atan2(y, x)
float map_VectorLength(int32_t x, int32_t y);
int32_t map_PointDistance(int16_t x1, int16_t y1, int16_t x2, int16_t y2);
void map_ScaleVector(int16_t x, int16_t y, float factor, int16_t& outX, int16_t& outY);
Facing map_FacingOfDirection(int16_t direction);
Facing map_OppositeFacing(int8_t facing);
Direction map_OppositeDirection(int16_t direction);
Direction map_AddDirection(int16_t direction, int16_t n, uint8_t clockwise);
Facing map_TurnFacing(int8_t facing, FacingSide& side, uint8_t clockwise);
uint8_t map_TurnSense(int16_t from, int16_t to);
int16_t map_TurnToward(int16_t current, int16_t target, int16_t& out);
bool map_FacingInArc(int8_t f1, FacingSide s1, int8_t f2, FacingSide s2);
int16_t map_ArcFacings(int8_t f1, FacingSide s1, int8_t f2, FacingSide s2, uint8_t& outFacing, FacingSide& outSide);
uint8_t map_FacingMask(int8_t facing, FacingSide side);
Facing map_FacingFromMask(uint8_t mask, uint8_t side);

// ---- Positions and map geometry ----
// The map pixel at the centre of the element's 10-pixel square; element is a signed byte.
void map_PositionToPixel(int16_t tile, int8_t element, int32_t* x, int32_t* y);
int32_t map_StepPosition(int8_t facing, int16_t& tile, uint8_t& element, int mode);
int32_t map_ElementOccupancy(int16_t tile, int8_t element, int16_t ownTile, int8_t ownElement, uint8_t vehicleAsker);
bool map_OccupantSide(int16_t tile, int8_t element);
void map_SetOccupant(int16_t tile, int8_t element, int32_t kind, uint8_t side);
void map_ClearOccupant(int16_t tile, int8_t element, int32_t kind);
void map_MoveOccupant(int16_t newTile, int8_t newElement, int16_t oldTile, int8_t oldElement, int32_t ignored,
                      int32_t kind, uint8_t side);
int16_t map_PositionDistance(int16_t t1, int8_t e1, int16_t t2, int8_t e2, uint8_t withHeight);
int32_t map_EuclidDistance(int16_t t1, int8_t e1, int16_t t2, int8_t e2, uint8_t withHeight);
float map_ExactDistance(int16_t t1, int8_t e1, int8_t x1, int8_t y1, int16_t t2, int8_t e2, int8_t x2, int8_t y2,
                        uint8_t withHeight);
Facing map_FacingBetween(int16_t t1, int8_t e1, int16_t t2, int8_t e2, FacingSide& side);
Direction map_DirectionBetween(int16_t t1, int8_t e1, int8_t x1, int8_t y1, int16_t t2, int8_t e2, int8_t x2,
                               int8_t y2);
void map_PositionAlongLine(int16_t t1, int8_t e1, int16_t t2, int8_t e2, int16_t n, int16_t& outTile,
                           uint8_t& outElement);
void map_PointAlongLine(int16_t t1, int8_t e1, int8_t x1, int8_t y1, int16_t t2, int8_t e2, int8_t x2, int8_t y2,
                        float distance, int16_t& outTile, uint8_t& outElement, int8_t& outX, int8_t& outY);
uint8_t map_InterpolateHeight(int16_t tA, int8_t eA, uint8_t vA, int16_t tB, int8_t eB, uint8_t vB, int16_t tX,
                              int8_t eX);
// map_InterpolateHeight between two fixed ends, with what depends on the ends alone worked out once: a
// sight trace asks it at every element it passes.
struct MapHeightLine {
  int16_t tA = -1, tB = -1;
  uint8_t vA = 0, vB = 0;
  int32_t distance = 0;                    // between the ends, half-elements
  int32_t ax = 0, ay = 0, bx = 0, by = 0;  // the ends in element units
};
void map_InitHeightLine(MapHeightLine& line, int16_t tA, int8_t eA, uint8_t vA, int16_t tB, int8_t eB, uint8_t vB);
uint8_t map_HeightOnLine(const MapHeightLine& line, int16_t tX, int8_t eX);
// The element's top: ground height + 12 x level (8 bits).
uint8_t map_ElementTop(int16_t tile, int8_t element);
int16_t map_ElementTypeAt(int16_t tile, int16_t element);
int16_t map_ElementCoverKind(int16_t tile, int8_t element);
bool map_TileHasBuilding(int16_t tile);
uint8_t map_ElementOnEdge(int8_t facing, int8_t element);
uint8_t map_HeightBand(uint8_t a, uint8_t b);
int32_t map_ElevationModifier(uint8_t h, int16_t tile, int8_t stance, int8_t element, int16_t range,
                              int16_t& outDifference);
int32_t map_ScaleByCurve(int32_t a, int32_t b);
int32_t map_TileEffectLevel(int16_t tile);
void map_AddEffectLevel(int16_t tile, int8_t amount, uint8_t mark);
int16_t map_ClampColumn(int16_t column, int16_t delta, uint8_t& clamped);
int16_t map_ClampRow(int16_t row, int16_t delta, uint8_t& clamped);
int16_t map_TileOfBlockPlace(int8_t blockColumn, int8_t blockRow, BlockPlace place);
BlockPlace map_PlaceOfTile(int16_t tile);
int16_t map_BlockIndexToward(int16_t block, int8_t place);
// Clears both line caches (at every map load).
void map_ResetLineCaches();

// ---- Tile queries ----
// Movement cost of the walk between two positions for an AI team type (element -1 = 5); 0 = impossible.
int32_t map_MoveCostBetween(int8_t type, int16_t from, int16_t to, int8_t fromElement, int8_t toElement);
// The same walk priced at once for up to kMoveClassesPerWalk types: out[i] is the cost for types[i].
inline constexpr int kMoveClassesPerWalk = 4;
void map_MoveCostsBetween(const int8_t* types, int n, int16_t from, int16_t to, int8_t fromElement, int8_t toElement,
                          int32_t* out);
int32_t map_VehicleMoveCostBetween(int8_t type, int16_t from, int16_t to, int8_t fromElement, int8_t toElement);
int32_t map_VehicleTileCost(int16_t tile, int8_t moveClass, int16_t steps, int16_t fromTile, int8_t fromElement,
                            int16_t toTile, int8_t toElement);
// 1 when the tile lets the unit pass toward f; class -1 = on foot, element -1 = none.
uint8_t map_CanCrossToward(int8_t f, FacingSide side, int16_t tile, int8_t element, int8_t moveClass);
uint8_t map_CornerPassable(int8_t diagonal, int16_t tile, int32_t mustBeMinusOne);
int32_t map_ConcealValue(int8_t type, int16_t tile, int8_t facing);  // 0..127
int32_t map_CoverValue(int8_t type, int16_t tile, int8_t facing);    // 0..127
// Value 0..127 of an attack from the attacker (team or none, AI team type, tile) on the target: the
// target tile's cover and the distance without an attacking team, else the attacker's fire.
int32_t map_AttackValue(const TeamInstance* attacker, int8_t attackerType, int16_t attackerTile,
                        const TeamInstance* target, int8_t targetType, int16_t targetTile);
int32_t map_TileBuildingLevel(int16_t tile);
uint8_t map_IsRoadTile(int16_t tile);

// ---- Block analysis ----
class MapLocation;
void map_FreeBlockInfo();
void map_InitBlockInfo();
uint8_t map_BlockThreatRange(const MapLocation& l, int8_t facing);
void map_SetBlockThreatRange(const MapLocation& l, int8_t facing, uint8_t value);
void map_SetBlockMark(uint8_t side, const MapLocation& l, int8_t facing, uint8_t value);
void map_SetAllBlockMarks(uint8_t side, const MapLocation& l, uint8_t value);
void map_DecayBlockMarks(uint8_t side, const MapLocation& l, uint8_t facing);
uint8_t map_BlockHasMark(uint8_t side, const MapLocation& l, uint8_t facing);
int32_t map_TileCoverForType(uint8_t type, const MapLocation& l, int8_t facing);
int32_t map_TileConcealForType(uint8_t type, const MapLocation& l, int8_t facing);
int32_t map_MoveCostBetweenLocations(uint8_t type, const MapLocation& from, const MapLocation& to, uint8_t vehicleRule);
int32_t map_TileCostAtLocation(uint8_t type, const MapLocation& l);
int32_t map_StepExposure(uint8_t type, const MapLocation& from, const MapLocation& to);
int32_t map_AreaExposure(const MapLocation& l);
void map_RefreshTileCosts(int16_t tile, uint8_t vehicleBlocked);
// A count raised by every change of what movement costs and block costs read (tile analysis, block
// costs, vehicle footprints, a map or block table replaced): equal counts mean the same costs.
uint32_t map_MovementGeneration();
void map_NoteMovementChange();
// A change that reaches no further than the tile and its eight neighbours.
void map_NoteMovementChangeAt(int16_t tile);
// A count raised by every change of the block records' movement costs and exposure (and by every
// change to the whole map): equal counts mean the same block costs.
uint32_t map_BlockCostGeneration();
// Whether nothing a movement walk between the two tiles reads has changed since the generation.
bool map_MovementUnchangedSince(uint32_t generation, int16_t fromTile, int16_t toTile);
uint8_t map_RandomZeroOrTwo();
// The side of the AI teams standing in the location's block: 255 none, 0 or 1, 2 both.
uint8_t map_BlockOccupantSide(const MapLocation& l);
// The block record of a location on the grid; null off the grid or without a table.
BlockInfo* map_BlockInfoAt(int blockColumn, int blockRow);
// Block rectangle: first row, first column, last row, last column.
struct BlockRect {
  int8_t rowMin = 0, columnMin = 0, rowMax = -1, columnMax = -1;
};
// Blocks within radius blocks of the location, clipped to the block grid; radius -1 = the whole grid.
BlockRect map_BlockRect(const MapLocation& location, int16_t radius);
BlockSet* map_BlockSetOfRect(const BlockRect& rect);                     // caller owns the set
int32_t map_BlockDistance7(const MapLocation& a, const MapLocation& b);  // 7 x max + 3 x min

// ---- Element cover ----
// Cover of a unit at a position against a threat from a facing (8 from above, 9 or -1 none); 1 when a
// neighbour examined lies in a vehicle footprint of the given side.
uint8_t map_ElementCover(int16_t tile, int8_t element, int8_t posture, int8_t facing, int8_t side, int32_t ignored,
                         int32_t& value, int32_t& factor);
// The cover that the other element type lends to the own one.
void map_ElementProtectionPair(int16_t ownType, int16_t otherType, int8_t posture, int32_t& value, int32_t& factor);
