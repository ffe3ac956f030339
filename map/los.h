// Line of sight between positions, and the map's block sight table (".los") with its block sets.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "map/map_types.h"

inline constexpr int kLosTileList = 127;  // tiles a trace lists at most

// Traces the line from observer to target element by element. Elements of -1 stand for whole tiles.
// Returns 1 when the line is open, 0 when blocked; tileList (127 entries) may be null.
uint8_t los_TraceLine(int16_t observerTile, int8_t observerElement, int8_t observerStance, int32_t observerVehicle,
                      uint8_t observerFlag, int16_t targetTile, int8_t targetElement, int8_t targetStance,
                      int32_t targetVehicle, uint8_t targetFlag, int32_t& obscuration, int16_t& firstTile,
                      uint8_t& firstElement, int16_t& lastTile, uint8_t& lastElement, int16_t* tileList);
// One element of a trace: 1 when the line passes, 0 when the element blocks it; updates the obscuration.
uint8_t los_ElementPassable(int16_t tile, int8_t element, uint8_t lineHeight, int32_t& obscuration, uint8_t nearEnd,
                            uint8_t ignored);

// ---- The block sight table ----
class MapLocation;
// Reads "<name>.los" for the loaded map into fresh block records: 1 when read, 0 when the file is missing
// or of another size (every block then has empty sight sets, and the battle start must stop).
uint8_t los_LoadTable(const std::string& mapPathWithoutExtension);
// Reads the four sets of every block from the file's bytes; false when the size does not match the grid.
bool los_ReadTable(const uint8_t* bytes, size_t size, int8_t blockRows, int8_t blockColumns);
BlockSet* los_NewBlockSet();
BlockSet* los_AndBlockSets(BlockSet* a, const BlockSet* b, uint8_t intoNew);
BlockSet* los_OrBlockSets(BlockSet* a, const BlockSet* b, int16_t intoNew);
// Bytes of one set and of a whole table for a grid.
size_t los_SetBytes(int blockRows, int blockColumns);
size_t los_TableBytes(int blockRows, int blockColumns);
// Computes the sight table of the loaded map with the line-of-sight trace: the ".los" bytes.
std::vector<uint8_t> los_ComputeTable();
// The same in two parts, so that a caller can share the pairs out: the 4-bit mask of the height-class
// pairs k (bit k) for which block a sees block b (a < b), and the table from the masks of all pairs
// (masks[a * blocks + b], a < b).
uint8_t los_PairMask(int a, int b);
std::vector<uint8_t> los_TableFromMasks(const std::vector<uint8_t>& masks);
struct TeamInstance;
// 1 when the observer team's line of sight reaches the target team's tile (teams in the same or
// adjacent blocks).
uint8_t los_TeamSeesTeam(const TeamInstance* observer, const TeamInstance* target);
// Whether an observer of height class hi1 on block a's centre tile sees one of class hi2 on block b's.
bool los_BlockSees(int a, int b, bool observerHigh, bool targetHigh);
